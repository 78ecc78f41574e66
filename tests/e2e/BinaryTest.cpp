/*
 * Runs the built game as a child process and judges it from outside, by its exit code, its printed
 * text and the files it leaves. Each test builds a command line, hands it to RunBinary and checks
 * the RunResult. The fixture supplies a scratch folder that lives for one test, and most runs also
 * point the game's config and state folders into it.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>
#include <string>

#include "platform/render/image/ImageCodec.h"

namespace {

struct RunResult {
    // Stays -1, with empty output, when the child could not be started.
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

RunResult RunBinary(const std::string& args, const std::string& env = "") {
    // The shell parses this line: `env` must come first so that its assignments apply to this one
    // command, and `args` is unquoted so that a test can use shell quoting and substitution in it.
    std::string cmd = env + " " SHATTERBOX_BINARY " " + args + " 2>&1";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int status = pclose(p);
    // A death by signal becomes 128 plus the signal number, as shells report it: an abort (signal
    // 6) gives 134. Codes from 128 up therefore stand for a crash, whether or not a shell stood in
    // between.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

class BinaryTest : public ::testing::Test {
protected:
    // The process id keeps test processes running side by side apart; tests within one process
    // reuse the name, which works because TearDown removes the folder after each.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sb-bin-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Keeps a run from reading or changing the settings and logs of the user who runs the tests.
    std::string Isolated() const {
        return "XDG_CONFIG_HOME=" + (dir / "config").string() + " XDG_STATE_HOME=" + (dir / "state").string();
    }
};

TEST_F(BinaryTest, VersionHelpAndBadOptions) {
    auto v = RunBinary("--version");
    EXPECT_EQ(v.exitCode, 0);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // check.
    EXPECT_EQ(v.output.rfind("Shatterbox ", 0), 0u) << v.output;
    auto h = RunBinary("--help");
    EXPECT_EQ(h.exitCode, 0);
    EXPECT_NE(h.output.find("--headless"), std::string::npos);
    struct Case {
        const char* args;
        const char* says;
    };
    // Each case must exit with 2 and name its own problem. In the last two, the shell's printf
    // turns the escapes into real bytes inside the name: a newline, and octal 377 (0xFF), which
    // never occurs in valid UTF-8.
    for (Case c : {Case{"--bogus", "unknown option '--bogus'"}, Case{"--frames", "needs a value"},
                   Case{"--frames ten", "whole number"}, Case{"--seconds -1", "number of seconds"},
                   Case{"--mode arena", "demolition or siege"}, Case{"--host", "--host needs --map"},
                   Case{"--host --map ProvingGround --join 127.0.0.1", "cannot be combined"},
                   Case{"--host --map ProvingGround --demo", "cannot be combined"},
                   Case{"--join 127.0.0.1 --map ProvingGround", "leave out --map"},
                   Case{"--screenshot-every 0 shots", "above zero"}, Case{"--screenshot-every 2", "needs a value"},
                   Case{"--lobby-password secret", "--lobby-password is for --host"},
                   Case{"--password secret", "--password is for --join"},
                   Case{"--name Tester", "--name is for a game started from the command line"},
                   Case{"--headless --join [::1]:7777", "IPv6 addresses"},
                   Case{"--headless --map ProvingGround --name \"$(printf 'Te\\nster')\"", "control characters"},
                   Case{"--headless --map ProvingGround --name \"$(printf 'Te\\377ster')\"", "not valid UTF-8"}}) {
        auto r = RunBinary(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << ": " << r.output;
    }
}

TEST_F(BinaryTest, HeadlessRunsTheMainMenuForAFixedNumberOfFramesAndLogsToTheStateFolder) {
    auto r = RunBinary("--headless --frames 60", Isolated());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "state" / "shatterbox" / "shatterbox.log"));
    auto s = RunBinary("--headless --seconds 0.2 --scene MainMenu --log " + (dir / "x.log").string(), Isolated());
    EXPECT_EQ(s.exitCode, 0) << s.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "x.log"));
}

TEST_F(BinaryTest, AnUnknownSceneOrContentFolderIsAClearError) {
    auto r = RunBinary("--headless --frames 1 --scene Atlantis", Isolated());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("Atlantis"), std::string::npos) << r.output;
    // `nothing` is never created, so the content folder given here does not exist.
    auto c = RunBinary("--headless --frames 1 --content " + (dir / "nothing").string(), Isolated());
    EXPECT_NE(c.exitCode, 0);
    EXPECT_NE(c.output.find("Build list not found"), std::string::npos) << c.output;
}

TEST_F(BinaryTest, AMapThatCannotBeLoadedEndsTheGameWithAnError) {
    namespace fs = std::filesystem;
    // Builds a small content folder with two listed scenes, an empty one and one whose only
    // component has an unknown type.
    fs::path content = dir / "content";
    fs::create_directories(content / "scenes");
    fs::create_directories(content / "resources" / "Network");
    for (const char* t : {"NetworkManager.json", "Networking.json"})
        fs::copy_file(fs::path(SHATTERBOX_SOURCE_DIR) / "content" / "resources" / "Network" / t,
                      content / "resources" / "Network" / t);
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the game starts.
    std::ofstream(content / "scenes" / "build.json") << R"({"scenes": ["Menu", "Broken"]})";
    std::ofstream(content / "scenes" / "Menu.json") << R"({"objects": []})";
    std::ofstream(content / "scenes" / "Broken.json") << R"({"objects": [{"name": "x", "components": [{"type": "Nope"}]}]})";
    // `Broken` is in the build list and fails only while loading, which gives exit code 1.
    // `Atlantis` below is not listed at all and gives 2, the code for bad options.
    auto r = RunBinary("--headless --seconds 20 --map Broken --content " + content.string(), Isolated());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("The map 'Broken' could not be loaded"), std::string::npos) << r.output;
    auto u = RunBinary("--headless --seconds 20 --map Atlantis --content " + content.string(), Isolated());
    EXPECT_EQ(u.exitCode, 2) << u.output;
    EXPECT_NE(u.output.find("no map 'Atlantis'"), std::string::npos) << u.output;
}

TEST_F(BinaryTest, TheDemoPlaysTownByItselfAndPrintsASummary) {
    // No frame or time limit is passed: the demo has to end by itself.
    auto r = RunBinary("--headless --demo", Isolated());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_NE(r.output.find("Demo summary"), std::string::npos) << r.output;
    // Reads the number after the first occurrence of a label: "shots: 42" gives 42. A missing
    // label gives -1 and a label without digits gives 0, and both fail the bounds below.
    auto number = [&](const std::string& label) {
        size_t at = r.output.find(label);
        return at == std::string::npos ? -1L : std::strtol(r.output.c_str() + at + label.size(), nullptr, 10);
    };
    EXPECT_GT(number("shots: "), 10) << r.output;
    EXPECT_GT(number("weapon switches: "), 3) << r.output;
    EXPECT_GT(number("plates created: "), 0) << r.output;
    EXPECT_EQ(r.output.find("[error]"), std::string::npos) << r.output;
}

// The map of --map comes up at the end of the first frame: the first picture must already show it.
TEST_F(BinaryTest, TheFirstPeriodicScreenshotShowsTheMap) {
    const std::filesystem::path shots = dir / "shots";
    // Pictures need rendering, so this run is not headless; the offscreen video and null audio
    // drivers let it work without a screen or sound device.
    auto r = RunBinary("--map ProvingGround --frames 3 --screenshot-every 100 " + shots.string(),
                       "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null " + Isolated());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(shots / "shot-000.png", std::ios::binary);
    ASSERT_TRUE(in) << r.output;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::string error;
    ASSERT_TRUE(ImageCodec::Decode(bytes, w, h, rgba, error)) << error;
    std::set<uint32_t> colours;
    // Samples every 97th pixel. The step is a multiple of 4 bytes, so `i` is always at a red byte,
    // and alpha is left out of the colour.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4 * 97)
        colours.insert(rgba[i] | (rgba[i + 1] << 8) | (rgba[i + 2] << 16));
    EXPECT_GT(colours.size(), 50u) << "a picture of one or a few colours shows no map";
}

TEST_F(BinaryTest, WithoutADisplayItSaysSoAndExitsNonZero) {
    // `env -u` drops inherited display settings, including a video driver that would need no
    // display; the assignments from Isolated() then become arguments of the same `env`.
    auto r = RunBinary("--frames 1", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + Isolated());
    EXPECT_NE(r.exitCode, 0);
    // RunBinary reports a death by signal as 128 or more, so this tells a deliberate exit from a
    // crash.
    EXPECT_LT(r.exitCode, 128) << "no crash";
    EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
}

}  // namespace
