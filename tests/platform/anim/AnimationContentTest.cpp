/*
 * Loads animator controllers and clips from files on disk, by way of a scene, and plays them. The
 * fixture writes the files to a temporary folder and points the content root at it. A test then
 * loads a one-object scene whose Animator names a controller, and checks either the resulting
 * motion or the refusal. The content root is shared by the whole process, so it is saved before a
 * test and put back after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/anim/Animator.h"
#include "platform/content/ContentPaths.h"
#include "support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;

// Content files in a folder of their own, with the usual root restored afterwards.
class AnimationContentTest : public EngineTest {
protected:
    fs::path dir = fs::temp_directory_path() / ("shatterbox-anim-" + std::to_string(::getpid()));
    // Read while the fixture is built, before SetUp changes the root; TearDown relies on that
    // order.
    std::string oldRoot = ContentPaths::Root();
    void SetUp() override {
        fs::create_directories(dir / "animators");
        fs::create_directories(dir / "animations");
        Write("animations/Wave.json",
              R"({"curves": [{"path": "Arm", "property": "rotation", "keys": [[0, 0, 0, 0], [1, 0, 90, 0]]}],
                  "events": [{"time": 0.5, "function": "Ping"}]})");
        Write("animators/Body.json", R"({"parameters": [{"name": "Shoot", "type": "trigger"}],
              "states": [{"name": "Idle", "tag": "Take", "clip": "Wave", "loop": true}, {"name": "Fire", "length": 0.25}],
              "transitions": [{"from": "Any State", "to": "Fire", "conditions": [{"parameter": "Shoot"}]},
                              {"from": "Fire", "to": "Idle", "exitTime": 1}]})");
        Write("animators/Broken.json", R"({"states": [{"name": "A", "clip": "Missing"}]})");
        ContentPaths::SetRoot(dir.string());
    }
    void TearDown() override {
        ContentPaths::SetRoot(oldRoot);
        fs::remove_all(dir);
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a test reads it.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    nlohmann::json Scene(const std::string& controller) {
        return {{"objects",
                 {{{"name", "Body"},
                   {"components", {{{"type", "Animator"}, {"controller", controller}, {"speed", 2}}}},
                   {"children", {{{"name", "Arm"}}}}}}}};
    }
};

TEST_F(AnimationContentTest, ControllerAndClipLoadByPathAndCopiesAnimateTheirOwnChildren) {
    ASSERT_TRUE(env.LoadSceneJson(Scene("Body")));
    SceneObject* body = engine().Find("Body");
    ASSERT_NE(body, nullptr);
    auto* anim = body->GetComponent<Animator>();
    ASSERT_TRUE(anim && anim->controller);
    EXPECT_FLOAT_EQ(anim->speed, 2);
    EXPECT_EQ(anim->controller->layers[0].states[0].length, 1);  // from the clip

    SceneObject* copy = Instantiate(*body);
    env.Frame(0.25f);  // speed 2: half a pass
    for (SceneObject* o : {body, copy}) {
        Transform* arm = o->transform()->Find("Arm");
        // 0.25 s at speed 2 is 0.5 s of a 1 s clip, so each arm is halfway from 0 to 90 degrees.
        EXPECT_NEAR(arm->localEulerAngles().y, 45, 0.01f);
    }
    // The trigger goes to the copy alone: 0.06 s at speed 2 puts it 0.12 s into Fire, short of the
    // 0.25 s at which it would return, while the original stays in Idle.
    copy->GetComponent<Animator>()->SetTrigger("Shoot");
    env.Frame(0.06f);
    EXPECT_TRUE(copy->GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0).IsName("Fire"));
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsTag("Take"));
}

TEST_F(AnimationContentTest, BadControllerRefusesTheScene) {
    EXPECT_FALSE(env.LoadSceneJson(Scene("Broken"), "bad.json"));
    EXPECT_TRUE(log().Contains("Missing", LogLevel::Error));
    // A name that climbs out of the animators folder is refused, and neither failed load leaves a
    // Body behind.
    EXPECT_FALSE(env.LoadSceneJson(Scene("../Body"), "bad2.json"));
    EXPECT_EQ(engine().Find("Body"), nullptr);
}

}  // namespace
