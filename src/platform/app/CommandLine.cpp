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
           "  --prefs PATH       preference file (default: $XDG_CONFIG_HOME/shatterbox/prefs.json)\n"
           "  --content DIR      content folder (default: found next to the executable)\n"
           "  --scene NAME|INDEX start in this scene instead of the main menu\n"
           "  --frames N         quit after N frames\n"
           "  --seconds S        quit after S seconds\n"
           "  --log PATH         log file (default: $XDG_STATE_HOME/shatterbox/shatterbox.log)\n"
           "  --screenshot PATH  write the last frame to a PNG file when the run ends\n";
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
    return ParseStatus::Run;
}
