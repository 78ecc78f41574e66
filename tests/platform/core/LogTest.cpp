/*
 * Exercises the logger from two sides: in-memory captures, queried by text and level, and the log
 * file on disk, read back as raw text. The file tests built on the local fixture share one path
 * per process, apply their limits before opening and get the earlier limits restored afterwards.
 * Wherever a file is checked the order is open, log, close, then read, so the comparison sees the
 * finished text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/Log.h"
#include "support/EngineFixture.h"

namespace {

TEST(LogTest, CapturesAreNestedAndPerThread) {
    LogCapture outer;
    Log::Info("first");
    std::thread other([] { Log::Warning("from another peer"); });
    // Joining at once means the other thread's line has been logged before any capture is checked.
    other.join();
    {
        LogCapture inner;
        Log::Error("second");
        EXPECT_TRUE(inner.Contains("second", LogLevel::Error));
        EXPECT_FALSE(inner.Contains("first"));
    }
    Log::Warning("third");
    EXPECT_TRUE(outer.Contains("first", LogLevel::Info));
    EXPECT_FALSE(outer.Contains("second")) << "the inner capture took it";
    EXPECT_TRUE(outer.Contains("third", LogLevel::Warning));
    EXPECT_FALSE(outer.Contains("third", LogLevel::Error)) << "levels are kept";
    EXPECT_FALSE(outer.Contains("another peer")) << "each thread captures its own lines";
}

TEST_F(EngineTest, LogLinesNameTheirContextObjectAndReachTheFile) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running side by side off each other's file.
    fs::path file = fs::temp_directory_path() / ("sb-log-" + std::to_string(::getpid()) + ".log");
    ASSERT_TRUE(Log::OpenFile(file.string()));
    SceneObject* crate = CreateObject("Crate");
    Log::Warning("splintered", crate);
    Log::CloseFile();
    // This has to be an ASSERT: it ends the test before back() is called on an empty list.
    ASSERT_FALSE(log().Lines().empty());
    EXPECT_EQ(log().Lines().back().context, "Crate");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[warning] splintered (object \"Crate\")"), std::string::npos) << text.str();
    fs::remove(file);
}

// A log file of its own and limits of its own for one test; the process-wide ones come back afterwards.
class LogFileTest : public ::testing::Test {
protected:
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("sb-logfile-" + std::to_string(::getpid()) + ".log");
    // Initialised while the fixture is constructed, before Open can change the limits, so TearDown
    // has the original values to put back.
    Log::Limits saved = Log::CurrentLimits();
    void SetUp() override {
        // Leftovers from an earlier process with the same id could upset the line counts or pass
        // for a fresh rollover file.
        std::filesystem::remove(file);
        std::filesystem::remove(file.string() + ".1");
    }
    // Runs even when an ASSERT ended the test body early. After a normal run the file is already
    // closed, so CloseFile has to accept a second call.
    void TearDown() override {
        Log::CloseFile();
        Log::SetLimits(saved);
        std::filesystem::remove(file);
        std::filesystem::remove(file.string() + ".1");
    }
    void Open(const Log::Limits& limits) {
        Log::SetLimits(limits);
        ASSERT_TRUE(Log::OpenFile(file.string()));
    }
    static std::string Read(const std::string& path) {
        // Binary mode keeps size() equal to the bytes on disk. A file that cannot be opened reads
        // as an empty string.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }
};

TEST_F(LogFileTest, OutsideTextCanNeitherCutNorForgeALine) {
    Open({});
    LogCapture capture;
    // The explicit length carries the text past the embedded NUL; building from the bare literal
    // would stop after "ev".
    Log::Warning(std::string("Client refused: bad name 'ev\0il'", 33));
    Log::Warning("Client refused: bad name 'bob\n12:00:00 [info] the host is shutting down'");
    Log::CloseFile();
    std::string text = Read(file.string());
    EXPECT_EQ(Lines(text), 2u) << text;
    EXPECT_NE(text.find("'ev\\x00il'"), std::string::npos) << text;
    EXPECT_NE(text.find("bob\\n12:00:00"), std::string::npos) << text;
    EXPECT_TRUE(capture.Contains("bob\\n12:00:00")) << "captures see the escaped line too";
}

TEST_F(LogFileTest, RepeatedLinesAreWrittenOnceAndCounted) {
    Open({});
    LogCapture capture;
    // The first warning is written, the other 999 collapse into one "repeated" line, and the
    // differing Info line makes the third.
    for (int i = 0; i < 1000; ++i) Log::Warning("Only the owner can invoke a ServerRpc that requires ownership!");
    Log::Info("something else");
    Log::CloseFile();
    std::string text = Read(file.string());
    EXPECT_EQ(Lines(text), 3u) << text;
    EXPECT_NE(text.find("repeated 999 more times"), std::string::npos) << text;
    EXPECT_EQ(capture.Count("requires ownership"), 1000u) << "captures keep every line";
}

TEST_F(LogFileTest, LinesBeyondTheBurstAreCountedNotWritten) {
    Log::Limits limits;
    limits.linesPerSecond = 0;  // no refill: the burst is all there is
    limits.burstLines = 20;
    Open(limits);
    // The i % 7 makes neighbouring messages differ, so they run into the burst limit instead of
    // being folded together as repeats.
    for (int i = 0; i < 100000; ++i) Log::Warning("Dropped a message from client " + std::to_string(i % 7) + ": bad");
    Log::CloseFile();
    std::string text = Read(file.string());
    EXPECT_LE(Lines(text), 20u) << text;
    EXPECT_GE(Lines(text), 19u) << text;
}

TEST_F(LogFileTest, TheFileRollsOverAtItsSizeAndLongLinesAreCut) {
    Log::Limits limits;
    limits.maxFileBytes = 4096;
    limits.maxLineBytes = 200;
    Open(limits);
    // The number keeps the lines distinct. At roughly 200 bytes each, 500 lines come to about
    // 100,000 bytes, far beyond the 4096 at which the file rolls over.
    for (int i = 0; i < 500; ++i) Log::Info("line " + std::to_string(i) + " " + std::string(1000, 'x'));
    Log::CloseFile();
    std::string current = Read(file.string()), previous = Read(file.string() + ".1");
    EXPECT_LT(current.size(), 4096u);
    EXPECT_LT(previous.size(), 4096u + 300u);
    EXPECT_FALSE(previous.empty()) << "the full file was kept as .1";
    EXPECT_NE(current.find("line 499"), std::string::npos) << "the newest lines are in the current file";
    EXPECT_NE(current.find("bytes more)"), std::string::npos) << current;
    EXPECT_EQ(current.find(std::string(201, 'x')), std::string::npos);
}

}  // namespace
