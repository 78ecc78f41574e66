#include "platform/app/CommandLine.h"

#include <charconv>
#include <cmath>

namespace {
bool ParseInt(const std::string& s, long long& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}
bool ParseDouble(const std::string& s, double& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}
}  // namespace

std::string CommandLine::HelpText() {
    return "Usage: shatterbox [options]\n"
           "\n"
           "  --help             show this help and exit\n"
           "  --version          print the version and exit\n"
           "  --headless         run without a window or sound device\n"
           "  --dev              development environment: keyboard and mouse stand in for the touch controls\n"
           "  --no-ads           show no advertising (the demo and --headless show none either)\n"
           "  --gles             render with OpenGL ES 3.0, as phones do (desktop OpenGL when ES is missing)\n"
           "  --prefs PATH       preference file (default: $XDG_CONFIG_HOME/shatterbox/prefs.json)\n"
           "  --content DIR      content folder (default: found next to the executable)\n"
           "  --scene NAME|INDEX start in this scene instead of the main menu\n"
           "  --frames N         quit after N frames\n"
           "  --seconds S        quit after S seconds\n"
           "  --log PATH         log file (default: $XDG_STATE_HOME/shatterbox/shatterbox.log)\n"
           "  --screenshot PATH  write the last frame to a PNG file when the run ends\n"
           "  --screenshot-every SECONDS DIR\n"
           "                     write a screenshot into DIR every SECONDS seconds\n"
           "\n"
           "Starting a game without the menus:\n"
           "  --map NAME         play a single-player game on this map\n"
           "  --mode MODE        demolition (default) or siege\n"
           "  --host             host a multiplayer game on --map that others can join\n"
           "  --lobby-password P password joining players must give (with --host)\n"
           "  --port N           port a hosted game listens on, --host or a lobby made in the menu (default 7777)\n"
           "  --join ADDRESS[:PORT]\n"
           "                     join a multiplayer game (default port 7777)\n"
           "  --name NAME        player name for this run (3 to 20 characters)\n"
           "  --password P       password to send when joining\n"
           "  --master HOST[:PORT]\n"
           "                     master server that lists hosted games (default 127.0.0.1:8889, or the\n"
           "                     \"masterServer\" preference); the server browser can change it too\n"
           "  --script FILE      play interface steps from FILE (click, type, wait, shot; for tests)\n"
           "  --demo             play a Demolition game by itself for about a minute, then print a summary\n"
           "                     (on Town, or on --map NAME; with --join the joined game is played)\n"
           "  --tour             try the sandbox by itself: spawn a car, drive it through a wooden wall, build\n"
           "                     and shoot blocks, undo; print what worked and quit (also with --host, --join)\n";
}

ParseStatus CommandLine::Parse(const std::vector<std::string>& args, AppOptions& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& dst) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "option " + a + " needs a value";
                return false;
            }
            dst = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--dev") {
            out.dev = true;
        } else if (a == "--no-ads") {
            out.noAds = true;
        } else if (a == "--gles") {
            out.gles = true;
        } else if (a == "--prefs") {
            if (!value(out.prefsPath)) return ParseStatus::Error;
        } else if (a == "--content") {
            if (!value(out.contentDir)) return ParseStatus::Error;
        } else if (a == "--scene") {
            if (!value(out.scene)) return ParseStatus::Error;
        } else if (a == "--log") {
            if (!value(out.logPath)) return ParseStatus::Error;
        } else if (a == "--screenshot") {
            if (!value(out.screenshotPath)) return ParseStatus::Error;
        } else if (a == "--map") {
            if (!value(out.map)) return ParseStatus::Error;
        } else if (a == "--mode") {
            if (!value(out.mode)) return ParseStatus::Error;
            if (out.mode != "demolition" && out.mode != "siege") {
                error = "--mode is demolition or siege, not '" + out.mode + "'";
                return ParseStatus::Error;
            }
        } else if (a == "--host") {
            out.host = true;
        } else if (a == "--lobby-password") {
            if (!value(out.lobbyPassword)) return ParseStatus::Error;
        } else if (a == "--port") {
            long long n = 0;
            if (!value(v)) return ParseStatus::Error;
            if (!ParseInt(v, n) || n < 1 || n > 65535) {
                error = "--port needs a port number from 1 to 65535, not '" + v + "'";
                return ParseStatus::Error;
            }
            out.port = static_cast<int>(n);
        } else if (a == "--join") {
            if (!value(out.join)) return ParseStatus::Error;
        } else if (a == "--name") {
            if (!value(out.name)) return ParseStatus::Error;
        } else if (a == "--password") {
            if (!value(out.password)) return ParseStatus::Error;
        } else if (a == "--master") {
            if (!value(out.master)) return ParseStatus::Error;
        } else if (a == "--script") {
            if (!value(out.script)) return ParseStatus::Error;
        } else if (a == "--demo") {
            out.demo = true;
        } else if (a == "--tour") {
            out.tour = true;
        } else if (a == "--screenshot-every") {
            double s = 0;
            if (!value(v)) return ParseStatus::Error;
            if (!ParseDouble(v, s) || s <= 0) {
                error = "--screenshot-every needs a number of seconds above zero, not '" + v + "'";
                return ParseStatus::Error;
            }
            if (!value(out.screenshotDir)) return ParseStatus::Error;
            out.screenshotEvery = s;
        } else if (a == "--frames") {
            long long n = 0;
            if (!value(v)) return ParseStatus::Error;
            if (!ParseInt(v, n) || n < 0) {
                error = "--frames needs a whole number of frames, not '" + v + "'";
                return ParseStatus::Error;
            }
            out.frames = n;
        } else if (a == "--seconds") {
            double s = 0;
            if (!value(v)) return ParseStatus::Error;
            if (!ParseDouble(v, s) || s < 0) {
                error = "--seconds needs a number of seconds, not '" + v + "'";
                return ParseStatus::Error;
            }
            out.seconds = s;
        } else {
            error = "unknown option '" + a + "'";
            return ParseStatus::Error;
        }
    }
    if (out.host && (!out.join.empty() || out.demo)) {
        error = "--host cannot be combined with --join or --demo";
        return ParseStatus::Error;
    }
    if (out.host && out.map.empty()) {
        error = "--host needs --map NAME";
        return ParseStatus::Error;
    }
    if (out.port && !out.join.empty()) {
        error = "--port is for --host; give the port of a game to join as --join ADDRESS:PORT";
        return ParseStatus::Error;
    }
    if (!out.lobbyPassword.empty() && !out.host) {
        error = "--lobby-password is for --host; give the password of a game to join as --password";
        return ParseStatus::Error;
    }
    if (!out.password.empty() && out.join.empty()) {
        error = "--password is for --join; give the password of a hosted game as --lobby-password";
        return ParseStatus::Error;
    }
    if (!out.name.empty() && !out.StartsGame() && out.script.empty()) {
        error = "--name is for a game started from the command line (--map, --host, --join or --demo) or a --script "
                "run; in the menus the name is a setting";
        return ParseStatus::Error;
    }
    if (!out.join.empty() && !out.map.empty()) {
        error = "--join plays the host's map; leave out --map";
        return ParseStatus::Error;
    }
    if (out.StartsGame() && !out.scene.empty()) {
        error = "--scene cannot be combined with starting a game";
        return ParseStatus::Error;
    }
    return ParseStatus::Run;
}
