// Every weapon of the rig must leave a mark a player can see on every material of the shipped maps: the map is
// drawn before and after one hit of the weapon, and the picture around the hit must change.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/GlTestEngine.h"
#include "player/WeaponController.h"
#include "player/WeaponData.h"
#include "structures/DestructionManager.h"

namespace {

struct Weapon {
    std::string name;
    float voxel, radius;
};

// The records of the map's rig that damage structures directly.
std::vector<Weapon> RigWeapons() {
    std::vector<Weapon> out;
    if (WeaponController* wc = WeaponController::instance.get())
        for (const auto& w : wc->weapons)
            if (w && !w->customDamageLogic && !w->Projectile && w->name != "BuildingHammer")
                out.push_back({w->name, w->DestructionVoxelSize, w->DestructionRadius});
    return out;
}

struct MapCase {
    std::string map;
};
std::ostream& operator<<(std::ostream& os, const MapCase& c) { return os << c.map; }

class WeaponMarksTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(WeaponMarksTest, EveryWeaponMarksEveryMaterial) {
    GlTestEngine gl;
    if (!gl.ok) GTEST_SKIP() << "no OpenGL off-screen: " << gl.error;
    Engine& engine = *gl.engine;
    DestructionManager::DestructionThreadBusy = false;
    ASSERT_TRUE(engine.Scenes().LoadBuildList());
    const int index = engine.Scenes().IndexFromName(GetParam().map);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(engine.Scenes().LoadSceneNow(index));
    gl.Frame();
    const std::vector<Weapon> weapons = RigWeapons();
    ASSERT_FALSE(weapons.empty());

    // One eye that wins over the rig's camera.
    SceneObject* eye = CreateObject("Eye");
    eye->tag = "MainCamera";
    auto* camera = eye->AddComponent<Camera>();
    camera->depth = 100;
    camera->fieldOfView = 70;
    camera->nearClipPlane = 0.02f;

    // For each material, the large upright plates at eye height that can be seen from 2.5 m straight ahead.
    std::map<std::string, std::vector<std::pair<Vector3, Vector3>>> spots;  // material -> (plate centre, normal)
    for (SceneObject* root : engine.FindGameObjectsWithTag("QuadTreeParent")) {
        structureData* sd = DestructionManager::FindStructure(root);
        if (!sd || !sd->mat) continue;
        for (Transform* plate : root->transform()->Children()) {
            if (DestructionManager::GetVoxelSize(plate->lossyScale()) < 0.39f) continue;
            Vector3 normal = plate->right();
            if (std::fabs(normal.y) > 0.1f) continue;  // walls only
            // Where a player on the ground floor aims: not under the eaves, where a hole shows only the roof space.
            const float height = plate->position().y - root->transform()->position().y;
            if (height < 0.8f || height > 2.4f) continue;
            for (float side : {-1.0f, 1.0f}) {
                Vector3 from = plate->position() + normal * (2.5f * side);
                RaycastHit hit;
                if (!Physics::Raycast(from, -normal * side, hit, 3) || hit.collider->gameObject() != root) continue;
                if (std::fabs(hit.distance - (2.5f - plate->lossyScale().x / 2)) > 0.02f) continue;
                spots[sd->mat->name].push_back({from, -normal * side});
            }
        }
    }
    ASSERT_FALSE(spots.empty());
    for (auto& [material, list] : spots) {
        for (size_t k = 0; k < weapons.size(); ++k) {
            const Weapon& w = weapons[k];
            SCOPED_TRACE(material + " / " + w.name);
            // A fresh spot for every weapon: the next one whose wall is still whole, looked at a little from the
            // side as a player does (straight on, a small hole through a thin wall shows only the inside of the
            // wall across the room, of the same material in the same light), with nothing in between.
            RaycastHit hit;
            Vector3 view;
            bool found = false;
            for (size_t tries = 0; tries < list.size() && !found; ++tries) {
                const auto& spot = list[(k * 7 + tries) % list.size()];
                if (!Physics::Raycast(spot.first, spot.second, hit, 3) || std::fabs(hit.distance - 2.4f) > 0.11f) continue;
                const Vector3 side = Vector3::Cross(Vector3::up, spot.second).normalized();
                for (float s : {1.0f, -1.0f}) {
                    view = hit.point - spot.second * 2.3f + side * s;
                    RaycastHit seen;
                    if (Physics::Raycast(view, (hit.point - view).normalized(), seen, 4) &&
                        (seen.point - hit.point).magnitude() < 0.02f) {
                        found = true;
                        break;
                    }
                }
            }
            ASSERT_TRUE(found) << "no whole wall left in sight";
            eye->transform()->SetPositionAndRotation(view, Quaternion::LookRotation(hit.point - view));
            gl.Frame();
            std::vector<uint8_t> before = gl.pixels;
            DestructionManager::instance->DoDamage(hit, w.voxel, w.radius, nullptr, false, false);
            for (int i = 0; i < 200 && (i == 0 || DestructionManager::DestructionThreadBusy); ++i) gl.Frame();
            ASSERT_FALSE(DestructionManager::DestructionThreadBusy);
            gl.Frame();
            // At 2.5 m a metre is about 170 px of a 720 px picture: a mark 12 cm across changes 400 px.
            const int changed = ChangedAroundCentre(before, gl.pixels, gl.w, gl.h, gl.h / 8, 24);
            EXPECT_GT(changed, 400) << "no visible mark";
            std::printf("mark %s %s %s: %d px\n", GetParam().map.c_str(), material.c_str(), w.name.c_str(), changed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, WeaponMarksTest, ::testing::Values(MapCase{"ProvingGround"}, MapCase{"Town"}),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return i.param.map; });

}  // namespace
