/*
 * Drives a rocket launcher and a flamethrower through the weapon controller and checks what their
 * view models show: the rocket in the tube, the flame jet, the fires lit and the flame sound.
 * SetUp prepares plain weapon data; a test then calls Build, which makes the rig and hangs both
 * view models below the controller. From there the tests pull the trigger, reload, change weapons
 * or raise the shot event, and read the result from the scene objects. Fire::fireBalls is static
 * and outlives a test, so the fixture empties it before and after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WeaponTestRig.h"
#include "platform/audio/AudioClip.h"
#include "platform/content/Resources.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/scene/Engine.h"
#include "player/Flamethrower.h"
#include "player/RocketLauncher.h"
#include "structures/Fire.h"

namespace {

// The launcher and the flamethrower on the weapon rig, each view model below the controller as in the map's rig.
class FireWeaponsTest : public WeaponRigTest {
protected:
    std::shared_ptr<WeaponData> launcher, flamer, pistol;
    // This and the other plain pointers are filled by Build and stay null until then, so a test
    // must call Build before it reads them.
    RocketLauncher* tube = nullptr;
    SceneObject* loaded = nullptr;
    Flamethrower* flames = nullptr;
    AudioSource* loop = nullptr;
    // 200 samples at 1000 per second last 0.2 s, so the ignition is over well within the
    // one-second burst of the loop test.
    std::shared_ptr<AudioClip> ignition = AudioClip::Create("ignite", std::vector<float>(200, 0.1f), 1, 1000);

    void SetUp() override {
        WeaponRigTest::SetUp();
        Fire::fireBalls.clear();
        launcher = Ranged("RocketLauncher", 6, 1);
        // The launcher test later looks for the fired projectile in the scene under the name
        // Rocket.
        launcher->Projectile = Resources::Load("Weapons/Rocket");
        flamer = Ranged("Flamethrower", 7, 100);
        flamer->customDamageLogic = true;
        pistol = Ranged("Pistol", 1, 10);
    }
    void TearDown() override {
        Fire::fireBalls.clear();
        WeaponRigTest::TearDown();
    }

    // Builds the rig, then the two view models below its controller with their fields set before they wake, as
    // content has them; the controller then shows only the held one.
    void Build(const std::vector<std::shared_ptr<WeaponData>>& list, int ammo, int reserve) {
        MakeRig(list, ammo, reserve);
        SceneObject* launcherModel = CreateObject("LauncherModel", weapons->transform());
        launcherModel->SetActive(false);
        loaded = CreateObject("LoadedRocket", launcherModel->transform());
        tube = launcherModel->AddComponent<RocketLauncher>();
        tube->Rocket = loaded;

        SceneObject* flamerModel = CreateObject("FlamerModel", weapons->transform());
        flamerModel->SetActive(false);
        auto* jet = CreateObject("Jet", flamerModel->transform())->AddComponent<ParticleSystem>();
        // With playOnAwake off, a jet found playing was started by a shot. The ignition test needs
        // this to show that the jet stays still in other hands.
        jet->playOnAwake = false;
        jet->looping = false;
        loop = flamerModel->AddComponent<AudioSource>();
        // 20 seconds of sound, longer than the loop test runs, so a drop in the voice count does
        // not come from this clip ending.
        loop->clip = AudioClip::Create("loop", std::vector<float>(20000, 0.1f), 1, 1000);
        loop->loop = true;
        // Starts silent, so the volume that the loop test measures has to be raised by the
        // flamethrower.
        loop->volume = 0;
        flames = flamerModel->AddComponent<Flamethrower>();
        flames->Fire = jet;
        flames->auSou = loop;
        flames->fadein = ignition;

        // Both models are switched on once so that both components wake, even the one whose weapon
        // is not in hand; the update below then hides it.
        launcherModel->SetActive(true);
        flamerModel->SetActive(true);
        launcher->ViewModel = launcherModel;
        flamer->ViewModel = flamerModel;
        // The models are assigned after the rig was made, so the controller is told by hand to
        // match them to the weapon in hand.
        weapons->UpdateViewmodel(inventory->GetWeaponInHands());
        env.Frame(0.02f);
    }

    // A collider across the view (the camera looks along +z from the origin) at `distance`.
    void WallAt(float distance) { MakeTarget(Vector3(0, 0, distance + 0.05f), Vector3(4, 4, 0.1f)); }

    // Fires lit by `shots` calls of the shot event with the flamethrower held; each is put out at once, so the
    // cap never bites.
    int FiresLit(int shots) {
        int lit = 0;
        for (int i = 0; i < shots; ++i) {
            // The event is raised directly and no frame passes between shots, so the count does
            // not depend on the trigger, the rate of fire or the ammo.
            weapons->onShot.Invoke();
            // A fire must no longer be found once destroyed; one that stayed in the search would
            // be counted again after the next shot.
            for (Fire* f : engine().FindObjectsOfType<Fire>()) {
                ++lit;
                Destroy(f->gameObject());
            }
        }
        return lit;
    }
};

TEST_F(FireWeaponsTest, TheTubeShowsARocketExactlyWhileTheMagazineIsLoaded) {
    Build({launcher, pistol}, 1, 5);
    SettleHands();
    ASSERT_TRUE(loaded->activeSelf()) << "drawn loaded";
    HoldTrigger(0.05f);
    ASSERT_EQ(Held().Ammo, 0);
    EXPECT_FALSE(loaded->activeSelf()) << "the last rocket has left";
    // Find goes by name, and the model in the tube is called LoadedRocket, so a match is the
    // projectile.
    SceneObject* flying = engine().Find("Rocket");
    EXPECT_TRUE(flying && flying != loaded) << "the shot made a rocket";

    env.RunFor(0.5f, 0.02f);
    weapons->Reload();
    ASSERT_EQ(reloads, 1);
    // No frame runs between Reload and this check, so the rocket has to be back by the time the
    // call returns.
    EXPECT_TRUE(loaded->activeSelf()) << "the reload brings the next rocket";

    // Drawn again with an empty magazine: an empty tube.
    Held().Ammo = 0;
    // Held() means the weapon in hand, so the launcher's magazine is emptied before this change;
    // afterwards it would be the pistol's.
    Hold("Pistol");
    Hold("RocketLauncher");
    EXPECT_FALSE(loaded->activeSelf());
}

struct IgnitionCase {
    const char* name;
    float wall;  // metres ahead; 0: open sky
    bool held;
    // One in five of 300 shots gives 60 fires on average with a standard deviation of about 7 (the
    // root of 300 * 0.2 * 0.8), so bounds of 40 and 80 leave nearly three deviations on either
    // side for chance.
    int minFires, maxFires;  // of 300 shots
};
void PrintTo(const IgnitionCase& c, std::ostream* os) { *os << c.name; }

class FlamethrowerIgnitionTest : public FireWeaponsTest, public ::testing::WithParamInterface<IgnitionCase> {};

TEST_P(FlamethrowerIgnitionTest, AboutOneShotInFiveLightsAFireWithinReach) {
    const IgnitionCase& c = GetParam();
    // The first weapon of the list is the one in hand, so the order alone decides whether the
    // flamethrower is held.
    Build({c.held ? flamer : pistol, c.held ? pistol : flamer}, 50, 0);
    // The near face of the wall lies at the given distance: for 3 the box, 0.1 thick, is centred
    // at 3.05 and spans 3.0 to 3.1.
    if (c.wall > 0) WallAt(c.wall);
    int lit = FiresLit(300);
    EXPECT_GE(lit, c.minFires);
    EXPECT_LE(lit, c.maxFires);
    EXPECT_EQ(flames->Fire->isPlaying(), c.held) << "the jet plays only in the flamethrower's hands";
}

// The two walls place the reach between 3 and 6 metres. The last row repeats the 3 metre wall with
// the pistol held, so only the hands differ from the first.
INSTANTIATE_TEST_SUITE_P(Table, FlamethrowerIgnitionTest,
                         ::testing::Values(IgnitionCase{"WallAt3m", 3, true, 40, 80},
                                           IgnitionCase{"WallAt6m", 6, true, 0, 0},
                                           IgnitionCase{"OpenSky", 0, true, 0, 0},
                                           IgnitionCase{"AnotherWeaponHeld", 3, false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FireWeaponsTest, TheFlameLoopSwellsWhileTheWeaponCanFireAndDiesAwayAfter) {
    Build({flamer}, 100, 0);
    SettleHands();
    weapons->OnShootButtonDown();
    env.Frame(0.02f);
    env.Frame(0.02f);
    EXPECT_TRUE(loop->enabled());
    EXPECT_EQ(loop->VoiceCount(), 2u) << "the loop and the ignition";
    env.RunFor(1, 0.02f);
    EXPECT_GT(loop->volume, 0.95f);
    // By now the 0.2 s ignition has ended. Had each shot started it anew, a second voice could
    // still be heard, and the check below makes sure that several shots were fired.
    EXPECT_EQ(loop->VoiceCount(), 1u) << "one ignition for the whole burst; the loop plays on";
    EXPECT_GT(shots, 3);
    weapons->OnShootButtonUp();
    float before = loop->volume;
    env.RunFor(0.2f, 0.02f);
    EXPECT_LT(loop->volume, before);
    // The first 0.2 s only has to show the volume falling; these three seconds give it time to
    // reach zero, where the source is disabled.
    env.RunFor(3, 0.02f);
    EXPECT_FALSE(loop->enabled()) << "switched off once silent";
}

// Magazine and reserve are both 0, so the held trigger must neither fire a shot nor start a sound.
TEST_F(FireWeaponsTest, WithAnEmptyTankNoIgnitionPlaysAndTheLoopStaysOff) {
    Build({flamer}, 0, 0);
    SettleHands();
    weapons->OnShootButtonDown();
    env.RunFor(0.5f, 0.02f);
    EXPECT_FALSE(loop->enabled());
    EXPECT_EQ(loop->VoiceCount(), 0u);
    EXPECT_EQ(shots, 0);
}

}  // namespace
