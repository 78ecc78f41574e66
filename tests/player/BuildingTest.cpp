/*
 * Checks the building hammer: when the ghost block is shown, what pose a built block gets, and
 * that the block can be broken afterwards. SetUp arms the rig and creates the Building; a test
 * then adds a floor, turns the camera with Look and reads the ghost or calls Build. The order
 * matters, since the ghost is brought up to date by the frame inside Look, which must find the
 * floor already known to physics. Built blocks are found by their object name.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "WeaponTestRig.h"
#include "platform/render/Renderer.h"
#include "player/Building.h"
#include "structures/DynamicStructure.h"

namespace {

// The rig holding the building hammer and a pistol, the map's block resources, and a floor below the camera.
class BuildingTest : public WeaponRigTest {
protected:
    Building* building = nullptr;

    void SetUp() override {
        WeaponRigTest::SetUp();
        MakeRig({Melee("BuildingHammer", 6), Ranged("Pistol", 2, 12)}, 10, 0);
        building = CreateObject("Building")->AddComponent<Building>();
        // Two separate objects, because the test compares shared pointers, and those are equal
        // only when they point to the same material.
        building->BuildAllow = std::make_shared<Material>();
        building->BuildBlock = std::make_shared<Material>();
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // the ghost without checking it for null.
        ASSERT_TRUE(building->BuildGhost) << "the ghost comes from the generated resource PlayerBuildGhost";
    }

    SceneObject* Ghost() const { return building->BuildGhost.get(); }
    // Looks at the ghost's first child alone, so the ghost must have one. A child without a
    // Renderer gives null, which matches neither of the two materials.
    std::shared_ptr<Material> GhostMaterial() const {
        Renderer* r = Ghost()->transform()->GetChild(0)->gameObject()->GetComponent<Renderer>();
        return r ? r->sharedMaterial() : nullptr;
    }
    std::vector<SceneObject*> Blocks() {
        std::vector<SceneObject*> out;
        for (SceneObject* o : engine().AllObjects(false))
            if (o->name == "PlayerBuild") out.push_back(o);
        return out;
    }
    // The camera at the origin looking down at `pitch` degrees (positive looks down), turned to `yaw`.
    void Look(float pitch, float yaw) {
        // The rotation has no effect on the ghost until a frame has run, so the turn and the frame
        // belong together.
        cameraObject->transform()->SetRotation(Quaternion::Euler(pitch, yaw, 0));
        env.Frame(0.02f);
    }
    // `y` is the height of the top surface: the box is 1 thick, so its centre goes half a metre
    // lower. The sync lets a ray hit the new collider straight away.
    void MakeFloor(float y) {
        SceneObject* floor = CreateObject("Floor");
        floor->transform()->SetPosition({0, y - 0.5f, 0});
        floor->AddComponent<BoxCollider>()->size = {100, 1, 100};
        Physics::SyncTransforms();
    }
};

struct GhostCase {
    const char* name;
    float floorY, pitch;
    const char* weapon;
    bool shown;
};
// Lets the trace print the case's name; without it the framework would dump the bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const GhostCase& c) { return os << c.name; }

TEST_F(BuildingTest, TheGhostStandsWhereTheHammerLooksWithinFiveMetres) {
    // Looking 45 degrees down at a floor h metres below: the hit is h * sqrt(2) away.
    const GhostCase cases[] = {
        {"floor 3 m away", -2.12f, 45, "BuildingHammer", true},
        {"floor 4.9 m away", -3.46f, 45, "BuildingHammer", true},
        {"floor 5.7 m away", -4.0f, 45, "BuildingHammer", false},
        {"the sky", -2.12f, -60, "BuildingHammer", false},
        {"another weapon", -2.12f, 45, "Pistol", false},
    };
    // The reach is 5 m along the view: 3.46 * 1.414 is 4.89, still within it, while 4 * 1.414 is
    // 5.66 and out of it. The last case repeats the first with the pistol, so the weapon alone
    // hides the ghost.
    for (const GhostCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        SceneObject* floor = CreateObject("Floor");
        floor->transform()->SetPosition({0, c.floorY - 0.5f, 0});
        floor->AddComponent<BoxCollider>()->size = {100, 1, 100};
        Physics::SyncTransforms();
        // The weapon is switched before Look, whose frame then sees both the weapon and the view
        // of this case.
        Hold(c.weapon);
        Look(c.pitch, 30);
        EXPECT_EQ(Ghost()->activeSelf(), c.shown);
        EXPECT_EQ(building->CanBuild(), c.shown);
        EXPECT_EQ(GhostMaterial(), c.shown ? building->BuildAllow : building->BuildBlock);
        if (c.shown) {
            Vector3 p = Ghost()->transform()->position();
            EXPECT_NEAR(p.y, c.floorY, 1e-3f);
            EXPECT_NEAR(Ghost()->transform()->eulerAngles().y, 30, 1e-2f) << "turned to the player's heading";
            EXPECT_NEAR(Ghost()->transform()->eulerAngles().x, 0, 1e-2f) << "but not tilted with the view";
        }
        // The old floor has to be gone before the next case, or the ray could stop at it instead
        // of at the new one.
        engine().Destroy(floor);
        env.Frame(0.02f);
    }
}

TEST_F(BuildingTest, ZeroPosesStandForTheGhostsAndOthersAreKept) {
    MakeFloor(-2);
    Look(45, 90);
    ASSERT_TRUE(building->canbuild);
    // No frame runs inside the loop below, so the ghost keeps this pose for all cases.
    const Vector3 ghostPos = Ghost()->transform()->position();
    struct Case {
        const char* name;
        Vector3 pos, rot;
        Vector3 wantPos;
        float wantYaw;
    };
    const Case cases[] = {
        {"both zero", Vector3::zero, Vector3::zero, ghostPos, 90},
        {"below the tolerance", {0, 0.000001f, 0}, {0.000001f, 0, 0}, ghostPos, 90},
        {"a given pose", {4, 0, 7}, {0, 45, 0}, {4, 0, 7}, 45},
        {"a given place, the ghost's angles", {4, 0, 9}, Vector3::zero, {4, 0, 9}, 90},
    };
    // Place and angles are judged separately, as the last case shows: it keeps (4, 0, 9) but takes
    // the ghost's heading of 90. Since a zero vector, or one a millionth away from it, means "use
    // the ghost's", a block cannot be requested at the exact world origin.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = Blocks().size();
        building->Build(c.pos, c.rot);
        std::vector<SceneObject*> blocks = Blocks();
        ASSERT_EQ(blocks.size(), before + 1) << "one block";
        SceneObject* b = blocks.back();
        EXPECT_NEAR(Vector3::Distance(b->transform()->position(), c.wantPos), 0, 1e-3f);
        EXPECT_NEAR(b->transform()->eulerAngles().y, c.wantYaw, 1e-2f);
    }
}

TEST_F(BuildingTest, ABlockIsARegisteredStructureThatAHitBreaks) {
    MakeFloor(-2);
    Look(45, 0);
    building->Build(Vector3::zero, Vector3::zero);
    ASSERT_EQ(Blocks().size(), 1u);
    SceneObject* block = Blocks()[0];
    env.Frame(0.02f);
    EXPECT_NE(DestructionManager::FindStructure(block), nullptr) << "registered as a structure";
    EXPECT_NE(block->GetComponent<DynamicStructure>(), nullptr);
    const int plates = PlateCount(block);
    ASSERT_GT(plates, 0);
    // A hit on the block's side face, with voxels smaller than its plates: it splits and loses pieces.
    Vector3 side = block->transform()->position() + Vector3(0, 0.5f, 0) - block->transform()->forward() * 0.5f;
    DestructionManager::instance->DoDamage(HitAt(side), 0.125f, 0.2f, nullptr, false, false);
    RunIteration();
    EXPECT_GT(PlateCount(block), plates) << "split into smaller pieces";
    // More plates alone would also result from a split that removes nothing, so the test looks for
    // a gap too: no plate centre may lie within 0.1 m of the hit.
    bool hole = true;
    for (Transform* t : block->transform()->Children())
        if (Vector3::Distance(t->position(), side) < 0.1f) hole = false;
    EXPECT_TRUE(hole) << "nothing is left at the hit";
}

}  // namespace
