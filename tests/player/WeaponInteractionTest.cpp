/*
 * Runs two tables of cases on the shared weapon rig, whose camera looks along +z from the origin.
 * The first puts a tagged box, or nothing, ahead of the camera and checks which HUD button is
 * active after two frames and whether a press puts the player in the vehicle. The second presses a
 * key in front of a wall and checks that the marker moves there in development and stays put
 * otherwise.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "WeaponTestRig.h"
#include "platform/input/Input.h"
#include "platform/input/InputService.h"
#include "player/PlayerController.h"
#include "player/UiButtons.h"
#include "player/Vehicle.h"

namespace {

struct InteractionCase {
    std::string tag;   // of the box in view; empty: nothing in view
    float distance;    // metres to the box's face
    bool press;        // the interaction button goes down on the frame
    bool resupply, interact, entered;
};
// GoogleTest finds this by argument type and prints the case with it, for example "Vehicle at 2 m,
// pressed".
void PrintTo(const InteractionCase& c, std::ostream* os) {
    *os << (c.tag.empty() ? "nothing" : c.tag) << " at " << c.distance << " m" << (c.press ? ", pressed" : "");
}

class WeaponInteractionTest : public WeaponRigTest, public ::testing::WithParamInterface<InteractionCase> {};

TEST_P(WeaponInteractionTest, TheViewRayOffersTheButtonOfWhatIsAhead) {
    const InteractionCase& c = GetParam();
    MakeRig({Ranged("Pistol", 2, 12)}, 12, 0);
    SceneObject* hudObject = CreateObject("Hud");
    SceneObject* interactButton = CreateObject("InteractButton", hudObject->transform());
    SceneObject* resupplyButton = CreateObject("ResupplyButton", hudObject->transform());
    auto* hud = hudObject->AddComponent<UiButtons>();
    hud->InteractButton = interactButton;
    hud->ResupplyButton = resupplyButton;
    auto* player = CreateObject("Player")->AddComponent<PlayerController>();
    Vehicle* vehicle = nullptr;
    if (!c.tag.empty()) {
        SceneObject* box = CreateObject("Box");
        box->tag = c.tag;
        // The 0.5 is half the depth of the default box, so a distance of 2 puts the centre at z
        // 2.5 and the near face at 2.
        box->transform()->SetPosition({0, 0, c.distance + 0.5f});
        box->AddComponent<BoxCollider>();
        if (c.tag == "Vehicle") vehicle = box->AddComponent<Vehicle>();
        Physics::SyncTransforms();
    }
    env.Frame(0.02f);
    if (c.press) hud->OnInteract();
    env.Frame(0.02f);
    EXPECT_EQ(resupplyButton->activeSelf(), c.resupply);
    // With no vehicle in the case both pointers can be null and compare equal; the second operand
    // keeps that from counting as an entry.
    EXPECT_EQ(player->vehicleIn == vehicle && vehicle, c.entered);
    if (!c.entered) {
        EXPECT_EQ(interactButton->activeSelf(), c.interact);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WeaponInteractionTest,
    ::testing::Values(InteractionCase{"Vehicle", 2, false, false, true, false},
                      InteractionCase{"Vehicle", 2, true, false, true, true},       // pressing enters on that frame
                      InteractionCase{"Vehicle", 3.5f, true, false, false, false},  // beyond reach
                      InteractionCase{"SupplyCrate", 2, false, true, false, false},
                      InteractionCase{"SupplyCrate", 2, true, true, false, false},
                      InteractionCase{"", 0, true, false, false, false}));

struct MarkerCase {
    bool development;
    bool marked;  // the marker moved to the wall ahead
};
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << (c.development ? "development" : "player build"); }

class WeaponMarkerTest : public WeaponRigTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(WeaponMarkerTest, KeyEMovesTheTestMarkerOnlyInTheDevelopmentEnvironment) {
    // Set before MakeRig, which already runs a frame.
    engine().SetDevelopment(GetParam().development);
    MakeRig({Ranged("Pistol", 2, 12)}, 12, 0);
    MakeTarget({0, 0, 4}, {4, 4, 0.2f});
    weapons->TestAiPoint = CreateObject("Marker")->transform();
    Input::Service()->QueueKey(KeyCode::E, true);
    env.Frame(0.02f);
    Input::Service()->QueueKey(KeyCode::E, false);
    env.Frame(0.02f);
    // The wall is centred at z 4 and 0.2 thick, so its near face lies at 4 - 0.1 = 3.9. An unmoved
    // marker is still at the origin, where it was created.
    const Vector3 expected = GetParam().marked ? Vector3(0, 0, 3.9f) : Vector3::zero;
    EXPECT_NEAR((weapons->TestAiPoint->position() - expected).magnitude(), 0, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Table, WeaponMarkerTest, ::testing::Values(MarkerCase{true, true}, MarkerCase{false, false}));

}  // namespace
