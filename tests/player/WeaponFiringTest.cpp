/*
 * Fires weapons through the controller's trigger methods and checks what a shot costs and what it
 * hits. A test sets up its weapon, passes it to MakeRig, places targets, lets the hands settle and
 * then presses or holds the trigger. The outcome is read from the count of onShot events, the
 * ammunition left, the recoil and the damage logs of the targets. Structure damage is finished
 * separately and needs RunIteration before plates are counted.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <set>
#include <utility>

#include "WeaponTestRig.h"
#include "platform/content/SceneLoader.h"
#include "platform/physics/BoxCollider.h"
#include "player/Building.h"

namespace {

class WeaponFiringTest : public WeaponRigTest {};

TEST_F(WeaponFiringTest, TheLastRoundFiresOnceAndAnEmptyMagazineNeverStartsAShot) {
    auto pistol = Ranged("Pistol", 2, 30);
    MakeRig({pistol}, 1, 10);
    auto target = MakeTarget({0, 0, 5}, {2, 2, 0.2f});
    SettleHands();
    // One second is ample for a further shot, so the single round is what limits the count to one.
    HoldTrigger(1.0f);
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(Held().Ammo, 0);
    EXPECT_FLOAT_EQ(PlayerCameraControl::Recoil.x, 1) << "one shot start, one kick";
    ASSERT_EQ(target->entries.size(), 1u);
    // The target is centred at z = 5 and 0.2 thick, which puts its near face at 4.9.
    EXPECT_NEAR(target->entries[0].point.z, 4.9f, 1e-3f) << "the camera ray hit the target's face";
    EXPECT_NE(target->entries[0].hitCollider, nullptr) << "a single shot passes the ray's own hit";
    EXPECT_FALSE(weapons->CanShoot());
}

TEST_F(WeaponFiringTest, ARangedShotAtAWallRemovesPlatesAroundTheHit) {
    auto rifle = Ranged("Rifle", 5, 30);
    rifle->DestructionVoxelSize = 0.25f;
    rifle->DestructionRadius = 0.3f;
    MakeRig({rifle}, 30, 0);
    SceneObject* wall = MakeWall("Wall", {0, 0, 4}, 1, 3, brick);
    wall->transform()->SetRotation(Quaternion::Euler(0, 90, 0));  // plates across the view, thickness along z
    manager->InitStructure(wall);
    // The wall was turned after its colliders were made and no frame runs before the raycast, so
    // the physics poses have to be updated by hand.
    Physics::SyncTransforms();
    ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, 10)) << "the wall must be hit by the view ray";
    const int before = PlateCount(wall);
    SettleHands();
    weapons->OnShootButtonDown();
    env.Frame(0.02f);
    weapons->OnShootButtonUp();
    EXPECT_EQ(shots, 1);
    RunIteration();
    // Splitting a plate raises the count and removing one lowers it, so the test asks for a change
    // and not for a direction.
    EXPECT_NE(PlateCount(wall), before) << "the plates near the hit were split or removed";
    EXPECT_FALSE(DestructionManager::DestructionThreadBusy);
}

// Pellet directions are whole degrees of pitch and yaw from -7 to 6 (roll does not move the forward axis):
// a board of small targets, one per whole-degree direction from -8 to 8, tells which directions were used.
TEST_F(WeaponFiringTest, PelletsDeviateByWholeDegreesFromMinusSevenToSixNeverSeven) {
    auto shotgun = Ranged("ShotGun", kShellWeaponId, 1000);
    // At least five shots of 60 pellets make 300. Spread over 14 values that is about 21 per pitch
    // and per yaw, so a missing value points to the range and not to chance.
    shotgun->shotgunPellets = 60;
    shotgun->DestructionRadius = 0.01f;  // small enough to touch one board target only
    MakeRig({shotgun}, 1000, 0);
    std::vector<std::pair<std::pair<int, int>, std::shared_ptr<DamageLog>>> board;
    const float distance = 5;
    // The board reaches past the expected range on both sides, so a pellet at -8, 7 or 8 degrees
    // is recorded and spoils the comparison.
    for (int pitch = -8; pitch <= 8; ++pitch)
        for (int yaw = -8; yaw <= 8; ++yaw) {
            Vector3 dir = Quaternion::Euler(static_cast<float>(pitch), static_cast<float>(yaw), 0) * Vector3::forward;
            // One degree at 5 m is about 0.087 m, and a target is 0.03 m wide. A pellet half a
            // degree off passes about 0.044 m from the nearest centres, slips through the gap and
            // marks the backstop.
            auto log = MakeTarget(dir * distance, {0.03f, 0.03f, 0.03f});
            board.push_back({{pitch, yaw}, log});
        }
    // Anything that misses the board lands here, within pellet reach.
    auto backstop = MakeTarget({0, 0, 6.5f}, {10, 10, 0.1f});
    SettleHands();
    HoldTrigger(3.0f);
    ASSERT_GE(shots, 5);
    std::set<int> pitches, yaws;
    // Pitch and yaw are collected separately: each value has to turn up somewhere, but not all 196
    // combinations.
    for (auto& [angles, log] : board)
        if (!log->entries.empty()) {
            pitches.insert(angles.first);
            yaws.insert(angles.second);
        }
    std::set<int> expected;
    for (int a = -7; a <= 6; ++a) expected.insert(a);
    EXPECT_EQ(pitches, expected);
    EXPECT_EQ(yaws, expected);
    EXPECT_TRUE(backstop->entries.empty()) << "every pellet flew along a whole-degree direction";
}

TEST_F(WeaponFiringTest, APelletShotThatHitsNothingStillSpendsTheRoundAndRaisesOnShot) {
    auto shotgun = Ranged("ShotGun", kShellWeaponId, 6);
    shotgun->shotgunPellets = 8;
    MakeRig({shotgun}, 6, 0);
    auto far = MakeTarget({0, 0, 7.5f}, {20, 20, 0.1f});  // just past pellet reach
    SettleHands();
    weapons->OnShootButtonDown();
    // Press, one frame, release: long enough to start one shot and too short for a second.
    env.Frame(0.02f);
    weapons->OnShootButtonUp();
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(Held().Ammo, 5);
    EXPECT_TRUE(far->entries.empty());
    EXPECT_FALSE(DestructionManager::DestructionThreadBusy);
}

struct MeleeCase {
    int hitPoints;
    bool scattered;  // damage comes from random points around the ray's hit rather than the hit itself
};
// GoogleTest calls this to describe the parameter, so a failure shows the hit points and not raw
// bytes.
void PrintTo(const MeleeCase& c, std::ostream* os) { *os << c.hitPoints << " hit points"; }

class MeleeHitPointsTest : public WeaponRigTest, public ::testing::WithParamInterface<MeleeCase> {};

TEST_P(MeleeHitPointsTest, ScattersOnlyAboveOneHitPointAndSpendsNothing) {
    auto hammer = Melee("SledgeHammer", 4);
    hammer->HitPointsCount = GetParam().hitPoints;
    hammer->DestructionRadius = 0.5f;
    MakeRig({hammer}, 0, 0);
    // The near face is at z = 1.4, the impact point the expectations below measure from.
    auto target = MakeTarget({0, 0, 1.5f}, {3, 3, 0.2f});
    SettleHands();
    weapons->OnShootButtonDown();
    env.Frame(0.02f);
    weapons->OnShootButtonUp();
    EXPECT_EQ(shots, 0) << "a melee swing hits at the impact frame, not at its start";
    env.RunFor(kMeleeHitLength, 0.02f);
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(Held().Ammo, 0) << "melee uses no ammunition";
    // Five scattered points still leave one entry: a swing damages the target once, whatever the
    // number of points.
    ASSERT_EQ(target->entries.size(), 1u);
    const DamageLog::Entry& e = target->entries[0];
    if (GetParam().scattered) {
        EXPECT_EQ(e.hitCollider, nullptr) << "scattered points carry only a point";
        EXPECT_GT((e.point - Vector3(0, 0, 1.4f)).magnitude(), 0);
        // Scattered points stay within DestructionRadius, 0.5 here, of the ray's hit.
        EXPECT_LE((e.point - Vector3(0, 0, 1.4f)).magnitude(), 0.5f + 1e-4f);
    } else {
        EXPECT_NE(e.hitCollider, nullptr);
        EXPECT_NEAR((e.point - Vector3(0, 0, 1.4f)).magnitude(), 0, 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(HitPoints, MeleeHitPointsTest,
                         ::testing::Values(MeleeCase{0, false}, MeleeCase{1, false}, MeleeCase{5, true}));

TEST_F(WeaponFiringTest, AMeleeClipWithoutItsImpactEventDoesNoDamage) {
    auto hammer = Melee("SledgeHammer", 4);
    // The last argument names the weapon whose clip is built without the impact event; with no
    // event the swing plays but never reaches the damage step.
    MakeRig({hammer}, 0, 0, {"SledgeHammer"});
    auto target = MakeTarget({0, 0, 1.5f}, {3, 3, 0.2f});
    SettleHands();
    HoldTrigger(1.0f);
    EXPECT_FLOAT_EQ(PlayerCameraControl::Recoil.x, 0) << "melee adds no recoil";
    EXPECT_EQ(shots, 0);
    EXPECT_TRUE(target->entries.empty());
}

// The swing repeats at the clip's rate while the damaging shots keep to the interval.
TEST_F(WeaponFiringTest, ACustomShootIntervalSpacesDamagingShotsButNotTheAnimation) {
    auto gun = Ranged("Minigun", 5, 1000);
    gun->CustomShootInterval = 0.5f;
    MakeRig({gun}, 1000, 0);
    std::vector<float> shotTimes;
    // The handler keeps a reference to a local list, so shots may be fired only while this test
    // body is running.
    weapons->onShot.Add([&] { shotTimes.push_back(Time::time); });
    SettleHands();
    HoldTrigger(3.0f);
    // Each shot start adds 1 to the recoil, so the rounded sum is the number of times the
    // animation started, with or without damage.
    const int starts = static_cast<int>(std::lround(PlayerCameraControl::Recoil.x));
    ASSERT_GE(shotTimes.size(), 4u);
    for (size_t i = 1; i < shotTimes.size(); ++i)
        EXPECT_GE(shotTimes[i] - shotTimes[i - 1], 0.5f - 1e-4f) << "shot " << i;
    EXPECT_GE(starts, 2 * static_cast<int>(shotTimes.size())) << "the animation and recoil repeat faster";
    // Ammunition follows the damaging shots; the extra swings cost nothing.
    EXPECT_EQ(Held().Ammo, 1000 - static_cast<int>(shotTimes.size()));
}

TEST_F(WeaponFiringTest, ACustomDamageWeaponOnlyRaisesOnShot) {
    auto flamer = Ranged("Flamethrower", 9, 100);
    // The controller still spends the round and raises onShot but leaves the damage to whoever
    // listens.
    flamer->customDamageLogic = true;
    MakeRig({flamer}, 100, 0);
    auto target = MakeTarget({0, 0, 3}, {2, 2, 0.2f});
    SettleHands();
    weapons->OnShootButtonDown();
    env.Frame(0.02f);
    weapons->OnShootButtonUp();
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(Held().Ammo, 99);
    EXPECT_TRUE(target->entries.empty());
}

TEST_F(WeaponFiringTest, TheBuildingHammerPlacesOneBlockPerPress) {
    auto hammer = Melee("BuildingHammer", 6);
    MakeRig({hammer}, 10, 0);
    SceneObject* wall = CreateObject("Wall");
    wall->transform()->SetPosition({0, 0, 3});
    wall->AddComponent<BoxCollider>()->size = {4, 4, 0.2f};
    Building* building = CreateObject("Building")->AddComponent<Building>();
    // Counts placed blocks by object name across the scene, so it also notices a block that was
    // placed without being paid for.
    auto blocks = [this] {
        int n = 0;
        for (SceneObject* o : engine().AllObjects(false)) n += o->name == "PlayerBuild" ? 1 : 0;
        return n;
    };
    SettleHands();
    ASSERT_TRUE(building->canbuild) << "the ghost stands on the wall 3 m ahead";
    HoldTrigger(1.5f);
    EXPECT_EQ(Held().Ammo, 9) << "one block for one long press";
    EXPECT_EQ(blocks(), 1);
    HoldTrigger(0.1f);
    EXPECT_EQ(Held().Ammo, 8) << "a new press places another";
    EXPECT_EQ(blocks(), 2);
    // A pitch of -90 degrees points the view straight up, away from the wall; the frame after it
    // lets the ghost update before the trigger is pulled.
    cameraObject->transform()->SetRotation(Quaternion::Euler(-90, 0, 0));
    env.Frame(0.02f);
    HoldTrigger(0.1f);
    EXPECT_FALSE(building->canbuild);
    EXPECT_EQ(Held().Ammo, 8) << "looking at the sky nothing is placed";
    EXPECT_EQ(blocks(), 2);
    cameraObject->transform()->SetRotation(Quaternion::identity);
    env.Frame(0.02f);
    inventory->InfiniteSupply = true;
    HoldTrigger(0.1f);
    EXPECT_EQ(Held().Ammo, 8) << "infinite supply places for free";
    EXPECT_EQ(blocks(), 3);
}

TEST_F(WeaponFiringTest, AProjectileIsCreatedAboveTheCameraFlyingAlongItsNegativeForward) {
    auto launcher = Ranged("Launcher", 7, 1);
    std::string error;
    // The template holds nothing but a name, which is enough to find the spawned object, and
    // nothing in it moves the object before it is measured.
    launcher->Projectile = SceneLoader::LoadTemplateFromJson({{"name", "TestRocket"}}, "Test/Rocket", error);
    ASSERT_TRUE(launcher->Projectile) << error;
    MakeRig({launcher}, 1, 0);
    cameraObject->transform()->SetPositionAndRotation({1, 2, 3}, Quaternion::Euler(0, 90, 0));
    SettleHands();
    weapons->OnShootButtonDown();
    env.Frame(0.02f);
    weapons->OnShootButtonUp();
    SceneObject* rocket = engine().Find("TestRocket");
    ASSERT_NE(rocket, nullptr);
    EXPECT_NEAR((rocket->transform()->position() - Vector3(1, 2.25f, 3)).magnitude(), 0, 1e-4f);
    // Yawed by 90 degrees the camera looks along +x, so the projectile's forward is -x. Its
    // position is the camera's, raised by 0.25: 2 becomes 2.25.
    EXPECT_NEAR((rocket->transform()->forward() - Vector3(-1, 0, 0)).magnitude(), 0, 1e-4f);
    EXPECT_EQ(Held().Ammo, 0);
}

TEST_F(WeaponFiringTest, GetCameraHitFallsBackToThePointAtTheEndOfTheRay) {
    MakeRig({Ranged("Pistol", 2, 1)}, 1, 0);
    MakeTarget({0, 0, 4}, {2, 2, 0.2f});
    RaycastHit near = weapons->GetCameraHit(10);
    EXPECT_NE(near.collider, nullptr);
    EXPECT_NEAR(near.point.z, 3.9f, 1e-3f);
    RaycastHit short_ = weapons->GetCameraHit(2);
    EXPECT_EQ(short_.collider, nullptr);
    // Distance stays 0 on a miss although the point lies 2 m out, so callers have to test the
    // collider, not the distance.
    EXPECT_EQ(short_.distance, 0);
    EXPECT_NEAR((short_.point - Vector3(0, 0, 2)).magnitude(), 0, 1e-5f);
}

// The controller may run before or without the rest of the rig (tests, menus, a map under construction).
TEST_F(WeaponFiringTest, MissingPartsOfTheRigAreToleratedEverywhere) {
    Destroy(cameraObject);
    Destroy(manager->gameObject());
    // The frame lets both destructions take effect before the new controller looks for its
    // surroundings.
    env.Frame(0.02f);
    auto* bare = CreateObject("Bare")->AddComponent<WeaponController>();
    // The first slot is deliberately null, so the calls below also meet a missing weapon.
    bare->weapons = {nullptr, Ranged("Pistol", 2, 5)};
    bare->OnShootButtonDown();
    env.Frames(3, 0.02f);
    bare->OnHit();
    bare->Reload();
    bare->OnReloaded();
    bare->UpdateViewmodel("Pistol");
    bare->PlayTimedReloadSound();
    bare->PlayShellSound();
    EXPECT_FALSE(bare->CanShoot());
    EXPECT_EQ(bare->GetCameraHit(5).collider, nullptr);
    EXPECT_EQ(bare->SpawnProjectile(nullptr, Vector3::zero, Vector3::forward), nullptr);
    // Removed before the full rig is made, so that only one controller answers the trigger.
    Destroy(bare->gameObject());
    // A full rig that shoots with no camera and no structure manager spends the round and does nothing else.
    MakeRig({Ranged("Pistol", 2, 5)}, 5, 0);
    SettleHands();
    HoldTrigger(0.1f);
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(Held().Ammo, 4);
}

}  // namespace
