/*
 * Plays through the shipped ProvingGround scene: its structures are registered, a shot opens a
 * wall, a crate breaks, targets turn to the camera and F1 switches to the debug camera. Both
 * fixtures load the scene by name from the build list and run one frame before a test looks at it;
 * the second does so with development switched on. Tests find objects by their names in the scene,
 * so renaming one there breaks them. Damage to a structure may take several frames, which Settle
 * waits out.
 */
#include <gtest/gtest.h>

#include "frontend/CameraFacer.h"
#include "platform/input/InputService.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "player/DebugCameraSwitch.h"
#include "player/PlayerController.h"
#include "player/UiButtons.h"
#include "structures/DebugCamera.h"
#include "structures/DestructionManager.h"
#include "structures/FreeFlyCamera.h"
#include "support/EngineFixture.h"

namespace {

class ProvingGroundTest : public EngineTest {
protected:
    void SetUp() override {
        // A static flag outlives the engine of an earlier test, and Settle would wait on a stale
        // true.
        DestructionManager::DestructionThreadBusy = false;
        // The build list comes first, as the scene's index is looked up in it.
        ASSERT_TRUE(engine().Scenes().LoadBuildList());
        int index = engine().Scenes().IndexFromName("ProvingGround");
        ASSERT_GE(index, 0);
        ASSERT_TRUE(engine().Scenes().LoadSceneNow(index));
        env.Frame(0.02f);
    }
    void Settle() {
        // Runs at least one frame even when nothing is busy yet, then goes on until the flag
        // clears. It gives up without failing after 200 frames, 4 seconds of game time, so the
        // caller's own checks must notice unfinished work.
        for (int i = 0; i < 200 && (i == 0 || DestructionManager::DestructionThreadBusy); ++i) env.Frame(0.02f);
    }
};

TEST_F(ProvingGroundTest, EveryStructureIsRegisteredAndAuthoredPlatesAreStripped) {
    int roots = 0;
    for (SceneObject* o : engine().FindGameObjectsWithTag("QuadTreeParent")) {
        ++roots;
        EXPECT_NE(DestructionManager::FindStructure(o), nullptr) << o->name;
    }
    // Guards the loop above, which would pass without checking anything if no root had the tag.
    EXPECT_GE(roots, 15);
    SceneObject* authored = engine().Find("Authored Wall");
    ASSERT_NE(authored, nullptr);
    for (auto* plate : authored->transform()->Children())
        EXPECT_EQ(plate->gameObject()->Components().size(), 1u) << "only the transform is left";
}

TEST_F(ProvingGroundTest, TheDebugCameraCutsAHoleAPlayerCanSeeThrough) {
    // The map starts with the player's rig; the debug camera is there, switched off, for development.
    auto* debug = engine().FindObjectOfType<DebugCamera>(true);
    ASSERT_NE(debug, nullptr);
    SceneObject* cam = debug->gameObject();
    // Switched on by hand here, with no key press, as this fixture does not turn development on.
    cam->SetActive(true);
    // Aim straight at the middle of the wood wall.
    SceneObject* wall = engine().Find("Wood Wall");
    ASSERT_NE(wall, nullptr);
    // The aim point lies 1.5 above the wall's origin. The camera stands 5 back along z, and with
    // no rotation it looks along +z, the direction of both raycasts.
    Vector3 target = wall->transform()->position() + Vector3(0, 1.5f, 0);
    cam->transform()->SetPosition(target + Vector3(0, 0, -5));
    cam->transform()->SetRotation(Quaternion::identity);
    RaycastHit before;
    // Proves that the wall is the first thing in the line of sight; without this the check after
    // the shot could pass with no hole made.
    ASSERT_TRUE(Physics::Raycast(cam->transform()->position(), Vector3::forward, before));
    EXPECT_EQ(before.collider->gameObject(), wall);

    debug->Shoot();
    Settle();
    RaycastHit after;
    bool hit = Physics::Raycast(cam->transform()->position(), Vector3::forward, after);
    // Either result will do: the ray meets nothing at all, or it meets something standing behind
    // the wall.
    EXPECT_TRUE(!hit || after.collider->gameObject() != wall) << "the view now passes through the wall";
}

TEST_F(ProvingGroundTest, ABreakableCrateBreaksIntoBoards) {
    SceneObject* crate = engine().Find("Breakable Crate 1");
    ASSERT_NE(crate, nullptr);
    Ref<SceneObject> ref = crate;
    RaycastHit hit;
    // Only the point is filled in, with no collider, so the crate has to be found from the
    // position of the damage.
    hit.point = crate->transform()->position();
    DestructionManager::instance->DoDamage(hit, 0.1f, 0.3f, nullptr, false, false);
    // Checked without running a frame: the crate is replaced within the call, not by later work.
    EXPECT_FALSE(ref);
    SceneObject* broken = engine().Find("BrokenCrate");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->transform()->childCount(), 6);
}

}  // namespace


