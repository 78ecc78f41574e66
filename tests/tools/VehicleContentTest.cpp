/*
 * Runs once per map name: loads the map in single-player mode, lets the physics settle, then
 * inspects every Vehicle in the scene for what a player needs to find, enter and drive it. ASSERT
 * checks stop the test before a bad value is used further on, while EXPECT checks record a failure
 * and let the rest of the car be examined.
 */
#include <gtest/gtest.h>

#include <string>

#include "multiplayer/Networking.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/NetworkObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Camera.h"
#include "player/Vehicle.h"
#include "structures/DestructionManager.h"
#include "support/EngineFixture.h"

namespace {

class VehicleContentTest : public EngineTest, public ::testing::WithParamInterface<const char*> {};

// Each map holds a car a player can get into and drive, standing on its wheels after it settles, with a wooden
// wall within a short drive.
TEST_P(VehicleContentTest, TheMapHasADrivableCarOnItsWheels) {
    Networking::RunningSingleplayer = true;
    // Both flags are static and outlive a test, so they are set before the map loads.
    DestructionManager::DestructionThreadBusy = false;
    ASSERT_TRUE(engine().Scenes().LoadBuildList());
    int index = engine().Scenes().IndexFromName(GetParam());
    ASSERT_GE(index, 0);
    ASSERT_TRUE(engine().Scenes().LoadSceneNow(index));
    // The grounded wheels and low speed checked below need this time for the car to come to rest.
    env.RunFor(1.5f);
    auto cars = engine().FindObjectsOfType<Vehicle>();
    ASSERT_FALSE(cars.empty()) << "no car in " << GetParam();
    for (Vehicle* v : cars) {
        SCOPED_TRACE(v->gameObject()->name);
        EXPECT_TRUE(v->CompareTag("Vehicle") || v->gameObject()->GetComponentInChildren<Collider>()->CompareTag("Vehicle"))
            << "the interaction ray finds it by its tag";
        ASSERT_TRUE(v->Camera && v->CameraOrbitCenter && v->ExitPos) << "camera, pivot and exit point";
        EXPECT_FALSE(v->Camera->gameObject()->activeSelf()) << "its camera waits for a driver";
        EXPECT_TRUE(v->Camera->CompareTag("MainCamera")) << "the driver's view is the main camera";
        ASSERT_EQ(v->wheels.size(), 4u);
        int driven = 0;
        for (const VehicleWheel& w : v->wheels) {
            ASSERT_TRUE(w.collider);
            EXPECT_TRUE(w.collider->isGrounded()) << "resting on all four wheels";
            EXPECT_GT(w.collider->transform()->childCount(), 0) << "each wheel has its model";
            driven += w.DriveWheel;
        }
        EXPECT_EQ(driven, 2);
        ASSERT_NE(v->rb.get(), nullptr);
        EXPECT_LT(v->rb->velocity().magnitude(), 0.2f) << "settled";
        EXPECT_NE(v->GetComponent<AudioSource>(), nullptr) << "its engine sound";
        auto* no = v->GetComponent<NetworkObject>();
        ASSERT_NE(no, nullptr) << "shared with the other players";
        EXPECT_TRUE(no->DontDestroyWithOwner) << "a driver leaving the game leaves the car";

        bool woodNear = false;
        // The structure pointer is tested first because the distance dereferences it. Distance
        // runs between origins, so a long wall whose origin is 21 m away does not count even if
        // its near end is closer.
        for (auto& [token, data] : DestructionManager::structures())
            if (data.structure && data.Flamable() &&
                Vector3::Distance(data.structure->transform()->position(), v->transform()->position()) < 20)
                woodNear = true;
        EXPECT_TRUE(woodNear) << "a wooden structure within 20 m to drive through";
    }
}

// The map name ends the test's name, so a new entry must not contain spaces.
INSTANTIATE_TEST_SUITE_P(Maps, VehicleContentTest, ::testing::Values("Town", "ProvingGround"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
