// A hit on a figure of the shipped proving ground must show: with gore on, as it is by default, blood sprays from
// where it was hit, in a colour that stands out against the figure's clothes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frontend/SettingsManager.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/GlTestEngine.h"
#include "structures/DestructionManager.h"

namespace {

TEST(FigureHitTest, ARifleHitOnEachFigureOfTheProvingGroundSpraysVisibleBlood) {
    GlTestEngine gl;
    if (!gl.ok) GTEST_SKIP() << "no OpenGL off-screen: " << gl.error;
    Engine& engine = *gl.engine;
    DestructionManager::DestructionThreadBusy = false;
    ASSERT_TRUE(engine.Scenes().LoadBuildList());
    ASSERT_TRUE(engine.Scenes().LoadSceneNow(engine.Scenes().IndexFromName("ProvingGround")));
    gl.Frame();
    EXPECT_TRUE(SettingsManager::Gore) << "gore is on by default";
    SceneObject* eye = CreateObject("Eye");
    eye->tag = "MainCamera";
    auto* camera = eye->AddComponent<Camera>();
    camera->depth = 100;
    camera->fieldOfView = 70;
    for (const char* name : {"RagdollStatic", "Ragdoll"}) {
        SCOPED_TRACE(name);
        SceneObject* figure = engine.Find(name);
        ASSERT_NE(figure, nullptr);
        // The chest, seen as a player sees it: from the players' side of the map at eye height, 5 m away.
        Physics::SyncTransforms();
        Collider* chest = nullptr;
        for (Collider* c : figure->GetComponentsInChildren<Collider>(true))
            if (c->gameObject()->name == "Chest") chest = c;
        ASSERT_NE(chest, nullptr);
        const Vector3 target = chest->transform()->position();
        const Vector3 from(target.x, 1.6f, target.z - 5);
        eye->transform()->SetPositionAndRotation(from, Quaternion::LookRotation(target - from));
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(from, (target - from).normalized(), hit, 10));
        ASSERT_TRUE(hit.collider->transform()->IsChildOf(figure->transform())) << hit.collider->gameObject()->name;
        gl.Frame();
        std::vector<uint8_t> before = gl.pixels;
        DestructionManager::instance->DoDamage(hit, 0.05f, 0.1f, nullptr, false, false);
        for (int i = 0; i < 3; ++i) gl.Frame();
        const int changed = ChangedAroundCentre(before, gl.pixels, gl.w, gl.h, gl.h / 6, 60);
        EXPECT_GT(changed, 300) << "no blood to be seen";
        for (int i = 0; i < 90; ++i) gl.Frame();  // the spray is over
    }
}

}  // namespace
