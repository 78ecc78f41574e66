// Quick taps of the shoot button: a press released before the next frame still fires, once, and a tap that
// cannot fire soon is not kept for later.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "WeaponTestRig.h"

namespace {

class WeaponTapTest : public WeaponRigTest {
protected:
    // Press and release between two frames, as a mouse click or a short touch does.
    void Tap() {
        weapons->OnShootButtonDown();
        weapons->OnShootButtonUp();
    }
};

TEST_F(WeaponTapTest, EveryTapBetweenTwoFramesFiresOneShot) {
    auto pistol = Ranged("Pistol", 2, 30);
    MakeRig({pistol}, 30, 0);
    auto target = MakeTarget({0, 0, 5}, {2, 2, 0.2f});
    SettleHands();
    for (int i = 0; i < 5; ++i) {
        Tap();
        env.RunFor(0.4f, 0.02f);  // longer than a shot, so each tap finds the hands ready
        EXPECT_EQ(shots, i + 1) << "tap " << i;
    }
    EXPECT_EQ(Held().Ammo, 25);
    EXPECT_EQ(target->entries.size(), 5u);
    EXPECT_FALSE(weapons->Shooting);
}

TEST_F(WeaponTapTest, ATapDuringAShotFiresWhenTheShotEndsAndOnlyOnce) {
    auto pistol = Ranged("Pistol", 2, 30);
    MakeRig({pistol}, 30, 0);
    SettleHands();
    Tap();
    env.Frame(0.02f);
    ASSERT_EQ(shots, 1);
    Tap();
    Tap();  // two taps inside one running shot are one press owed
    env.Frame(0.02f);
    EXPECT_EQ(shots, 1) << "a running shot is never restarted";
    env.RunFor(1.0f, 0.02f);
    EXPECT_EQ(shots, 2);
}

TEST_F(WeaponTapTest, ATapOnAMeleeWeaponSwingsOnce) {
    MakeRig({Melee("SledgeHammer", 4)}, 0, 0);
    MakeTarget({0, 0, 1.5f}, {3, 3, 0.2f});
    SettleHands();
    Tap();
    env.RunFor(1.0f, 0.02f);
    EXPECT_EQ(shots, 1);
}

// Taps that find the weapon unable to fire must not fire by themselves later.
struct LostTapCase {
    std::string name;
    int ammo;
    bool reloading;  // the tap comes during a magazine reload
};

std::ostream& operator<<(std::ostream& os, const LostTapCase& c) { return os << c.name; }

class WeaponLostTapTest : public WeaponTapTest, public ::testing::WithParamInterface<LostTapCase> {};

TEST_P(WeaponLostTapTest, IsDroppedInsteadOfFiringAfterwards) {
    const LostTapCase& c = GetParam();
    auto rifle = Ranged("Rifle", 5, 30);
    MakeRig({rifle}, c.ammo, 60);
    SettleHands();
    if (c.reloading) {
        weapons->Reload();
        env.Frames(3, 0.02f);
        ASSERT_TRUE(hands->GetCurrentAnimatorStateInfo(0).IsTag("Reload"));
    }
    Tap();
    env.Frame(0.02f);
    EXPECT_EQ(shots, 0);
    if (!c.reloading) weapons->Reload();
    env.RunFor(2.0f, 0.02f);
    ASSERT_EQ(Held().Ammo, 30) << "the reload went through";
    EXPECT_EQ(shots, 0) << "the old tap fired on its own";
}

INSTANTIATE_TEST_SUITE_P(Cases, WeaponLostTapTest,
                         ::testing::Values(LostTapCase{"EmptyMagazine", 0, false}, LostTapCase{"DuringReload", 10, true}),
                         [](const ::testing::TestParamInfo<LostTapCase>& i) { return i.param.name; });

}  // namespace
