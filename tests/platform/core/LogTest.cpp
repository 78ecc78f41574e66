#include <gtest/gtest.h>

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
    fs::path file = fs::temp_directory_path() / ("sb-log-" + std::to_string(::getpid()) + ".log");
    ASSERT_TRUE(Log::OpenFile(file.string()));
    SceneObject* crate = CreateObject("Crate");
    Log::Warning("splintered", crate);
    Log::CloseFile();
    ASSERT_FALSE(log().Lines().empty());
    EXPECT_EQ(log().Lines().back().context, "Crate");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[warning] splintered (object \"Crate\")"), std::string::npos) << text.str();
    fs::remove(file);
}

}  // namespace
