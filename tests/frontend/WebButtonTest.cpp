/*
 * Checks what happens when a web link button is clicked, up to the command line the system's
 * opener program receives. SetUp writes small shell scripts and points the static
 * SystemServices::urlOpener at one of them. A click then starts that script as a separate process,
 * the script leaves its arguments in a file, and Opened waits for the file and returns its text.
 * The path to the opener is shared state, so a test may replace it midway and TearDown puts the
 * usual program back.
 */
#include "frontend/WebButton.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "frontend/FrontendTestSupport.h"
#include "frontend/PreferenceKeys.h"
#include "platform/content/ContentPaths.h"

namespace {

namespace fs = std::filesystem;

// Stands in for xdg-open: writes the number of its arguments and each argument to a file.
class WebButtonTest : public FrontendTest {
protected:
    fs::path dir;
    fs::path out;

    void SetUp() override {
        FrontendTest::SetUp();
        // The process id in the name keeps test processes that run at the same time out of each
        // other's directory.
        dir = fs::path(::testing::TempDir()) / ("web_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        out = dir / "opened";
        // The script writes to a ".part" file and renames it when done. Opened waits only for the
        // final name to exist, so without the rename it could read a half-written file.
        WriteOpener("opener", "printf '%s\\n' \"$#\" \"$@\" > '" + out.string() + ".part' && mv '" + out.string() +
                                  ".part' '" + out.string() + "'");
        WriteOpener("failing", "exit 3");
        SystemServices::urlOpener = (dir / "opener").string();
    }
    void TearDown() override {
        SystemServices::urlOpener = "xdg-open";
        fs::remove_all(dir);
        FrontendTest::TearDown();
    }
    void WriteOpener(const std::string& name, const std::string& body) {
        const fs::path p = dir / name;
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        ::chmod(p.c_str(), 0755);
    }
    // What the opener was handed, once it has run; empty when it never ran.
    std::string Opened() {
        // The opener runs in its own process, so its file may come later than the click. The wait
        // ends after 500 rounds of 10 ms, about 5 s, and the text is then empty.
        for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Removing the file makes the next call wait for its own click instead of reading this
        // one's result again.
        fs::remove(out);
        return text;
    }
    WebButton* Make(const std::string& link) {
        auto* b = CreateObject("Link")->AddComponent<WebButton>();
        b->link = link;
        return b;
    }
};

TEST_F(WebButtonTest, LinksReachTheOpenerAsOneArgumentWithoutAShell) {
    const std::string page = fs::absolute(ContentPaths::Resolve("help/index.html")).lexically_normal().string();
    ASSERT_TRUE(fs::is_regular_file(page)) << "the help page is content";
    struct Case {
        const char* link;
        std::string handed;  // the opener's argument
    };
    const Case cases[] = {
        {"https://example.org/play", "https://example.org/play"},
        // Characters a shell would act on stay part of the one argument.
        {"https://example.org/?q=$(touch${IFS}pwned);x=`id`&y=|z", "https://example.org/?q=$(touch${IFS}pwned);x=`id`&y=|z"},
        {"http://example.org", "http://example.org"},
        {"help/index.html", SystemServices::FileUrl(page)},
    };
    for (const Case& c : cases) {
        log().Clear();
        Make(c.link)->OnClicked();
        // The first line is the argument count. A link split at a space or a shell character would
        // give a number other than 1.
        EXPECT_EQ(Opened(), "1\n" + c.handed + "\n") << c.link;
        EXPECT_FALSE(log().Contains("", LogLevel::Warning)) << c.link;
    }
    // Had a shell run the second link, ${IFS} would have become a blank and "touch pwned" would
    // have left this file in the working directory.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    // Slashes stay, while the space, the two UTF-8 bytes of ü (C3 BC) and the percent sign are
    // each written as percent escapes.
    EXPECT_EQ(SystemServices::FileUrl("/a b/ü%.html"), "file:///a%20b/%C3%BC%25.html");
}

TEST_F(WebButtonTest, RefusedLinksAndFailingOpenersAreLoggedNotFatal) {
    const char* refused[] = {"", "../../etc/passwd", "/etc/passwd", "help/missing.html", "javascript:alert(1)",
                             "https://example.org/a b", "https://example.org/\x01"};
    for (const char* link : refused) {
        log().Clear();
        Make(link)->OnClicked();
        EXPECT_TRUE(log().Contains("", LogLevel::Warning)) << link;
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(SystemServices::OpenURL("file:///nonexistent/page.html"));
    EXPECT_FALSE(SystemServices::OpenURL("ftp://example.org"));

    SystemServices::urlOpener = (dir / "no-such-opener").string();
    log().Clear();
    Make("https://example.org")->OnClicked();
    EXPECT_TRUE(log().Contains("Could not start", LogLevel::Warning));

    // An opener that fails is reported when it is collected.
    SystemServices::urlOpener = (dir / "failing").string();
    log().Clear();
    Make("https://example.org/one")->OnClicked();
    // The exit status is known only once the process has ended, so the log is read after this
    // wait.
    SystemServices::WaitForOpeners();
    EXPECT_TRUE(log().Contains("could not open https://example.org/one (exit status 3)", LogLevel::Warning));
}

TEST_F(WebButtonTest, TheMenuShowsItsLinksWithTheButtons) {
    LoadMainMenu();
    SceneObject* web = At("MenuCanvas", "WebButtons");
    const auto buttons = web->GetComponentsInChildren<WebButton>(true);
    ASSERT_GE(buttons.size(), 2u);
    EXPECT_TRUE(web->activeInHierarchy());
    for (WebButton* b : buttons) {
        EXPECT_FALSE(b->Target().empty()) << b->link;
        ASSERT_TRUE(Click(b->gameObject())) << b->link;
        EXPECT_EQ(Opened(), "1\n" + b->Target() + "\n");
    }
    MainMenu::instance->HideMenu();
    EXPECT_FALSE(web->activeInHierarchy());
    MainMenu::instance->ShowMenu();
    EXPECT_TRUE(web->activeInHierarchy());
    // Their labels are the game's texts, in Russian too.
    SettingsManager::instance->ChangeSetting(PreferenceKeys::Language, 1);
    for (WebButton* b : buttons) {
        const std::string label = b->GetComponentInChildren<Text>(true)->text;
        EXPECT_TRUE(label == "Сайт" || label == "Помощь") << label;
    }
}

}  // namespace
