/*
 * Turns the program's arguments into an AppOptions, or into one sentence saying why they are
 * refused. Parse steps an Arguments cursor through the list; ReadOption looks each word up in
 * three tables (switches, plain texts, checked values) and the matching entry takes as many values
 * as it needs. Readers return false after Arguments::Refuse has set the message, and that false
 * travels straight up to Parse. Combinations are judged only after the last argument, so the order
 * of options on the command line does not matter to them.
 */
#include "platform/app/CommandLine.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

namespace {
// The whole text as a number; doubles must be finite.
bool ParseNumber(const std::string& s, long long& v) {
    // from_chars takes no leading space or plus sign and reports a number too large for the type
    // through ec, leaving v as it was.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // It also stops quietly at the first character that does not fit, so the end is compared:
    // "10s" stops at the s and is refused.
    return ec == std::errc() && p == s.data() + s.size();
}
bool ParseNumber(const std::string& s, double& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars reads "inf" and "nan" as valid doubles, and infinity would pass a test such as v
    // >= 0, so both are turned away here.
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

// The options that only switch something on.
constexpr std::pair<std::string_view, bool AppOptions::*> kSwitches[] = {
    {"--help", &AppOptions::help},         {"-h", &AppOptions::help},     {"--version", &AppOptions::version},
    {"--headless", &AppOptions::headless}, {"--dev", &AppOptions::dev},   {"--no-ads", &AppOptions::noAds},
    {"--gles", &AppOptions::gles},         {"--host", &AppOptions::host}, {"--demo", &AppOptions::demo},
    {"--tour", &AppOptions::tour},
};

// The options that take one text as it stands.
constexpr std::pair<std::string_view, std::string AppOptions::*> kTexts[] = {
    {"--prefs", &AppOptions::prefsPath},
    {"--content", &AppOptions::contentDir},
    {"--scene", &AppOptions::scene},
    {"--log", &AppOptions::logPath},
    {"--screenshot", &AppOptions::screenshotPath},
    {"--map", &AppOptions::map},
    {"--lobby-password", &AppOptions::lobbyPassword},
    {"--join", &AppOptions::join},
    {"--name", &AppOptions::name},
    {"--password", &AppOptions::password},
    {"--master", &AppOptions::master},
    {"--script", &AppOptions::script},
};

// The command line, read one option and its values at a time; a refusal leaves its words in `error`.
class Arguments {
public:
    // Both references are kept, not copied, so the list and the error string must outlive this
    // object; Parse's parameters do.
    Arguments(const std::vector<std::string>& args, std::string& error) : args(args), error(error) {}
    bool Done() const { return next >= args.size(); }
    const std::string& TakeOption() {
        // The index is remembered so that Option() still names the option after its values are
        // taken and next has moved on, which the messages rely on.
        option = next++;
        return args[option];
    }
    const std::string& Option() const { return args[option]; }
    // The current option's next value; false when there is none.
    bool TakeValue(std::string& value) {
        // An empty argument counts as missing, so --map "" is refused and an empty text in
        // AppOptions can keep meaning "not given".
        if (next >= args.size() || args[next].empty()) return Refuse("option " + Option() + " needs a value");
        value = args[next++];
        return true;
    }
    // Returns false so that a reader can set the message and fail in one return statement.
    bool Refuse(std::string words) {
        error = std::move(words);
        return false;
    }

private:
    const std::vector<std::string>& args;
    std::string& error;
    size_t next = 0;
    size_t option = 0;
};

// The options whose values are checked.
bool ReadMode(Arguments& in, AppOptions& out) {
    // The value is stored before it is checked, so a refused mode stays in out; the options mean
    // nothing after an error. The comparison is exact, and "Siege" is refused.
    if (!in.TakeValue(out.mode)) return false;
    if (out.mode != "demolition" && out.mode != "siege")
        return in.Refuse("--mode is demolition or siege, not '" + out.mode + "'");
    return true;
}

// The current option's value as a number that `fits`; `needs` says what it must be when it does not.
template <class Number>
bool TakeNumber(Arguments& in, const char* needs, bool (*fits)(Number), Number& value) {
    std::string text;
    if (!in.TakeValue(text)) return false;
    // fits runs only on a number that parsed, so a malformed text and one out of range get the
    // same message. For --port 70000 it reads: --port needs a port number from 1 to 65535, not
    // '70000'.
    if (!ParseNumber(text, value) || !fits(value))
        return in.Refuse(in.Option() + " needs " + needs + ", not '" + text + "'");
    return true;
}

bool ReadPort(Arguments& in, AppOptions& out) {
    long long n = 0;
    auto fits = [](long long v) { return v >= 1 && v <= 65535; };
    // The number type is written out because a lambda is not matched to a function pointer while
    // template arguments are deduced; once the type is given, it converts.
    if (!TakeNumber<long long>(in, "a port number from 1 to 65535", fits, n)) return false;
    // The range check has already passed, so narrowing to int loses nothing.
    out.port = static_cast<int>(n);
    return true;
}

bool ReadFrames(Arguments& in, AppOptions& out) {
    long long n = 0;
    // Zero is accepted, and since frames is an optional, a given 0 stays distinct from no limit at
    // all.
    if (!TakeNumber<long long>(in, "a whole number of frames", [](long long v) { return v >= 0; }, n)) return false;
    out.frames = n;
    return true;
}

bool ReadSeconds(Arguments& in, AppOptions& out) {
    double s = 0;
    // Fractions and exponents are read too: 0.5 is half a second and 1e3 is 1000.
    if (!TakeNumber<double>(in, "a number of seconds", [](double v) { return v >= 0; }, s)) return false;
    out.seconds = s;
    return true;
}

bool ReadScreenshotEvery(Arguments& in, AppOptions& out) {
    double s = 0;
    if (!TakeNumber<double>(in, "a number of seconds above zero", [](double v) { return v > 0; }, s)) return false;
    // The second value of the same option, so the order is fixed: seconds, then folder. The
    // interval is stored only once both are there, so it is not set without a folder.
    if (!in.TakeValue(out.screenshotDir)) return false;
    out.screenshotEvery = s;
    return true;
}

// WIDTHxHEIGHT, each from 320 to 8192 (a phone's screen on a desktop: --window 2340x1080).
bool ReadWindow(Arguments& in, AppOptions& out) {
    std::string text;
    if (!in.TakeValue(text)) return false;
    size_t x = text.find('x');
    long long w = 0, h = 0;
    auto fits = [](long long v) { return v >= 320 && v <= 8192; };
    // For 2340x1080 the x is at 4, giving "2340" and "1080". In 800x600x2 the second part is
    // "600x2", which is not a whole number, so it is refused. The missing x is tested first
    // because the substr calls depend on its position.
    if (x == std::string::npos || !ParseNumber(text.substr(0, x), w) || !ParseNumber(text.substr(x + 1), h) || !fits(w) ||
        !fits(h))
        return in.Refuse("--window needs WIDTHxHEIGHT, each from 320 to 8192, not '" + text + "'");
    out.windowWidth = static_cast<int>(w);
    out.windowHeight = static_cast<int>(h);
    return true;
}

// Each reader takes its own values from the cursor and leaves the message itself when it refuses.
// A new option with a range or several values needs a reader above and a row here.
constexpr std::pair<std::string_view, bool (*)(Arguments&, AppOptions&)> kChecked[] = {
    {"--mode", ReadMode},
    {"--port", ReadPort},
    {"--frames", ReadFrames},
    {"--seconds", ReadSeconds},
    {"--screenshot-every", ReadScreenshotEvery},
    {"--window", ReadWindow},
};

// Reads the next option and its values into `out`; false when it is unknown or a value is wrong.
bool ReadOption(Arguments& in, AppOptions& out) {
    // Taking the option moves the cursor at least one word on, which is what ends the loop in
    // Parse.
    const std::string& option = in.TakeOption();
    for (const auto& [name, field] : kSwitches)
        if (option == name) {
            // The field is a pointer to member, so a new switch needs only a bool in AppOptions
            // and a row in the table.
            out.*field = true;
            return true;
        }
    // A repeated text option overwrites the earlier value, so the last one counts.
    for (const auto& [name, field] : kTexts)
        if (option == name) return in.TakeValue(out.*field);
    for (const auto& [name, read] : kChecked)
        if (option == name) return read(in, out);
    return in.Refuse("unknown option '" + option + "'");
}

// Options that each make sense but not together, checked in this order.
struct Conflict {
    // A plain function pointer, which lambdas without captures convert to, so the whole table can
    // be constexpr.
    bool (*found)(const AppOptions&);
    const char* words;
};
// Only the first match is reported, so order decides the message: --host --demo without a map is
// told about the clash, not about the missing --map. port is tested for presence, not for its
// value.
constexpr Conflict kConflicts[] = {
    {[](const AppOptions& o) { return o.host && (!o.join.empty() || o.demo); },
     "--host cannot be combined with --join or --demo"},
    {[](const AppOptions& o) { return o.host && o.map.empty(); }, "--host needs --map NAME"},
    {[](const AppOptions& o) { return o.port && !o.join.empty(); },
     "--port is for --host; give the port of a game to join as --join ADDRESS:PORT"},
    {[](const AppOptions& o) { return !o.lobbyPassword.empty() && !o.host; },
     "--lobby-password is for --host; give the password of a game to join as --password"},
    {[](const AppOptions& o) { return !o.password.empty() && o.join.empty(); },
     "--password is for --join; give the password of a hosted game as --lobby-password"},
    {[](const AppOptions& o) { return !o.name.empty() && !o.StartsGame() && o.script.empty(); },
     "--name is for a game started from the command line (--map, --host, --join or --demo) or a --script run; in the "
     "menus the name is a setting"},
    {[](const AppOptions& o) { return !o.join.empty() && !o.map.empty(); }, "--join plays the host's map; leave out --map"},
    {[](const AppOptions& o) { return o.StartsGame() && !o.scene.empty(); },
     "--scene cannot be combined with starting a game"},
};

bool CheckCombinations(const AppOptions& out, std::string& error) {
    for (const Conflict& c : kConflicts)
        if (c.found(out)) {
            // Stops at the first conflict, so a player with two mistakes sees them one run at a
            // time.
            error = c.words;
            return false;
        }
    return true;
}
}  // namespace

// Written by hand, apart from the tables: a new option or a changed default in AppOptions, such as
// the 1280x720 window, has to be repeated here.
std::string CommandLine::HelpText() {
    return "Usage: shatterbox [options]\n"
           "\n"
           "  --help             show this help and exit\n"
           "  --version          print the version and exit\n"
           "  --headless         run without a window or sound device\n"
           "  --dev              development environment: keyboard and mouse stand in for the touch controls\n"
           "  --no-ads           show no advertising (the demo and --headless show none either)\n"
           "  --gles             render with OpenGL ES 3.0, as phones do (desktop OpenGL when ES is missing)\n"
           "  --window WxH       window size, 1280x720 unless given (2340x1080 shows a phone's proportions)\n"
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

// args must not include the program's own name, which would be refused as an unknown option. out
// is filled in place and not reset first, so pass a fresh AppOptions. --help does not cut the
// reading short: a wrong option after it is still an error.
ParseStatus CommandLine::Parse(const std::vector<std::string>& args, AppOptions& out, std::string& error) {
    Arguments in(args, error);
    while (!in.Done())
        if (!ReadOption(in, out)) return ParseStatus::Error;
    return CheckCombinations(out, error) ? ParseStatus::Run : ParseStatus::Error;
}
