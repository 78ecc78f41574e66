/*
 * Checks how the hands follow the player: which weapon model is shown and when the draw animation
 * plays, how far the hands lean while the view turns, and what animation events raised on the
 * hands do in the weapon controller. Each of the three has its own fixture and its own table of
 * cases. The model and event tests run on the weapon rig, while the lean test gets by with a touch
 * field, a look component and a sway component. The look sensitivity is a static setting, so the
 * fixture that changes it also puts it back.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>

#include "WeaponTestRig.h"
#include "frontend/SettingsManager.h"
#include "player/HandSway.h"
#include "player/TouchLook.h"
#include "platform/ui/TouchField.h"

namespace {

std::shared_ptr<AudioClip> LongClip(const std::string& name) {
    return AudioClip::Create(name, std::vector<float>(2000, 0.1f), 1, 1000);  // two seconds
}

// Degrees in [-180, 180).
float Signed(float degrees) { return std::fmod(degrees + 540.0f, 360.0f) - 180.0f; }

struct SwitchCase {
    std::string from, to;
    bool drawn;  // the draw animation plays
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.from << " to " << c.to << (c.drawn ? ", drawn" : ""); }

class ViewmodelTest : public WeaponRigTest, public ::testing::WithParamInterface<SwitchCase> {
protected:
    std::shared_ptr<WeaponData> Armed(const std::string& name, int id) {
        auto w = Ranged(name, id, 10);
        w->ViewModel = CreateObject(name + "Model");
        w->AdditionalObjects = {CreateObject(name + "Sight")};
        return w;
    }
};

TEST_P(ViewmodelTest, ShowsOnlyTheHeldModelAndDrawsOnlyANewWeaponNumber) {
    const SwitchCase& c = GetParam();
    // Rifle and Smg share the number 5 on purpose: a change between them swaps the models but must
    // not play the draw.
    auto pistol = Armed("Pistol", 2), rifle = Armed("Rifle", 5), smg = Armed("Smg", 5);
    MakeRig({pistol, rifle, smg}, 10, 0);
    Hold(c.from);
    // The first change may start a draw of its own. Letting it finish means that a WeaponSelection
    // state seen below comes from the second change.
    SettleHands();
    // Stands in for a trigger press that has not been used yet; it must not go off with the new
    // weapon.
    weapons->shotSemi = true;
    Hold(c.to);
    EXPECT_FALSE(weapons->shotSemi) << "a weapon change consumes a pending press";
    // Compares both ways: the state has to be reached for a new number and must not be reached for
    // an equal one.
    EXPECT_EQ(HandState() == "WeaponSelection", c.drawn);
    for (const auto& w : weapons->weapons) {
        const bool held = w->name == c.to;
        EXPECT_EQ(w->ViewModel->activeSelf(), held) << w->name;
        EXPECT_EQ(w->AdditionalObjects[0]->activeSelf(), held) << w->name;
        if (held) {
            // The animator gets the weapon's own number, not its place in the list: the Smg is
            // third but sends 5.
            EXPECT_EQ(hands->GetInteger("WeaponId"), w->Weaponid);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ViewmodelTest,
                         ::testing::Values(SwitchCase{"Pistol", "Rifle", true},   // 2 -> 5
                                           SwitchCase{"Rifle", "Smg", false},     // 5 -> 5: models only
                                           SwitchCase{"Rifle", "Pistol", true}));

struct SwayCase {
    Vector2 drag;      // pixels this frame
    float multiplier;  // look sensitivity
    // Pitch follows the vertical drag and yaw the horizontal one with its sign turned, both times
    // the multiplier and then held to 4 degrees either way. A drag of (1, 2) at 1.5 gives pitch 3
    // and yaw -1.5; (900, -900) gives -4 and -4.
    float pitch, yaw;  // where the hands settle, degrees
};
void PrintTo(const SwayCase& c, std::ostream* os) {
    *os << "drag " << c.drag.x << "," << c.drag.y << " at " << c.multiplier << "x";
}

class HandSwayTest : public EngineTest, public ::testing::WithParamInterface<SwayCase> {
protected:
    void TearDown() override { SettingsManager::SensetivityMultip = 1; }
};

TEST_P(HandSwayTest, LeansTowardsTheTurnWithinTheLimit) {
    const SwayCase& c = GetParam();
    SettingsManager::SensetivityMultip = c.multiplier;
    SceneObject* look = CreateObject("Look");
    auto* field = look->AddComponent<TouchField>();
    look->AddComponent<TouchLook>();
    field->Pressed = true;
    // The touch is set by hand and left in place, so the same drag counts frame after frame and
    // the hands approach a fixed angle.
    field->TouchDist = c.drag;
    auto* sway = CreateObject("HandsHolder")->AddComponent<HandSway>();
    // 200 frames of 0.02 s give four seconds to settle. The limit is checked on each of them, so
    // overshooting on the way fails too.
    for (int i = 0; i < 200; ++i) {
        env.Frame(0.02f);
        Vector3 e = sway->transform()->localEulerAngles();
        // Euler angles may come back as 0 to 360, where a lean of -4 reads 356. Signed turns that
        // into -4 before the size is compared.
        ASSERT_LE(std::abs(Signed(e.x)), sway->limit + 1e-3f) << "frame " << i;
        ASSERT_LE(std::abs(Signed(e.y)), sway->limit + 1e-3f) << "frame " << i;
    }
    Vector3 e = sway->transform()->localEulerAngles();
    EXPECT_NEAR(Signed(e.x), c.pitch, 1e-2f);
    EXPECT_NEAR(Signed(e.y), c.yaw, 1e-2f);
    field->Pressed = false;
    env.Frames(200, 0.02f);
    // The angle between the rotations is compared, which avoids the jump from 0 to 360 near rest.
    EXPECT_LT(Quaternion::Angle(sway->transform()->localRotation(), Quaternion::identity), 1e-2f)
        << "settles back when the view stops";
}

INSTANTIATE_TEST_SUITE_P(Table, HandSwayTest,
                         ::testing::Values(SwayCase{{1, 2}, 1, 2, -1},              // within the limit
                                           SwayCase{{1, 2}, 1.5f, 3, -1.5f},        // scaled by the sensitivity
                                           SwayCase{{900, -900}, 1, -4, -4},        // a fast swipe is clamped
                                           SwayCase{{-900, 900}, 1, 4, 4}));

// The hands model answers the animation events that weapon clips raise.
struct EventCase {
    std::string function;
    bool sound;  // a one-shot on the weapon's source, else a shot
};
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.function; }

class HandsEventTest : public WeaponRigTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(HandsEventTest, ForwardsToTheWeaponController) {
    auto hammer = Melee("SledgeHammer", 4);
    // Both clips last two seconds and no frame runs before the count, so a sound that was started
    // is still there to be counted.
    hammer->TimedReloadSound = LongClip("reload");
    hammer->ShellDropSound = LongClip("shell");
    // There is no ammo in magazine or reserve, yet OnHit has to count as a shot for the hammer.
    MakeRig({hammer}, 0, 0);
    auto* viewmodel = hands->GetComponent<HandsViewmodel>();
    // The event is looked up by its name as text; a false result means that the hands do not know
    // the name, and the checks below would say nothing.
    ASSERT_TRUE(viewmodel->InvokeAnimationEvent(GetParam().function));
    EXPECT_EQ(weapons->audioSource->VoiceCount(), GetParam().sound ? 1u : 0u);
    EXPECT_EQ(shots, GetParam().sound ? 0 : 1);
    const float pitch = weapons->audioSource->pitch;
    // The sounds may vary in pitch, but by no more than a tenth around normal speed.
    EXPECT_GE(pitch, 0.9f);
    EXPECT_LE(pitch, 1.1f);
}

INSTANTIATE_TEST_SUITE_P(Table, HandsEventTest,
                         ::testing::Values(EventCase{"PlayTimedReloadSound", true}, EventCase{"PlayShellSound", true},
                                           EventCase{"OnHit", false}));

}  // namespace
