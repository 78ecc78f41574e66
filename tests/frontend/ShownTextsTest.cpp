// The game writes its texts in English and translates them into Russian; a text written in Chinese reaches
// English and Russian players alike untranslated. Only the translation table may hold Chinese (as keys
// that older texts still use).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/Utf.h"

namespace {

namespace fs = std::filesystem;

bool HasChinese(const std::string& text) {
    if (!Utf::IsValidUtf8(text)) return false;
    for (char16_t c : Utf::ToUtf16(text))
        if ((c >= 0x3000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
    return false;
}

TEST(ShownTexts, OnlyTheTranslationTableHoldsChinese) {
    const fs::path root = SHATTERBOX_SOURCE_DIR;
    const fs::path table = root / "src/frontend/LanguageManager.cpp";
    ASSERT_TRUE(fs::exists(table));
    size_t scanned = 0;
    for (const char* folder : {"src", "content"}) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h" && ext != ".json" && ext != ".html") continue;
            if (fs::equivalent(entry.path(), table)) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ++scanned;
            size_t line = 1, start = 0;
            for (size_t i = 0; i <= text.size(); ++i) {
                if (i < text.size() && text[i] != '\n') continue;
                const std::string l = text.substr(start, i - start);
                EXPECT_FALSE(HasChinese(l)) << fs::relative(entry.path(), root).string() << ":" << line << ": " << l;
                ++line;
                start = i + 1;
            }
        }
    }
    EXPECT_GT(scanned, 0u);
}

}  // namespace
