/*
 * Drives the main menu through its buttons and static entry points: the player's name, the version
 * line, the notification, the mode buttons, the settings and the end of a network game. Apart from
 * the nickname test, they load the menu scene and work on what it holds. The stored name and
 * NotificationString are written before LoadMainMenu, because the menu takes them up as it starts.
 */
#include "frontend/MainMenu.h"

#include "frontend/FrontendTestSupport.h"
#include "frontend/MapSelectionScreen.h"
#include "frontend/PreferenceKeys.h"
#include "platform/net/NetworkManager.h"

namespace {

using MainMenuTest = FrontendTest;

// The limit counts characters, not bytes: "Жж" takes four bytes in UTF-8 and is still refused as
// two characters, while "Жжж" with three is stored.
TEST_F(MainMenuTest, NicknameNeedsThreeCharacters) {
    struct Case {
        std::string name;
        bool stored;
    };
    const Case cases[] = {
        {"", false}, {"ab", false}, {"Жж", false}, {"abc", true}, {"Жжж", true}, {std::string(30, 'x'), true},
    };
    for (const Case& c : cases) {
        prefs.DeleteAll();
        // A refused name must leave the old one standing, which "before" makes visible. The log is
        // cleared in each round so that an error from an earlier case isn't found again.
        MainMenu::PlayerName = "before";
        log().Clear();
        MainMenu::SetNickname(c.name);
        EXPECT_EQ(prefs.HasKey(PreferenceKeys::PlayerName), c.stored) << c.name;
        EXPECT_EQ(MainMenu::GetPlayerName(), c.stored ? c.name : "before") << c.name;
        EXPECT_EQ(log().Contains("Name is shorter than 3 letters", LogLevel::Error), !c.stored) << c.name;
    }
}

TEST_F(MainMenuTest, MenuStartsWithItsNameVersionAndMainButtons) {
    prefs.SetString(PreferenceKeys::PlayerName, "Builder");
    LoadMainMenu();
    // The menu's content loads clean: every reference, template and picture is there.
    for (const LogLine& line : log().Lines())
        EXPECT_LT(line.level, LogLevel::Warning) << line.text;
    ASSERT_TRUE(MainMenu::instance);
    EXPECT_TRUE(MainMenu::MenuWasLoaded);
    EXPECT_EQ(MainMenu::PlayerName, "Builder");
    EXPECT_EQ(At("MenuCanvas", "Version")->GetComponent<Text>()->text, "Version " + SystemServices::Version());
    for (const char* shown : {"Title", "Buttons", "BgDarkening", "Buttons/MainButtons"})
        EXPECT_TRUE(At("MenuCanvas", shown)->activeInHierarchy()) << shown;
    for (const char* hidden : {"Notification", "MapSelection/Screen", "Buttons/GamemodeSelectionButtons"})
        EXPECT_FALSE(At("MenuCanvas", hidden)->activeInHierarchy()) << hidden;
    EXPECT_FALSE(At("SettingsScreen", "Panel")->activeSelf());
    // Every button of the menu calls an operation that exists.
    log().Clear();
    ASSERT_TRUE(Click(At("MenuCanvas", "Buttons/MainButtons/Play")));
    EXPECT_TRUE(At("MenuCanvas", "Buttons/GamemodeSelectionButtons")->activeInHierarchy());
    EXPECT_FALSE(At("MenuCanvas", "Buttons/MainButtons")->activeInHierarchy());
    ASSERT_TRUE(Click(At("MenuCanvas", "Buttons/GamemodeSelectionButtons/Back")));
    EXPECT_TRUE(At("MenuCanvas", "Buttons/MainButtons")->activeInHierarchy());
    EXPECT_FALSE(log().Contains("no operation"));
}

TEST_F(MainMenuTest, VersionLineFollowsALiveChangeOfLanguage) {
    LoadMainMenu();
    Text* version = At("MenuCanvas", "Version")->GetComponent<Text>();
    ASSERT_NE(version, nullptr);
    const std::string number = SystemServices::Version();
    struct Step {
        int language;
        std::string shown;
    };
    // Going to Russian, back and to Russian again asks for a line built anew each time from the
    // current language and the number, and not from the text it last showed.
    for (const Step& step : {Step{1, "Версия " + number}, Step{0, "Version " + number}, Step{1, "Версия " + number}}) {
        SettingsManager::instance->ChangeSetting(PreferenceKeys::Language, step.language);
        EXPECT_EQ(version->text, step.shown) << step.language;
    }
    // A menu that is gone no longer listens.
    const size_t listening = LanguageManager::LanguageChanged.Count();
    ASSERT_TRUE(engine().Scenes().LoadSceneNow(1));
    env.Frame();
    // Sent after the menu is gone: a handler still registered would now run on a destroyed object.
    // The count below is lower by exactly one, the menu's own.
    LanguageManager::ChangeLanguage(0);
    EXPECT_EQ(LanguageManager::LanguageChanged.Count(), listening - 1);
}

TEST_F(MainMenuTest, NotificationIsShownOnceAfterAKick) {
    // Set to Russian so that the message has to pass through the lookup as well; the expected text
    // comes from the same lookup and holds with or without a row for it.
    LanguageManager::Language = 1;
    MainMenu::NotificationString = "You were kicked by the room owner";
    LoadMainMenu();
    SceneObject* view = At("MenuCanvas", "Notification");
    EXPECT_TRUE(view->activeSelf());
    EXPECT_EQ(At("MenuCanvas", "Notification/Box/Message")->GetComponent<Text>()->text,
              LanguageManager::GetLocalizedString("You were kicked by the room owner"));
    EXPECT_FALSE(At("MenuCanvas", "Title")->activeSelf());
    // Emptied once shown, or the second load of the menu further down would show it again.
    EXPECT_TRUE(MainMenu::NotificationString.empty());

    ASSERT_TRUE(Click(At("MenuCanvas", "Notification/Box/Ok")));
    EXPECT_FALSE(view->activeSelf());
    EXPECT_TRUE(At("MenuCanvas", "Title")->activeSelf());

    // Back in the menu later: nothing is pending any more.
    ASSERT_TRUE(engine().Scenes().LoadSceneNow(0));
    env.Frame();
    EXPECT_FALSE(At("MenuCanvas", "Notification")->activeSelf());
    EXPECT_TRUE(At("MenuCanvas", "Title")->activeSelf());
}

// Three answers of the same button: without a name it asks for one, with a name but no browser it
// says "In development", and with both it calls the toggle once and hides the title.
TEST_F(MainMenuTest, ServerBrowserNeedsAPlayerName) {
    LoadMainMenu();
    int toggles = 0;
    MainMenu::ServerBrowserToggle = [&] { ++toggles; };
    ASSERT_TRUE(Click(At("MenuCanvas", "Buttons/MainButtons/Multiplayer")));
    EXPECT_EQ(toggles, 0);
    EXPECT_TRUE(At("MenuCanvas", "Notification")->activeSelf());
    EXPECT_EQ(At("MenuCanvas", "Notification/Box/Message")->GetComponent<Text>()->text, "Please enter your name in the settings tab first");

    Click(At("MenuCanvas", "Notification/Box/Ok"));
    MainMenu::SetNickname("Builder");
    // A build without the browser says so rather than doing nothing.
    MainMenu::ServerBrowserToggle = nullptr;
    Click(At("MenuCanvas", "Buttons/MainButtons/Multiplayer"));
    EXPECT_EQ(At("MenuCanvas", "Notification/Box/Message")->GetComponent<Text>()->text, "In development");
    Click(At("MenuCanvas", "Notification/Box/Ok"));

    MainMenu::ServerBrowserToggle = [&] { ++toggles; };
    Click(At("MenuCanvas", "Buttons/MainButtons/Multiplayer"));
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(At("MenuCanvas", "Title")->activeSelf());
    EXPECT_FALSE(At("MenuCanvas", "Notification")->activeSelf());
}

TEST_F(MainMenuTest, ModeButtonsSetTheModeAndOpenTheMapSelection) {
    LoadMainMenu();
    struct Case {
        const char* button;
        GamemodeManager::Gamemode mode;
    };
    for (const Case& c : {Case{"Siege", GamemodeManager::Gamemode::Siege},
                          Case{"Demolition", GamemodeManager::Gamemode::Demolition}}) {
        // The first round leaves the map selection open and the buttons hidden, so each round goes
        // back to the menu first.
        MapSelectionScreen::instance->ReturnToMenu();
        ASSERT_TRUE(Click(At("MenuCanvas", std::string("Buttons/GamemodeSelectionButtons/") + c.button)));
        EXPECT_EQ(GamemodeManager::CurrentGamemode, c.mode) << c.button;
        EXPECT_TRUE(MapSelectionScreen::instance->IsOpen()) << c.button;
        EXPECT_FALSE(At("MenuCanvas", "Buttons")->activeSelf()) << c.button;
    }
}

TEST_F(MainMenuTest, SettingsOpenOverTheMenuAndCloseBackToIt) {
    LoadMainMenu();
    ASSERT_TRUE(Click(At("MenuCanvas", "Buttons/MainButtons/Settings")));
    EXPECT_TRUE(At("SettingsScreen", "Panel")->activeSelf());
    EXPECT_FALSE(At("MenuCanvas", "Buttons")->activeSelf());
    ASSERT_TRUE(Click(At("SettingsScreen", "Panel/Window/Back")));
    EXPECT_FALSE(At("SettingsScreen", "Panel")->activeSelf());
    EXPECT_TRUE(At("MenuCanvas", "Buttons")->activeSelf());
}

// Leaves by a scene load while the game is still waiting behind the loading screen.
// OnPlayButtonPressed has the server running by the time it returns, so there is something to end.
TEST_F(MainMenuTest, ComingBackToTheMenuEndsTheNetworkGame) {
    LoadMainMenu();
    MapSelectionScreen::instance->OnPlayButtonPressed();
    ASSERT_TRUE(Networking::instance);
    ASSERT_TRUE(NetworkManager::Singleton && NetworkManager::Singleton->IsServer());
    ASSERT_TRUE(engine().Scenes().LoadSceneNow(0));
    EXPECT_FALSE(Networking::instance);
    // A NetworkManager may remain as long as it has stopped listening, so either state passes.
    EXPECT_FALSE(NetworkManager::Singleton && NetworkManager::Singleton->IsListening());
}

}  // namespace
