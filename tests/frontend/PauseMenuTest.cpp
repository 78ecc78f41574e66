/*
 * Checks the pause menu inside a map: pausing, restarting, the way to the settings and back, and
 * quitting. The tests call LoadMap before they use PauseMenu::instance, which comes with the
 * scene. Quit and restart are tried with and without a network game, as quitting has to end one
 * and restarting has to keep it.
 */
#include "frontend/PauseMenu.h"

#include "frontend/FrontendTestSupport.h"
#include "multiplayer/GameLauncher.h"
#include "platform/input/InputService.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Time.h"

namespace {

class PauseMenuTest : public FrontendTest {
protected:
    // A map scene as the content places the menus in it, under the build list's name for index 1.
    void LoadMap() {
        // Read first, as NameFromIndex(1) below takes the map's name from this list.
        ASSERT_TRUE(engine().Scenes().LoadBuildList());
        // Marker is only in this made-up scene and not in the map's file, so its absence later
        // proves that the map was loaded again from there.
        const nlohmann::json doc = {{"objects",
                                     {{{"name", "Marker"}},
                                      {{"name", "PauseMenu"}, {"template", "Ui/PauseMenu"}},
                                      {{"name", "SettingsScreen"}, {"template", "Ui/SettingsScreen"}}}}};
        ASSERT_TRUE(engine().Scenes().LoadSceneFromJson(doc, engine().Scenes().NameFromIndex(1), 1));
        env.Frame();
    }
    SceneObject* Panel() { return At("PauseMenu", "Panel"); }
};

TEST_F(PauseMenuTest, RestartIsOfferedOnlyInSinglePlayer) {
    for (bool single : {true, false}) {
        // Set before the map loads, since the button is shown or hidden by then. With true,
        // Restart reloads the map and Marker goes; with false it stays.
        Networking::RunningSingleplayer = single;
        LoadMap();
        EXPECT_EQ(At("PauseMenu", "Panel/Window/Restart")->activeSelf(), single) << single;
        // A hidden button's operation refuses as well.
        PauseMenu::instance->RestartButton();
        env.Frame();
        EXPECT_EQ(engine().Find("Marker") == nullptr, single) << single;
    }
}

TEST_F(PauseMenuTest, PauseTogglesThePanelWhileTheGameRuns) {
    LoadMap();
    ASSERT_TRUE(PauseMenu::instance);
    EXPECT_FALSE(Panel()->activeSelf());
    PauseMenu::instance->ResumeOrPauseButton();
    EXPECT_TRUE(PauseMenu::instance->IsPaused());
    // The game goes on behind the panel: Time::time must grow by the next frame although the menu
    // counts as paused.
    const float before = Time::time;
    env.Frame();
    EXPECT_GT(Time::time, before);
    ASSERT_TRUE(Click(At("PauseMenu", "Panel/Window/Resume")));
    EXPECT_FALSE(PauseMenu::instance->IsPaused());
}

TEST_F(PauseMenuTest, SettingsReplaceThePanelAndBringItBack) {
    LoadMap();
    PauseMenu::instance->ResumeOrPauseButton();
    ASSERT_TRUE(Click(At("PauseMenu", "Panel/Window/Settings")));
    EXPECT_FALSE(PauseMenu::instance->IsPaused());
    EXPECT_TRUE(At("SettingsScreen", "Panel")->activeSelf());
    // A map has no name row: the rows are the table's alone.
    EXPECT_EQ(At("SettingsScreen", "Panel/Window/View/Rows")->transform()->childCount(),
              static_cast<int>(SettingsManager::Rows().size()));
    ASSERT_TRUE(Click(At("SettingsScreen", "Panel/Window/Back")));
    EXPECT_FALSE(At("SettingsScreen", "Panel")->activeSelf());
    EXPECT_TRUE(PauseMenu::instance->IsPaused());
}

TEST_F(PauseMenuTest, EscapeBacksOutOfSettingsThenTogglesThePause) {
    LoadMap();
    auto* input = engine().GetService<InputService>();
    ASSERT_NE(input, nullptr);
    // Press and release each get a frame, so that the next call is a new key press and not one
    // still held.
    auto escape = [&] {
        input->QueueKey(KeyCode::Escape, true);
        env.Frame();
        input->QueueKey(KeyCode::Escape, false);
        env.Frame();
    };
    escape();
    EXPECT_TRUE(PauseMenu::instance->IsPaused());
    PauseMenu::instance->SettingsButton();
    ASSERT_TRUE(SettingsManager::instance->IsOpen());
    // One press closes the settings and brings the pause panel back; it must not count for the
    // pause as well, or the panel would close at once.
    escape();
    EXPECT_FALSE(SettingsManager::instance->IsOpen());
    EXPECT_TRUE(PauseMenu::instance->IsPaused());
    escape();
    EXPECT_FALSE(PauseMenu::instance->IsPaused());
}

TEST_F(PauseMenuTest, QuitReturnsToTheMenuWithOrWithoutANetworkGame) {
    for (bool networkGame : {false, true}) {
        LoadMap();
        if (networkGame) {
            ASSERT_TRUE(GameLauncher::StartSingleplayer());
        }
        // A value other than 1, so that the check at the end shows that quitting restores the
        // speed.
        Time::timeScale = 0.5f;
        ASSERT_TRUE(Click(At("PauseMenu", "Panel/Window/Quit")));
        EXPECT_FALSE(Networking::instance) << networkGame;
        EXPECT_FALSE(NetworkManager::Singleton && NetworkManager::Singleton->IsListening()) << networkGame;
        env.Frame();
        EXPECT_EQ(engine().Scenes().GetActiveScene().buildIndex, 0) << networkGame;
        EXPECT_TRUE(MainMenu::instance) << networkGame;
        EXPECT_FLOAT_EQ(Time::timeScale, 1.0f);
    }
}

TEST_F(PauseMenuTest, RestartReloadsTheMapForEveryPeer) {
    for (bool networkGame : {false, true}) {
        LoadMap();
        if (networkGame) {
            ASSERT_TRUE(GameLauncher::StartSingleplayer());
        }
        const std::string name = engine().Scenes().GetActiveScene().name;
        ASSERT_TRUE(Click(At("PauseMenu", "Panel/Window/Restart")));
        env.Frame();
        EXPECT_EQ(engine().Scenes().GetActiveScene().name, name) << networkGame;
        EXPECT_EQ(engine().Find("Marker"), nullptr) << networkGame;  // the map came from its file again
        // A running network game lasts through the reload, and a map without one doesn't gain one.
        EXPECT_EQ(bool(Networking::instance), networkGame);
    }
}

}  // namespace
