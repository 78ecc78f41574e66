/*
 * Drives reloads through the hands animator and checks ammunition, reserve, events and animator
 * state. The tests build a rig, settle the hands into a ready idle, call Reload and step 20 ms
 * frames until the hands are ready again. Magazine weapons are compared once at the end, shell
 * weapons after each shell, and refused reloads against values taken just before the call.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "WeaponTestRig.h"

namespace {

class WeaponReloadTest : public WeaponRigTest {
protected:
    // Frames of 20 ms until the hands are back in a ready idle after a reload (bounded).
    void RunReload() {
        // Reload is called from a ready idle, so without this frame the loop would see that same
        // idle and return before the reload had begun.
        env.Frame(0.02f);
        for (int i = 0; i < 200; ++i) {
            AnimatorStateInfo s = hands->GetCurrentAnimatorStateInfo(0);
            if (s.IsTag("Take") && s.normalizedTime >= 0.9f) return;
            env.Frame(0.02f);
        }
        ADD_FAILURE() << "the reload never ended";
    }
};

struct MagazineCase {
    int ammo, reserve;
    bool infinite;
    int ammoAfter, reserveAfter;
};
void PrintTo(const MagazineCase& c, std::ostream* os) {
    *os << c.ammo << " of reserve " << c.reserve << (c.infinite ? ", infinite" : "");
}

class MagazineReloadTest : public WeaponReloadTest, public ::testing::WithParamInterface<MagazineCase> {};

// A rifle with 5 of 30 rounds lacks 25. A reserve of 10 gives 5 + 10 = 15 and leaves 0; a reserve
// of 40 gives 30 and leaves 15. Infinite supply leaves the reserve unchanged, but the reserve
// still limits the credit, so 5 with 10 becomes 15, not 30.
TEST_P(MagazineReloadTest, CreditsTheMagazineFromTheReserve) {
    const MagazineCase& c = GetParam();
    MakeRig({Ranged("Rifle", 5, 30)}, c.ammo, c.reserve);
    // MakeRig switches infinite supply off, so this has to follow it.
    inventory->InfiniteSupply = c.infinite;
    SettleHands();
    weapons->Reload();
    // The event is raised by the call itself; the same check after the reload shows that finishing
    // does not raise it again.
    EXPECT_EQ(reloads, 1);
    RunReload();
    EXPECT_EQ(Held().Ammo, c.ammoAfter);
    EXPECT_EQ(Held().ReserveAmmo, c.reserveAfter);
    EXPECT_TRUE(weapons->reloaded);
    EXPECT_EQ(reloads, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, MagazineReloadTest,
                         ::testing::Values(MagazineCase{5, 10, false, 15, 0},   // reserve too small for a full magazine
                                           MagazineCase{5, 40, false, 30, 15},  // reserve covers it
                                           MagazineCase{5, 10, true, 15, 10},   // infinite: reserve untouched
                                           MagazineCase{5, 40, true, 30, 40}));

struct ShellCase {
    int ammo, reserve;
    std::vector<int> ammoTrace;  // magazine after each pass, one shell per pass
    int reserveAfter;
};
void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.ammo << " of reserve " << c.reserve; }

class ShellReloadTest : public WeaponReloadTest, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(ShellReloadTest, LoadsOneShellPerPassUntilFullOrOutOfReserve) {
    const ShellCase& c = GetParam();
    // The hands machine chooses the shell reload by this id, and leaves that state for idle only
    // once FullyReloaded is set.
    auto shotgun = Ranged("ShotGun", kShellWeaponId, 6);
    shotgun->shotgunPellets = 8;
    MakeRig({shotgun}, c.ammo, c.reserve);
    SettleHands();
    weapons->Reload();
    std::vector<int> trace;
    int last = Held().Ammo;
    env.Frame(0.02f);
    for (int i = 0; i < 300; ++i) {
        // Compared before the end test so that the last shell is recorded too. Two shells loaded
        // in one frame would show as a jump, such as 3 to 5.
        if (Held().Ammo != last) {
            last = Held().Ammo;
            trace.push_back(last);
        }
        AnimatorStateInfo s = hands->GetCurrentAnimatorStateInfo(0);
        if (s.IsTag("Take") && s.normalizedTime >= 0.9f) break;
        env.Frame(0.02f);
    }
    EXPECT_EQ(trace, c.ammoTrace);
    EXPECT_EQ(Held().ReserveAmmo, c.reserveAfter);
    EXPECT_TRUE(hands->GetBool("FullyReloaded"));
    EXPECT_EQ(HandState(), "Idle") << "the last pass ends the reload";
}

INSTANTIATE_TEST_SUITE_P(Table, ShellReloadTest,
                         ::testing::Values(ShellCase{2, 10, {3, 4, 5, 6}, 6},  // four passes to a full magazine
                                           ShellCase{2, 1, {3}, 0}));          // the reserve runs out first

TEST_F(WeaponReloadTest, AShotCutsAShellReloadShort) {
    auto shotgun = Ranged("ShotGun", kShellWeaponId, 6);
    shotgun->shotgunPellets = 8;
    MakeRig({shotgun}, 2, 10);
    SettleHands();
    weapons->Reload();
    // Stops at the first shell, 2 to 3, while the reload still has three to go. The shot then
    // takes one round, back to 2.
    for (int i = 0; i < 100 && Held().Ammo == 2; ++i) env.Frame(0.02f);
    ASSERT_EQ(Held().Ammo, 3);
    ASSERT_TRUE(hands->GetCurrentAnimatorStateInfo(0).IsTag("Reload"));
    weapons->OnShootButtonDown();
    env.Frame(0.02f);
    weapons->OnShootButtonUp();
    EXPECT_EQ(shots, 1) << "fired on the frame of the press";
    EXPECT_EQ(HandState(), "ShotGunHit");
    EXPECT_EQ(Held().Ammo, 2);
}

// Each refusal leaves everything as it was and raises no onReload.
enum class Refusal { FullMagazine, EmptyReserve, DuringAShot, WhileDrawing, IdleNotYetReady };
void PrintTo(Refusal r, std::ostream* os) {
    // Indexed by the enumerator's value, so the names must keep the order of the enum.
    static const char* const names[] = {"FullMagazine", "EmptyReserve", "DuringAShot", "WhileDrawing", "IdleNotYetReady"};
    *os << names[static_cast<int>(r)];
}

class ReloadRefusalTest : public WeaponReloadTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ReloadRefusalTest, ChangesNothing) {
    auto pistol = Ranged("Pistol", 2, 12);
    auto rifle = Ranged("Rifle", 5, 30);
    MakeRig({pistol, rifle}, 6, 20);
    SettleHands();
    switch (GetParam()) {
        case Refusal::FullMagazine: Held().Ammo = 12; break;
        case Refusal::EmptyReserve: Held().ReserveAmmo = 0; break;
        case Refusal::DuringAShot:
            weapons->OnShootButtonDown();
            env.Frame(0.02f);
            weapons->OnShootButtonUp();
            ASSERT_EQ(HandState(), "PistolHit");
            break;
        case Refusal::WhileDrawing:
            Hold("Rifle");
            ASSERT_EQ(HandState(), "WeaponSelection");
            break;
        // Starts the idle halfway, below the 0.9 at which the hands count as ready.
        case Refusal::IdleNotYetReady: hands->Play("Idle", 0, 0.5f); break;
    }
    // Read after the switch, because a case may have spent a round or put the rifle in the hands.
    const int ammo = Held().Ammo, reserve = Held().ReserveAmmo;
    weapons->reloaded = true;
    weapons->Reload();
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(weapons->reloaded);
    // Twice the length of the 0.5 s reload state, so a reload that was merely delayed would change
    // the counts.
    env.RunFor(1.0f, 0.02f);
    EXPECT_EQ(Held().Ammo, ammo);
    EXPECT_EQ(Held().ReserveAmmo, reserve);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReloadRefusalTest,
                         ::testing::Values(Refusal::FullMagazine, Refusal::EmptyReserve, Refusal::DuringAShot,
                                           Refusal::WhileDrawing, Refusal::IdleNotYetReady));

}  // namespace
