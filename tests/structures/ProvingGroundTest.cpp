#include <gtest/gtest.h>

#include "frontend/CameraFacer.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "structures/DebugCamera.h"
#include "structures/DestructionManager.h"
#include "support/EngineFixture.h"

namespace {

class ProvingGroundTest : public EngineTest {
protected:
    void SetUp() override {
        DestructionManager::DestructionThreadBusy = false;
        ASSERT_TRUE(engine().Scenes().LoadBuildList());
        int index = engine().Scenes().IndexFromName("ProvingGround");
        ASSERT_GE(index, 0);
        ASSERT_TRUE(engine().Scenes().LoadSceneNow(index));
        env.Frame(0.02f);
    }
    void Settle() {
        for (int i = 0; i < 200 && (i == 0 || DestructionManager::DestructionThreadBusy); ++i) env.Frame(0.02f);
    }
};

TEST_F(ProvingGroundTest, EveryStructureIsRegisteredAndAuthoredPlatesAreStripped) {
    int roots = 0;
    for (SceneObject* o : engine().FindGameObjectsWithTag("QuadTreeParent")) {
        ++roots;
        EXPECT_NE(DestructionManager::FindStructure(o), nullptr) << o->name;
    }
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
    cam->SetActive(true);
    // Aim straight at the middle of the wood wall.
    SceneObject* wall = engine().Find("Wood Wall");
    ASSERT_NE(wall, nullptr);
    Vector3 target = wall->transform()->position() + Vector3(0, 1.5f, 0);
    cam->transform()->SetPosition(target + Vector3(0, 0, -5));
    cam->transform()->SetRotation(Quaternion::identity);
    RaycastHit before;
    ASSERT_TRUE(Physics::Raycast(cam->transform()->position(), Vector3::forward, before));
    EXPECT_EQ(before.collider->gameObject(), wall);

    debug->Shoot();
    Settle();
    RaycastHit after;
    bool hit = Physics::Raycast(cam->transform()->position(), Vector3::forward, after);
    EXPECT_TRUE(!hit || after.collider->gameObject() != wall) << "the view now passes through the wall";
}

TEST_F(ProvingGroundTest, ABreakableCrateBreaksIntoBoards) {
    SceneObject* crate = engine().Find("Breakable Crate 1");
    ASSERT_NE(crate, nullptr);
    Ref<SceneObject> ref = crate;
    RaycastHit hit;
    hit.point = crate->transform()->position();
    DestructionManager::instance->DoDamage(hit, 0.1f, 0.3f, nullptr, false, false);
    EXPECT_FALSE(ref);
    SceneObject* broken = engine().Find("BrokenCrate");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->transform()->childCount(), 6);
}

}  // namespace

namespace {

TEST_F(ProvingGroundTest, TheTargetsTurnToFaceThePlayer) {
    Camera* camera = Camera::main();
    ASSERT_NE(camera, nullptr);
    const auto facers = engine().FindObjectsOfType<CameraFacer>();
    ASSERT_FALSE(facers.empty()) << "the range's targets face the camera";
    for (const Vector3& at : {Vector3(-8, 1.7f, -6), Vector3(14, 1.7f, 9)}) {
        camera->transform()->SetPosition(at);
        env.Frame(0.02f);
        for (CameraFacer* f : facers) {
            const Vector3 toCamera = camera->transform()->position() - f->transform()->position();
            EXPECT_LT(Vector3::Angle(f->transform()->forward(), toCamera), 1.0f) << f->gameObject()->name;
        }
    }
}

}  // namespace
