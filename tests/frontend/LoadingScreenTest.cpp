#include "frontend/LoadingScreen.h"

#include "frontend/FrontendTestSupport.h"

namespace {

using LoadingScreenTest = FrontendTest;

TEST_F(LoadingScreenTest, ShowsUntilASceneLoadsAndOutlivesScenes) {
    LoadMainMenu();
    LoadingScreen* first = LoadingScreen::instance.get();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsShowing());
    MainMenu::instance->StartLoadingScreen();
    EXPECT_TRUE(first->IsShowing());
    env.Frames(5);
    EXPECT_TRUE(first->IsShowing());
    const float waiting = first->Progress();
    EXPECT_GT(waiting, 0.0f);
    EXPECT_LT(waiting, 1.0f);

    ASSERT_TRUE(engine().Scenes().LoadSceneNow(1));
    EXPECT_EQ(LoadingScreen::instance.get(), first);
    EXPECT_FALSE(first->IsShowing());

    // The menu's own copy arrives with the menu again and steps aside.
    ASSERT_TRUE(engine().Scenes().LoadSceneNow(0));
    env.Frame();
    EXPECT_EQ(LoadingScreen::instance.get(), first);
    EXPECT_EQ(engine().FindObjectsOfType<LoadingScreen>(true).size(), 1u);
    // A scene load while nothing is loading leaves it hidden.
    EXPECT_FALSE(first->IsShowing());
}

}  // namespace
