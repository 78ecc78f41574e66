/*
 * Checks what a scene change removes, what it keeps and when it happens. Scenes come either from
 * JSON built here or from the build list, by name or index. A journal copied out of a recorder
 * beforehand shows what the recorder received after it was destroyed.
 */
#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "support/Recorder.h"

namespace {

nlohmann::json SceneWith(const std::string& objectName) {
    // A braced list of pairs that start with a string becomes a JSON object, and the extra braces
    // around it make an array of one. SceneWith("First") gives
    // {"objects":[{"name":"First","components":[{"type":"TestRecorder","label":"First"}]}]}.
    return {{"objects", {{{"name", objectName}, {"components", {{{"type", "TestRecorder"}, {"label", objectName}}}}}}}};
}

class SceneSwitchTest : public EngineTest {};

TEST_F(SceneSwitchTest, PersistentObjectsSurviveAndTheOthersGetOnDestroy) {
    ASSERT_TRUE(env.LoadSceneJson(SceneWith("First"), "One"));
    auto* kept = CreateObject("Kept")->AddComponent<Recorder>();
    DontDestroyOnLoad(kept->gameObject());
    auto* first = engine().Find("First")->GetComponent<Recorder>();
    // Shares ownership of the journal, which must stay readable after the first scene's recorder
    // is destroyed.
    auto firstJournal = first->journal;
    Ref<Recorder> firstRef = first, keptRef = kept;

    std::vector<std::string> loaded;
    // Added after scene One has loaded, so the list should hold Two alone.
    engine().Scenes().sceneLoaded.Add([&](Scene& s) { loaded.push_back(s.name); });
    ASSERT_TRUE(env.LoadSceneJson(SceneWith("Second"), "Two"));

    EXPECT_FALSE(firstRef);
    EXPECT_EQ(firstJournal->back(), "First:OnDestroy");
    EXPECT_TRUE(keptRef);
    EXPECT_EQ(engine().Find("Kept"), kept->gameObject()) << "persistent objects stay findable";
    EXPECT_NE(engine().Find("Second"), nullptr);
    EXPECT_EQ(loaded, (std::vector<std::string>{"Two"}));
    EXPECT_EQ(engine().Scenes().GetActiveScene().name, "Two");
}

TEST_F(SceneSwitchTest, LoadSceneByIndexOrNameSwitchesAtTheEndOfTheFrame) {
    engine().Scenes().SetBuildList({"MainMenu"});
    auto* r = CreateObject("Old")->AddComponent<Recorder>();
    r->recordFrames = false;
    auto journal = r->journal;
    bool sawOldDuringFrame = false;
    // The request is made in the middle of Update. The old object gets its OnDestroy by the end of
    // that same frame, so one Frame call is enough to see the switch.
    r->onUpdate = [&](Recorder&) {
        engine().Scenes().LoadScene("MainMenu");
        sawOldDuringFrame = true;
    };
    env.Frame();
    EXPECT_TRUE(sawOldDuringFrame);
    EXPECT_EQ(journal->back(), "R:OnDestroy");
    EXPECT_EQ(engine().Scenes().GetActiveScene().name, "MainMenu");
    EXPECT_EQ(engine().Scenes().GetActiveScene().buildIndex, 0);
}

TEST_F(SceneSwitchTest, UnknownScenesAreRefusedAndTheCurrentOneKept) {
    engine().Scenes().SetBuildList({"MainMenu"});
    CreateObject("Stays");
    engine().Scenes().LoadScene("Nowhere");
    // The list has one entry, so index 7 is out of range. Both requests must leave an error in the
    // log, and the frame that follows must not remove the current scene.
    engine().Scenes().LoadScene(7);
    env.Frame();
    EXPECT_NE(engine().Find("Stays"), nullptr);
    EXPECT_TRUE(log().Contains("Nowhere", LogLevel::Error));
    EXPECT_TRUE(log().Contains("build index 7", LogLevel::Error));
}

TEST_F(SceneSwitchTest, TheShippedBuildListStartsWithTheMainMenu) {
    ASSERT_TRUE(engine().Scenes().LoadBuildList());
    // Stops the test on an empty list before index 0 is used.
    ASSERT_GE(engine().Scenes().sceneCountInBuildSettings(), 1);
    EXPECT_EQ(engine().Scenes().NameFromIndex(0), "MainMenu");
    EXPECT_TRUE(engine().Scenes().LoadSceneNow(0)) << "every shipped scene must load";
}

}  // namespace