namespace {

class ProvingGroundDevTest : public EngineTest {
protected:
    void SetUp() override {
        DestructionManager::DestructionThreadBusy = false;
        // Set before the scene loads, so objects that look at it on start-up already see
        // development.
        engine().SetDevelopment(true);
        ASSERT_TRUE(engine().Scenes().LoadBuildList());
        ASSERT_TRUE(engine().Scenes().LoadSceneNow(engine().Scenes().IndexFromName("ProvingGround")));
        env.Frame(0.02f);
    }
    // Press and release each get a frame of their own, so two calls in a row count as two separate
    // presses, not one long hold.
    void Press(KeyCode key) {
        auto* input = engine().GetService<InputService>();
        input->QueueKey(key, true);
        env.Frame(0.02f);
        input->QueueKey(key, false);
        env.Frame(0.02f);
    }
};

// F1 leaves the player where they stand and flies the map's debug camera from their eyes; F1 again comes back.
TEST_F(ProvingGroundDevTest, F1SwitchesBetweenThePlayerAndTheDebugCamera) {
    PlayerController* player = PlayerController::instance.get();
    ASSERT_TRUE(player && player->Camera);
    auto* fly = engine().FindObjectOfType<FreeFlyCamera>(true);
    ASSERT_NE(fly, nullptr);
    ASSERT_NE(engine().FindObjectOfType<DebugCameraSwitch>(), nullptr) << "the rig carries the switch";
    // Recorded while the player is still active; the flight's start and the player's return are
    // both measured against these.
    const Vector3 eyes = player->Camera->transform()->position();
    const Vector3 feet = player->transform()->position();
    ASSERT_FALSE(fly->gameObject()->activeSelf());

    Press(KeyCode::F1);
    EXPECT_TRUE(fly->gameObject()->activeInHierarchy());
    EXPECT_FALSE(player->gameObject()->activeInHierarchy());
    EXPECT_EQ(Camera::main(), fly->GetComponent<Camera>());
    EXPECT_LT((fly->transform()->position() - eyes).magnitude(), 0.05f) << "the flight starts at the player's eyes";
    ASSERT_TRUE(UiButtons::instance);
    EXPECT_FALSE(UiButtons::instance->gameObject()->activeInHierarchy()) << "no touch controls while flying";

    // W flies forward.
    auto* input = engine().GetService<InputService>();
    // Held for 0.5 seconds, 25 frames of 0.02, in which the camera must get more than 1 away from
    // the eyes. Only the distance is checked, not the direction.
    input->QueueKey(KeyCode::W, true);
    env.RunFor(0.5f, 0.02f);
    input->QueueKey(KeyCode::W, false);
    env.Frame(0.02f);
    EXPECT_GT((fly->transform()->position() - eyes).magnitude(), 1.0f);

    Press(KeyCode::F1);
    EXPECT_FALSE(fly->gameObject()->activeInHierarchy());
    EXPECT_TRUE(player->gameObject()->activeInHierarchy());
    EXPECT_TRUE(UiButtons::instance->gameObject()->activeInHierarchy());
    EXPECT_EQ(Camera::main(), player->Camera.get());
    EXPECT_LT((player->transform()->position() - feet).magnitude(), 0.3f) << "the player stayed where they were";
}

TEST_F(ProvingGroundDevTest, F1DoesNothingOutsideTheDevelopmentEnvironment) {
    // Cleared after SetUp has loaded the scene with development on, so the switch must heed the
    // setting when the key is pressed and not just at load.
    engine().SetDevelopment(false);
    Press(KeyCode::F1);
    auto* fly = engine().FindObjectOfType<FreeFlyCamera>(true);
    ASSERT_NE(fly, nullptr);
    EXPECT_FALSE(fly->gameObject()->activeInHierarchy());
    ASSERT_TRUE(PlayerController::instance);
    EXPECT_TRUE(PlayerController::instance->gameObject()->activeInHierarchy());
}

}  // namespace


namespace {

TEST_F(ProvingGroundTest, TheTargetsTurnToFaceThePlayer) {
    Camera* camera = Camera::main();
    ASSERT_NE(camera, nullptr);
    const auto facers = engine().FindObjectsOfType<CameraFacer>();
    ASSERT_FALSE(facers.empty()) << "the range's targets face the camera";
    // Two places on opposite sides of the origin, so a target that merely happens to face one of
    // them fails at the other.
    for (const Vector3& at : {Vector3(-8, 1.7f, -6), Vector3(14, 1.7f, 9)}) {
        camera->transform()->SetPosition(at);
        env.Frame(0.02f);
        for (CameraFacer* f : facers) {
            // Read after the frame, so it holds even if something else moved the camera meanwhile.
            // The angle is taken in all three dimensions, so a difference in height counts as well
            // as the heading.
            const Vector3 toCamera = camera->transform()->position() - f->transform()->position();
            EXPECT_LT(Vector3::Angle(f->transform()->forward(), toCamera), 1.0f) << f->gameObject()->name;
        }
    }
}

}  // namespace
