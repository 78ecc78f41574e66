// `cmake --install` lays the game out as a Linux game installs: binary, content, menu entry and icon, and the
// installed binary starts from any folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Ran {
    int exitCode = -1;
    std::string output;
};

Ran RunCommand(const std::string& command) {
    Ran r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Install, LaysOutBinaryContentMenuEntryAndIconThatStartFromAnyFolder) {
    const fs::path prefix = fs::temp_directory_path() / ("sb-install-" + std::to_string(::getpid()));
    fs::remove_all(prefix);
    const Ran install = RunCommand("'" SHATTERBOX_CMAKE "' --install '" SHATTERBOX_BUILD_DIR "' --prefix '" + prefix.string() + "'");
    ASSERT_EQ(install.exitCode, 0) << install.output;

    EXPECT_TRUE(fs::is_regular_file(prefix / "bin/shatterbox"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/shatterbox/content/scenes/build.json"));
    const std::string icon = Read(prefix / "share/icons/hicolor/scalable/apps/shatterbox.svg");
    EXPECT_EQ(icon.rfind("<svg", 0), 0u) << "the icon is the generated picture";

    // The menu entry: what a desktop needs to list and start the game.
    const std::string entry = Read(prefix / "share/applications/shatterbox.desktop");
    ASSERT_FALSE(entry.empty());
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Shatterbox\n", "\nExec=shatterbox\n",
                             "\nIcon=shatterbox\n", "\nTerminal=false\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    EXPECT_NE(entry.find("\nCategories=Game;"), std::string::npos);

    // Started as the menu starts it: by name through PATH, from a folder that has nothing of the game.
    const fs::path home = prefix / "home";
    fs::create_directories(home);
    const Ran run = RunCommand("cd '" + home.string() + "' && XDG_CONFIG_HOME='" + home.string() + "/config' XDG_STATE_HOME='" +
                        home.string() + "/state' PATH='" + (prefix / "bin").string() +
                        ":/usr/bin:/bin' shatterbox --headless --frames 5");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    fs::remove_all(prefix);
}

}  // namespace
