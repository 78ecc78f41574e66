// Test entry point: content from the source tree, quiet logs unless something is wrong.
#include <gtest/gtest.h>

#include "platform/content/ContentPaths.h"
#include "platform/core/Log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ContentPaths::SetRoot(SHATTERBOX_SOURCE_DIR "/content");
    Log::SetMinimumStderrLevel(LogLevel::Error);
    return RUN_ALL_TESTS();
}
