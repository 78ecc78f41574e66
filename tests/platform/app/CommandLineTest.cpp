/*
 * Checks how a list of arguments becomes a set of options or a refusal that says why. Most cases
 * are table rows built by Good or Bad and run by a single test body, grouped into flags, values,
 * whole games, bad values and bad combinations. A good row is compared as a whole struct against
 * defaults with its own changes applied, so a new option needs just a row here and a part in the
 * comparison. A separate test covers which runs show advertising.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/app/CommandLine.h"

namespace {

// One command line: the options it must give, or the words its error must contain.
struct ParseCase {
    // Also becomes the end of the test's name, so it must be letters and digits without spaces,
    // and unique within its suite.
    const char* name;
    std::vector<std::string> args;
    std::function<void(AppOptions&)> expect;  // applied to default options: what a good line sets
    const char* error = nullptr;              // set: the line is refused with these words
};
// The test framework finds this by argument type, so it must stay in the same namespace as
// ParseCase. It makes a failure show the arguments in quotes, where an empty one is still visible.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const std::string& a : c.args) *os << " '" << a << "'";
}

// The null error is what marks the row as good for the test body.
ParseCase Good(const char* name, std::vector<std::string> args, std::function<void(AppOptions&)> expect) {
    return {name, std::move(args), std::move(expect), nullptr};
}
// expect stays empty here, and calling an empty function would throw; the test body returns before
// it gets that far.
ParseCase Bad(const char* name, std::vector<std::string> args, const char* error) {
    return {name, std::move(args), {}, error};
}

class CommandLineParseTest : public ::testing::TestWithParam<ParseCase> {};

// A run that plays by itself would stop at the first card: the join of a tour goes through the menus, which show one.
TEST(CommandLineTest, OnlyRunsAPlayerPlaysShowAdvertising) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"--map", "Town"}, true},          {{"--join", "127.0.0.1"}, true},        {{"--map", "Town", "--no-ads"}, false},
        {{"--demo"}, false},                {{"--tour"}, false},                    {{"--tour", "--join", "127.0.0.1"}, false},
    };
    // The parse must succeed first, or ShowsAds would be asked of options that were not filled in.
    // The trace prints the first and last argument, so a row needs at least one.
    for (const auto& [args, ads] : cases) {
        AppOptions o;
        std::string error;
        ASSERT_EQ(CommandLine::Parse(args, o, error), ParseStatus::Run) << error;
        EXPECT_EQ(o.ShowsAds(), ads) << args.front() << " " << args.back();
    }
}

TEST_P(CommandLineParseTest, GivesTheOptionsOrSaysWhatIsWrong) {
    const ParseCase& c = GetParam();
    AppOptions parsed;
    std::string error;
    const ParseStatus status = CommandLine::Parse(c.args, parsed, error);
    // For a refused line the status and a fragment of the message count. What the options hold
    // after an error is not compared.
    if (c.error) {
        ASSERT_EQ(status, ParseStatus::Error);
        EXPECT_NE(error.find(c.error), std::string::npos) << "error: " << error;
        return;
    }
    ASSERT_EQ(status, ParseStatus::Run) << error;
    // Success must also leave the error text empty, so that a caller cannot mistake a leftover
    // message for a failure.
    EXPECT_EQ(error, "");
    // Starting from defaults catches a parser that sets a field nobody asked for, as well as one
    // that misses its own.
    AppOptions expected;
    c.expect(expected);
    EXPECT_TRUE(parsed == expected) << "an option set a field it should not, or missed its own";
}

// The row with no arguments pins down that an empty line is valid and changes nothing. Repeating a
// flag is harmless: it sets the same field again.
INSTANTIATE_TEST_SUITE_P(
    Flags, CommandLineParseTest,
    ::testing::Values(
        Good("Nothing", {}, [](AppOptions&) {}),
        Good("Help", {"--help"}, [](AppOptions& o) { o.help = true; }),
        Good("ShortHelp", {"-h"}, [](AppOptions& o) { o.help = true; }),
        Good("Version", {"--version"}, [](AppOptions& o) { o.version = true; }),
        Good("EveryFlag", {"--headless", "--dev", "--no-ads", "--gles"},
             [](AppOptions& o) { o.headless = o.dev = o.noAds = o.gles = true; }),
        Good("Demo", {"--demo"}, [](AppOptions& o) { o.demo = true; }),
        Good("Tour", {"--tour"}, [](AppOptions& o) { o.tour = true; }),
        Good("SameFlagTwice", {"--dev", "--dev"}, [](AppOptions& o) { o.dev = true; })),
    [](const auto& info) { return std::string(info.param.name); });

// Zero is a real value for frames and seconds and must be accepted. The scene stays text even when
// it is a number. The screenshot interval is the one option here that takes two values, the
// seconds and then the folder. When an option is repeated with another value, the last one stands.
INSTANTIATE_TEST_SUITE_P(
    Values, CommandLineParseTest,
    ::testing::Values(
        Good("Paths",
             {"--prefs", "/tmp/p.json", "--content", "/c", "--log", "/l.log", "--screenshot", "/s.png", "--scene", "3"},
             [](AppOptions& o) {
                 o.prefsPath = "/tmp/p.json";
                 o.contentDir = "/c";
                 o.logPath = "/l.log";
                 o.screenshotPath = "/s.png";
                 o.scene = "3";
             }),
        Good("FramesAndSeconds", {"--frames", "0", "--seconds", "2.5"},
             [](AppOptions& o) {
                 o.frames = 0;
                 o.seconds = 2.5;
             }),
        Good("ZeroSeconds", {"--seconds", "0"}, [](AppOptions& o) { o.seconds = 0.0; }),
        Good("ScreenshotEvery", {"--screenshot-every", "0.5", "shots"},
             [](AppOptions& o) {
                 o.screenshotEvery = 0.5;
                 o.screenshotDir = "shots";
             }),
        Good("LaterValueWins", {"--log", "a", "--log", "b"}, [](AppOptions& o) { o.logPath = "b"; })),
    [](const auto& info) { return std::string(info.param.name); });

// Ports 1 and 65535 are the ends of the range, with 0 and 65536 refused further down. An address
// with a port is kept as one string. A player name is accepted here with hosting, with joining and
// with a script, though it is refused on its own. Joining may be combined with the demo, which
// hosting may not.
INSTANTIATE_TEST_SUITE_P(
    Games, CommandLineParseTest,
    ::testing::Values(
        Good("Map", {"--map", "Town"}, [](AppOptions& o) { o.map = "Town"; }),
        Good("MapInSiege", {"--map", "Town", "--mode", "siege"},
             [](AppOptions& o) {
                 o.map = "Town";
                 o.mode = "siege";
             }),
        Good("Host", {"--host", "--map", "Town", "--port", "65535", "--lobby-password", "pw", "--name", "Ann"},
             [](AppOptions& o) {
                 o.host = true;
                 o.map = "Town";
                 o.port = 65535;
                 o.lobbyPassword = "pw";
                 o.name = "Ann";
             }),
        Good("LowestPort", {"--port", "1"}, [](AppOptions& o) { o.port = 1; }),
        Good("PhoneWindow", {"--window", "2340x1080"}, [](AppOptions& o) {
            o.windowWidth = 2340;
            o.windowHeight = 1080;
        }),
        Good("Join", {"--join", "10.0.0.2:7000", "--name", "Bob", "--password", "pw", "--demo"},
             [](AppOptions& o) {
                 o.join = "10.0.0.2:7000";
                 o.name = "Bob";
                 o.password = "pw";
                 o.demo = true;
             }),
        Good("MenuRun", {"--master", "m.example:9000", "--script", "steps.txt", "--name", "Cy"},
             [](AppOptions& o) {
                 o.master = "m.example:9000";
                 o.script = "steps.txt";
                 o.name = "Cy";
             }),
        Good("TourOnAMap", {"--tour", "--map", "ProvingGround"},
             [](AppOptions& o) {
                 o.tour = true;
                 o.map = "ProvingGround";
             })),
    [](const auto& info) { return std::string(info.param.name); });

// An empty value counts as missing. Numbers must use up the whole argument, so 10x is refused and
// not read as 10, and infinity and NaN are refused although a floating-point parser would take
// them. The two-value screenshot option also fails when the folder is left out. In the last row
// both arguments are wrong, and the message must be about the first.
INSTANTIATE_TEST_SUITE_P(
    BadValues, CommandLineParseTest,
    ::testing::Values(Bad("UnknownOption", {"--bogus"}, "unknown option '--bogus'"),
                      Bad("BareWord", {"Town"}, "unknown option 'Town'"),
                      Bad("MissingValue", {"--frames"}, "option --frames needs a value"),
                      Bad("EmptyValue", {"--log", ""}, "option --log needs a value"),
                      Bad("FramesNotANumber", {"--frames", "ten"}, "whole number of frames, not 'ten'"),
                      Bad("FramesNegative", {"--frames", "-1"}, "whole number of frames"),
                      Bad("FramesWithTail", {"--frames", "10x"}, "whole number of frames"),
                      Bad("SecondsNegative", {"--seconds", "-1"}, "--seconds needs a number of seconds"),
                      Bad("SecondsNotFinite", {"--seconds", "inf"}, "--seconds needs a number of seconds"),
                      Bad("SecondsNan", {"--seconds", "nan"}, "--seconds needs a number of seconds"),
                      Bad("UnknownMode", {"--mode", "arena"}, "demolition or siege, not 'arena'"),
                      Bad("PortZero", {"--port", "0"}, "from 1 to 65535, not '0'"),
                      Bad("WindowWithoutHeight", {"--window", "1280"}, "WIDTHxHEIGHT, each from 320 to 8192, not '1280'"),
                      Bad("WindowTooSmall", {"--window", "100x100"}, "from 320 to 8192"),
                      Bad("WindowNotNumbers", {"--window", "wide x tall"}, "WIDTHxHEIGHT"),
                      Bad("PortTooHigh", {"--port", "65536"}, "from 1 to 65535"),
                      Bad("PortNotANumber", {"--port", "http"}, "from 1 to 65535"),
                      Bad("ScreenshotEveryZero", {"--screenshot-every", "0", "shots"}, "above zero, not '0'"),
                      Bad("ScreenshotEveryWithoutFolder", {"--screenshot-every", "2"},
                          "option --screenshot-every needs a value"),
                      Bad("FirstErrorStops", {"--frames", "x", "--bogus"}, "whole number of frames")),
    [](const auto& info) { return std::string(info.param.name); });

// Each option here is valid by itself; it is the set that is refused. The message must name the
// option to drop or add, so a row with several options also fixes which conflict is reported.
INSTANTIATE_TEST_SUITE_P(
    BadCombinations, CommandLineParseTest,
    ::testing::Values(
        Bad("HostWithoutMap", {"--host"}, "--host needs --map NAME"),
        Bad("HostAndJoin", {"--host", "--map", "Town", "--join", "127.0.0.1"}, "--host cannot be combined"),
        Bad("HostAndDemo", {"--host", "--map", "Town", "--demo"}, "--host cannot be combined"),
        Bad("PortWithJoin", {"--join", "127.0.0.1", "--port", "7000"}, "--port is for --host"),
        Bad("LobbyPasswordWithoutHost", {"--lobby-password", "pw"}, "--lobby-password is for --host"),
        Bad("PasswordWithoutJoin", {"--password", "pw"}, "--password is for --join"),
        Bad("NameInTheMenus", {"--name", "Ann"}, "--name is for a game started from the command line"),
        Bad("JoinWithMap", {"--join", "127.0.0.1", "--map", "Town"}, "leave out --map"),
        Bad("SceneWithAGame", {"--map", "Town", "--scene", "MainMenu"}, "--scene cannot be combined"),
        Bad("SceneWithDemo", {"--demo", "--scene", "1"}, "--scene cannot be combined")),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
