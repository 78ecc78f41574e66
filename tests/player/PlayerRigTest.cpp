/*
 * Loads the shipped first-person rig and checks that its inventory, HUD, movement, camera and
 * weapons find each other through their static instances. The fixture resets the shared state,
 * creates the rig and runs one frame before a test body starts. Tests then feed in touches, a
 * named UI call or the shoot button, let simulated frames carry the input through, and read the
 * outcome from the components. Settings, recoil and game mode are static, so they are set before
 * the rig exists.
 */
#include <algorithm>
#include <string>

#include "frontend/SettingsManager.h"
#include "modes/GamemodeManager.h"
#include "multiplayer/Networking.h"
#include "platform/content/Resources.h"
#include "platform/input/InputService.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiCall.h"
#include "player/PlayerCameraControl.h"
#include "player/PlayerController.h"
#include "player/PlayerInventory.h"
#include "player/TouchLook.h"
#include "player/UiButtons.h"
#include "player/WeaponController.h"
#include "player/WeaponData.h"
#include "support/EngineFixture.h"

namespace {

// The maps' first-person rig as content ships it: the pieces of this folder must find each other there.
class PlayerRigTest : public EngineTest {
protected:
    Preferences prefs;
    SceneObject* rig = nullptr;

    // Preferences are installed before ResetState here and removed after it in TearDown, so both
    // resets run while this test's own object is current.
    void SetUp() override {
        Preferences::SetCurrent(&prefs);
        SettingsManager::ResetState();
        // Recoil is static, so a kick left by an earlier test would otherwise carry over into this
        // one.
        PlayerCameraControl::Recoil = Vector2::zero;
        Networking::RunningSingleplayer = true;
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Demolition;
        auto tpl = Resources::Load("Player/FirstPersonRig");
        ASSERT_TRUE(tpl);
        rig = Instantiate(*tpl, Vector3(0, 50, 0), Quaternion::identity);
        ASSERT_TRUE(rig);
        env.Frame(1.0f / 60);
    }
    void TearDown() override {
        SettingsManager::ResetState();
        Preferences::SetCurrent(nullptr);
    }
    InputService& Input() { return *engine().GetService<InputService>(); }
};

TEST_F(PlayerRigTest, InventoryAndHudAreWiredAtStart) {
    PlayerInventory* inventory = PlayerInventory::instance.get();
    UiButtons* hud = UiButtons::instance.get();
    ASSERT_TRUE(inventory && hud && PlayerController::instance && WeaponController::instance);
    ASSERT_FALSE(inventory->items.empty());
    ASSERT_TRUE(inventory->WeaponInHands);
    // Addresses are compared, not contents: the held weapon is the element inside items, so a
    // change made through one is seen through the other.
    EXPECT_EQ(inventory->WeaponInHands, &inventory->items[0]);
    EXPECT_EQ(inventory->WeaponsUi.get(), hud->weaponsUi.get());
    EXPECT_EQ(inventory->AmmoText.get(), hud->ammotext.get());
    EXPECT_FALSE(hud->ammotext->text.empty());
    EXPECT_EQ(hud->weaponsUi->childCount(), static_cast<int>(inventory->items.size()));
    EXPECT_EQ(hud->weaponsUi->GetChild(0)->gameObject()->name, inventory->GetWeaponInHands());

    UiCall{hud->gameObject(), "UiButtons", "SelectNextWeapon", ""}.Invoke();
    // Selection starts at index 0; one step leads to 1, or stays at 0 when the rig carries a
    // single weapon.
    EXPECT_EQ(inventory->selctedWeaponid, inventory->items.size() > 1 ? 1 : 0);
    env.RunFor(4);
    EXPECT_EQ(hud->weaponsUi->childCount(), 1) << "only the held weapon stays on the strip";
}

TEST_F(PlayerRigTest, StickWalksAndLookFieldTurns) {
    PlayerController* player = PlayerController::instance.get();
    ASSERT_TRUE(player && player->rb && player->Camera);
    auto* look = player->Camera->gameObject()->GetComponent<PlayerCameraControl>();
    ASSERT_TRUE(look);
    ASSERT_TRUE(UiButtons::instance && UiButtons::instance->Joystick);
    const Rect area = UiButtons::instance->Joystick->GetComponent<RectTransform>()->screenRect();
    Input().QueueTouch(1, TouchPhase::Began, area.center());
    env.Frame(1.0f / 60);
    Input().QueueTouch(1, TouchPhase::Moved, area.center() + Vector2(0, area.height));  // beyond the rim: full tilt
    env.Frame(1.0f / 60);
    Vector3 v = player->rb->velocity();
    // Vertical speed is left out so that falling does not count as walking.
    EXPECT_NEAR(Vector3(v.x, 0, v.z).magnitude(), player->WalkingSpeed, 0.05f);

    const float before = look->x;
    // A second finger turns the view while the first still holds the stick; the ids 1 and 2 keep
    // the two gestures apart.
    Input().QueueTouch(2, TouchPhase::Began, {1500, 500});
    env.Frame(1.0f / 60);
    Input().QueueTouch(2, TouchPhase::Moved, {1500, 600});
    env.Frame(1.0f / 60);
    // The finger travels 100 along y, so with a multiplier of 1 the angle must drop by 100 * 0.5 =
    // 50.
    EXPECT_NEAR(look->x, before - 100 * 0.5f * SettingsManager::SensetivityMultip, 1e-3f);
}

// The debug readouts are text over the HUD: they must leave every button readable and pressable.
TEST_F(PlayerRigTest, TheReadoutsOverlapNoButton) {
    UiButtons* hud = UiButtons::instance.get();
    ASSERT_TRUE(hud && hud->fpsCounter && hud->memDisplay);
    std::vector<Button*> buttons = hud->gameObject()->GetComponentsInChildren<Button>(true);
    ASSERT_FALSE(buttons.empty());
    for (Text* readout : {hud->fpsCounter.get(), hud->memDisplay.get()}) {
        const Rect r = readout->GetComponent<RectTransform>()->screenRect();
        for (Button* b : buttons) {
            auto* rt = b->GetComponent<RectTransform>();
            ASSERT_TRUE(rt);
            EXPECT_FALSE(r.Overlaps(rt->screenRect())) << readout->gameObject()->name << " over " << b->gameObject()->name;
        }
    }
}

// Recoil lifts the view at every shot and must wear off fast enough that a held trigger stays near the target and
// the view settles back where the player aimed.
TEST_F(PlayerRigTest, RecoilOfAHeldTriggerStaysNearTheAimAndWearsOff) {
    PlayerInventory* inventory = PlayerInventory::instance.get();
    WeaponController* weapons = WeaponController::instance.get();
    ASSERT_TRUE(inventory && weapons);
    int ranged = 0;
    for (size_t i = 0; i < inventory->items.size(); ++i) {
        const WeaponData* data = inventory->items[i].WeaponData;
        // Leaves guns whose own shot kicks the view upwards: entries without data, melee weapons,
        // projectile launchers and weapons with their own damage logic are skipped.
        if (!data || data->melee || data->Recoil.x <= 0 || data->customDamageLogic || data->Projectile) continue;
        SCOPED_TRACE(data->name);
        ++ranged;
        inventory->SelectWeapon(static_cast<int>(i), false);
        inventory->items[i].Ammo = data->MaxAmmo;
        env.RunFor(1.0f, 1.0f / 60);
        // The second before this lets the weapon change finish; clearing the kick here makes the
        // peak belong to this burst alone.
        PlayerCameraControl::Recoil = Vector2::zero;
        float peak = 0;
        weapons->OnShootButtonDown();
        // 150 frames of 1/60 s hold the trigger for 2.5 s, and the peak is sampled after each one.
        for (int f = 0; f < 150; ++f) {
            env.Frame(1.0f / 60);
            peak = std::max(peak, PlayerCameraControl::Recoil.x);
        }
        weapons->OnShootButtonUp();
        EXPECT_GT(peak, 0) << "the weapon fired";
        // The bound scales with the gun: a kick of 2 allows a peak below 3 * 2 + 0.5 = 6.5. The
        // constant keeps the limit workable for guns with a tiny kick.
        EXPECT_LT(peak, 3 * data->Recoil.x + 0.5f) << "the kicks of a burst piled up";
        env.RunFor(1.0f, 1.0f / 60);
        EXPECT_LT(PlayerCameraControl::Recoil.magnitude(), 0.05f * peak + 0.01f) << "a second after the burst";
    }
    // Without this count the test would pass without firing a shot if the filter skipped all
    // weapons.
    EXPECT_GT(ranged, 0) << "the rig has guns with recoil";
}

}  // namespace
