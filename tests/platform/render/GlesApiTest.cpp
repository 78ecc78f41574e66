// The OpenGL backend is written for both desktop OpenGL 3.3 and OpenGL ES 3.0: every GL function and constant it
// names must exist in ES 3.0, or a phone would fail where the desktop works.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> Names(const std::string& text, const std::regex& pattern) {
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

TEST(GlesApi, TheGlBackendUsesOnlyFunctionsAndConstantsOfOpenGlEs30) {
    const std::filesystem::path header = "/usr/include/GLES3/gl3.h";  // Debian's libgles-dev
    ASSERT_TRUE(std::filesystem::exists(header)) << "install libgles-dev (scripts/install-deps.sh)";
    const std::set<std::string> es = Names(ReadAll(header), std::regex(R"(\b(gl[A-Z]\w*|GL_\w+)\b)"));

    std::string code;
    for (const auto& entry : std::filesystem::directory_iterator(SHATTERBOX_SOURCE_DIR "/src/platform/render/gl"))
        if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h") code += ReadAll(entry.path());
    ASSERT_FALSE(code.empty());
    const std::set<std::string> used = Names(code, std::regex(R"(\b(gl[A-Z]\w*|GL_\w+)\b)"));
    EXPECT_GT(used.size(), 50u) << "the scan found the backend's calls";
    for (const std::string& name : used) EXPECT_TRUE(es.count(name)) << name << " is not part of OpenGL ES 3.0";
}

}  // namespace
