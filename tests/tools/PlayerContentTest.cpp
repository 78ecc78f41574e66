/*
 * Checks the player's content: templates, weapon list, hands animator and HUD buttons. Some tests
 * only inspect loaded templates and assets, others run the map or a bare animator frame by frame.
 * Weapons() supplies the weapon data that the list, controller and animator tests share, and its
 * names and ids must match the states and parameters of the hands controller. Timed checks go
 * through Until, which advances the engine in steps of kFrame until a condition holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/anim/AnimationEventReceiver.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/content/Assets.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Component.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiActions.h"
#include "player/WeaponController.h"
#include "player/WeaponData.h"
#include "structures/DestructionManager.h"
#include "support/EngineFixture.h"

namespace {

// Keeps warnings and errors, in log order. Comparing the result with an empty vector makes a
// failing test print the messages themselves.
std::vector<std::string> Problems(const LogCapture& log) {
    std::vector<std::string> out;
    for (const LogLine& l : log.Lines())
        if (l.level != LogLevel::Info) out.push_back(l.text);
    return out;
}

// Counts the animation events the hands raise, as the hands' own viewmodel component would receive them.
class EventCounter final : public Component, public AnimationEventReceiver {
public:
    // An event that was not raised has no entry; reading it through operator[] gives 0.
    std::map<std::string, int> count;

protected:
    // The handlers must be registered before the animator raises its first event. The lambda
    // copies the pointer f, which stays valid because it points to a string literal.
    void Awake() override {
        for (const char* f : {"OnHit", "PlayTimedReloadSound", "PlayShellSound"})
            RegisterAnimationEvent(f, [this, f] { ++count[f]; });
    }
};

class PlayerContentTest : public EngineTest {
protected:
    static constexpr float kFrame = 1.0f / 60;

    // The weapon list as the rig's weapon controller carries it.
    static std::vector<WeaponData> Weapons() {
        // Returns an empty list if the rig or its controller cannot be found. The search includes
        // inactive children, and the weapons are copied so that the result does not depend on the
        // rig staying loaded.
        auto rig = Resources::Load("Player/FirstPersonRig");
        if (!rig || !rig->Root()) return {};
        auto* wc = rig->Root()->GetComponentInChildren<WeaponController>(true);
        if (!wc) return {};
        std::vector<WeaponData> out;
        for (const auto& w : wc->weapons) out.push_back(*w);
        return out;
    }

    // The counter sits on the same object as the animator, whose events it is to receive. The
    // caller gets it back through the reference parameter.
    Animator* MakeHands(EventCounter*& events) {
        SceneObject* o = CreateObject("Hands");
        events = o->AddComponent<EventCounter>();
        auto* a = o->AddComponent<Animator>();
        a->controller = Assets::Load<AnimatorController>("Player/HandsController");
        return a;
    }

    // Ready means the draw state, tagged "Take", has played at least 90 percent. A hit or reload
    // state fails the tag test however far it has played.
    bool Ready(const Animator* a) const {
        AnimatorStateInfo s = a->GetCurrentAnimatorStateInfo(0);
        return s.IsTag("Take") && s.normalizedTime >= 0.9f;
    }

    // Seconds of frames until `done` holds, or -1 after `limit`.
    template <class F>
    float Until(F done, float limit) {
        // The condition is tested before a frame is run, so one that already holds returns 0. The
        // result counts simulated time, not real time, and callers test for >= 0 because -1 means
        // the limit ran out.
        for (float t = 0; t <= limit; t += kFrame) {
            if (done()) return t;
            env.Frame(kFrame);
        }
        return -1;
    }
};

TEST_F(PlayerContentTest, EveryGeneratedTemplateAndTheMapLoadWithoutContentErrors) {
    const char* templates[] = {"Player/FirstPersonRig", "Network/Player", "Ragdolls/Ragdoll",
                               "Ragdolls/RagdollStatic", "Props/SupplyCrate", "Ui/WeaponHudImg", "PlayerBuild", "PlayerBuildGhost"};
    for (const char* path : templates) {
        SCOPED_TRACE(path);
        // Clearing the log per template ties each problem to the path named in the trace.
        log().Clear();
        auto tpl = Resources::Load(path);
        ASSERT_TRUE(tpl && tpl->Root());
        EXPECT_EQ(Problems(log()), std::vector<std::string>{});
    }

    // The map with the rig, ragdolls and crate in it: loaded, run for a while, nothing logged.
    DestructionManager::DestructionThreadBusy = false;
    log().Clear();
    ASSERT_TRUE(engine().Scenes().LoadBuildList());
    int index = engine().Scenes().IndexFromName("ProvingGround");
    ASSERT_GE(index, 0);
    ASSERT_TRUE(engine().Scenes().LoadSceneNow(index));
    // One second at 60 frames per second, so problems that appear only once components update are
    // caught as well as those of loading.
    env.RunFor(1.0f, kFrame);
    EXPECT_EQ(Problems(log()), std::vector<std::string>{});
    SceneObject* cam = engine().FindWithTag("MainCamera");
    ASSERT_NE(cam, nullptr);
    EXPECT_NE(cam->GetComponentInParent<WeaponController>(), nullptr) << "the map's camera is the rig's";
    EXPECT_NE(engine().FindWithTag("Spawnpoint"), nullptr);
    EXPECT_NE(engine().FindWithTag("SupplyCrate"), nullptr);
    // A networked component without a network object under it sends nothing: the host would never hear of it.
    int networked = 0;
    for (SceneObject* o : engine().AllObjects(true))
        for (const auto& c : o->Components())
            if (dynamic_cast<NetworkBehaviour*>(c.get())) {
                ++networked;
                EXPECT_NE(o->GetComponentInParent<NetworkObject>(), nullptr) << o->name << " cannot reach the network";
            }
    // Without this the loop would also pass on a map where no networked component was found.
    EXPECT_GT(networked, 0);
}

TEST_F(PlayerContentTest, TheWeaponListHoldsTheDistinctWeaponsTheModesNeed) {
    std::vector<WeaponData> weapons = Weapons();
    ASSERT_FALSE(weapons.empty());
    // Sets drop duplicates, so a size equal to the list's proves that no name or id occurs twice.
    std::set<std::string> names;
    std::set<int> ids;
    for (const WeaponData& w : weapons) {
        names.insert(w.name);
        ids.insert(w.Weaponid);
        EXPECT_TRUE(w.ViewModel) << w.name << " has a first-person model";
        EXPECT_TRUE(w.HudImage) << w.name << " has an icon";
        // The flamethrower's sound is the loop on its view model.
        EXPECT_EQ(static_cast<bool>(w.HitSound), !w.customDamageLogic) << w.name << " has a shot sound";
        // A radius no larger than one voxel could leave a hit without visible effect.
        EXPECT_GT(w.DestructionRadius, w.DestructionVoxelSize) << w.name << " removes at least one voxel";
        // Both sides must agree: a melee or custom-damage weapon has no muzzle effect, and any
        // other weapon must have one.
        EXPECT_EQ(w.melee || w.customDamageLogic, !w.Muzzle) << w.name << ": guns flash, hammers and flames do not";
    }
    EXPECT_EQ(names.size(), weapons.size()) << "names are unique";
    EXPECT_EQ(ids.size(), weapons.size()) << "each weapon draws its own model";
    for (const char* n : {"Pistol", "Rifle", "Shotgun", "SledgeHammer", "BuildingHammer", "RocketLauncher", "Flamethrower"})
        EXPECT_TRUE(names.count(n)) << n;
    // The checks below apply by name and would be skipped for a missing weapon; the name check
    // above catches that.
    for (const WeaponData& w : weapons) {
        if (w.name == "Shotgun") {
            EXPECT_EQ(w.shotgunPellets, 8);
            EXPECT_EQ(w.MaxAmmo, 6);
        }
        if (w.name == "SledgeHammer") {
            EXPECT_TRUE(w.melee);
            EXPECT_EQ(w.HitPointsCount, 5);
            EXPECT_EQ(w.MaxAmmo, 0) << "shows the infinity sign";
        }
        if (w.name == "BuildingHammer") {
            EXPECT_TRUE(w.melee);
            EXPECT_EQ(w.MaxAmmo, 20);
        }
        if (w.name == "RocketLauncher") {
            ASSERT_TRUE(w.Projectile);
            EXPECT_EQ(w.Projectile->path, "Weapons/Rocket") << "clients make the same rocket";
            EXPECT_EQ(w.MaxAmmo, 1) << "one rocket in the tube";
        }
        if (w.name == "Flamethrower") {
            EXPECT_TRUE(w.customDamageLogic) << "the fire it lights is its only damage";
            EXPECT_EQ(w.CustomShootInterval, 0);
        }
    }
}

TEST_F(PlayerContentTest, TheHandsControllerHoldsTheWholeVocabulary) {
    auto c = Assets::Load<AnimatorController>("Player/HandsController");
    ASSERT_TRUE(c);
    const std::pair<const char*, AnimatorParameterType> params[] = {{"WeaponId", AnimatorParameterType::Int},
                                                                    {"Hit", AnimatorParameterType::Trigger},
                                                                    {"Reload", AnimatorParameterType::Trigger},
                                                                    {"FullyReloaded", AnimatorParameterType::Bool},
                                                                    {"Walking", AnimatorParameterType::Bool}};
    for (const auto& [name, type] : params) {
        // The index is negative when the parameter is missing, so it is checked before it is used.
        // The position of a parameter does not matter, only its name and type.
        int p = c->FindParameter(name);
        ASSERT_GE(p, 0) << name;
        EXPECT_EQ(c->parameters[static_cast<size_t>(p)].type, type) << name;
    }
    // Layer 0 holds the weapon states; the walking bob is on layer 1. at() throws if there is no
    // layer, where operator[] would read out of bounds.
    const AnimatorLayer& base = c->layers.at(0);
    std::set<std::string> tags;
    for (const auto& s : base.states) tags.insert(s.tag);
    // Ready looks for the tag "Take" and the reload check for "Reload", so renaming either would
    // break the waits in the animator test.
    EXPECT_TRUE(tags.count("Take") && tags.count("Reload"));
    EXPECT_GE(base.FindState("WeaponSelection"), 0);
    EXPECT_GE(base.FindState("ShotGunReload"), 0);
    // The hit state is found by joining the weapon's name and "Hit", for example "PistolHit".
    // Renaming a weapon therefore means renaming its state too.
    for (const WeaponData& w : Weapons()) EXPECT_GE(base.FindState(w.name + "Hit"), 0) << w.name;
}

// Every weapon is drawn by its number, is ready, fires at the pace of its hit clip and gets ready again;
// melee clips strike once; reloads credit after their sound; the shell-by-shell pass repeats until full.
TEST_F(PlayerContentTest, EveryWeaponDrawsFiresAndReloadsThroughTheHandsAnimator) {
    std::vector<WeaponData> weapons = Weapons();
    ASSERT_EQ(weapons.size(), 7u);
    // One animator serves all weapons in turn, so each round must leave it in a state from which
    // the next draw can start.
    EventCounter* events = nullptr;
    Animator* hands = MakeHands(events);
    ASSERT_TRUE(hands->controller);
    for (const WeaponData& w : weapons) {
        SCOPED_TRACE(w.name);
        // Goes back to the selection state, from which the number set next leads to this weapon's
        // draw.
        hands->Play("WeaponSelection");
        hands->SetInteger("WeaponId", w.Weaponid);
        ASSERT_GE(Until([&] { return Ready(hands); }, 2), 0) << "drawn and ready";

        // Drops events counted while drawing, so the check below sees those of the hit clip alone.
        events->count.clear();
        hands->Play(w.name + "Hit", 0, 0);
        // Read before any frame runs, while the hit state just started is still the current one.
        // After the wait it would give the length of the draw state.
        float length = hands->GetCurrentAnimatorStateInfo(0).length;
        // Measures from the start of the hit until the animator is ready again. The tolerance of
        // 2.5 frames, about 0.04 s, covers the frame steps in which Until measures.
        float again = Until([&] { return Ready(hands); }, 3);
        ASSERT_GE(again, 0);
        // The next shot may start one hit length after this one: the rate of fire is the clip's.
        EXPECT_NEAR(again, length, 2.5f * kFrame);
        EXPECT_EQ(events->count["OnHit"], w.melee ? 1 : 0) << "melee strikes once at impact; guns shoot in code";

        // Weapons that strike or start without reserve ammunition have no reload to test.
        if (w.melee || w.StartReserveAmmo == 0) continue;
        events->count.clear();
        hands->SetTrigger("Reload");
        if (w.shotgunPellets > 0) {
            // Set before the next frame, so the animator sees the trigger and the cleared flag
            // together and does not leave the shell loop early.
            hands->SetBool("FullyReloaded", false);
            ASSERT_GE(Until([&] { return hands->GetCurrentAnimatorStateInfo(0).IsName("ShotGunReload"); }, 0.5f), 0);
            // 0.8 of the clip is the point at which a shell or magazine is taken as credited; the
            // sound must have played by then.
            ASSERT_GE(Until([&] { return hands->GetCurrentAnimatorStateInfo(0).normalizedTime >= 0.8f; }, 2), 0);
            EXPECT_EQ(events->count["PlayShellSound"], 1) << "the shell goes in before the pass is credited";
            // Restarts at a tenth of the clip. The count rises to 2 only if the sound event lies
            // after that point, so moving the event earlier would silence later shells.
            hands->Play("ShotGunReload", 0, 0.1f);  // not full yet: the next shell
            ASSERT_GE(Until([&] { return hands->GetCurrentAnimatorStateInfo(0).normalizedTime >= 0.8f; }, 2), 0);
            EXPECT_EQ(events->count["PlayShellSound"], 2);
            // Lets the animator leave the shell loop; the wait for Ready below depends on it.
            hands->SetBool("FullyReloaded", true);
        } else {
            ASSERT_GE(Until([&] { return hands->GetCurrentAnimatorStateInfo(0).IsTag("Reload"); }, 0.5f), 0);
            ASSERT_GE(Until([&] { return hands->GetCurrentAnimatorStateInfo(0).normalizedTime >= 0.8f; }, 3), 0);
            EXPECT_EQ(events->count["PlayTimedReloadSound"], 1) << "the magazine sound plays before the credit";
            // Clears a trigger that might still be set, so it cannot start a second reload on the
            // way back to ready.
            hands->ResetTrigger("Reload");
        }
        EXPECT_GE(Until([&] { return Ready(hands); }, 3), 0) << "back to the ready idle after the reload";
    }

    // The bob follows the walking flag on its own layer.
    hands->SetBool("Walking", true);
    EXPECT_GE(Until([&] { return hands->GetCurrentAnimatorStateInfo(1).IsName("Walk"); }, 0.5f), 0);
    hands->SetBool("Walking", false);
    EXPECT_GE(Until([&] { return hands->GetCurrentAnimatorStateInfo(1).IsName("Still"); }, 0.5f), 0);
}

TEST_F(PlayerContentTest, EveryHudButtonCallsARegisteredOperationOfItsTarget) {
    auto rig = Resources::Load("Player/FirstPersonRig");
    ASSERT_TRUE(rig && rig->Root());
    // Collects the methods the buttons call on UiButtons, for the reverse check at the end: each
    // listed operation needs a button.
    std::set<std::string> called;
    int buttons = 0;
    // Inactive buttons are included, since panels that start hidden hold buttons as well.
    for (Button* b : rig->Root()->GetComponentsInChildren<Button>(true)) {
        ++buttons;
        for (const auto* list : {&b->onPressCalls, &b->onReleaseCalls, &b->onClickCalls})
            for (const UiCall& call : *list) {
                SCOPED_TRACE(b->gameObject()->name + " -> " + call.method);
                // A call needs two things to work: a registered operation for the component and
                // method pair, and a target that carries that component. Each is checked on its
                // own so a failure tells which is missing.
                EXPECT_NE(UiActions::Find(call.component, call.method), nullptr) << "registered";
                // Stops the test here, because the next line dereferences the target.
                ASSERT_TRUE(call.target);
                const auto& comps = call.target->Components();
                EXPECT_TRUE(std::any_of(comps.begin(), comps.end(), [&](const auto& c) {
                    return c->typeInfo && c->typeInfo->name == call.component;
                })) << "the target carries the component the call names";
                if (call.component == "UiButtons") called.insert(call.method);
            }
    }
    EXPECT_GT(buttons, 0);
    for (const char* op : {"ShootDown", "ShootUp", "Jump", "Reload", "SelectNextWeapon", "SelectPreviousWeapon", "OnInteract",
                           "OnResupplyButtonClicked", "ExitVehicleButton", "CarBrakeDown", "CarBrakeUp", "CarAccelerateDown",
                           "CarAccelerateUp", "CarDecelerateDown", "CarDecelerateUp", "OpenSpawnMenu", "Pause"})
        EXPECT_TRUE(called.count(op)) << "no button calls " << op;
}

// Through the map's own HUD: the spawn menu button and the panel's close button drive panel and backdrop together.
TEST_F(PlayerContentTest, TheSpawnMenuButtonsOpenAndCloseThePanelWithItsBackdrop) {
    DestructionManager::DestructionThreadBusy = false;
    ASSERT_TRUE(engine().Scenes().LoadBuildList());
    ASSERT_TRUE(engine().Scenes().LoadSceneNow(engine().Scenes().IndexFromName("ProvingGround")));
    env.Frame(kFrame);
    SceneObject* rig = engine().Find("FirstPersonRig");
    ASSERT_NE(rig, nullptr);
    // Paths are relative to the rig's "Hud" child. A missing element gives null, which click
    // reports as a failure and shown treats as hidden.
    auto hud = [&](const std::string& path) {
        Transform* t = rig->transform()->Find("Hud/" + path);
        return t ? t->gameObject() : nullptr;
    };
    auto click = [&](const std::string& path) {
        SceneObject* o = hud(path);
        ASSERT_TRUE(o && o->GetComponent<Button>()) << path;
        // Runs the button's click calls directly, without simulating a pointer. The frame after it
        // lets the change take effect before the next check.
        UiCall::InvokeAll(o->GetComponent<Button>()->onClickCalls);
        env.Frame(kFrame);
    };
    auto shown = [&](const std::string& path) { return hud(path) && hud(path)->activeInHierarchy(); };
    // The panel must start hidden, or the check after the first click would prove nothing.
    ASSERT_FALSE(shown("SpawnMenuRoot/SpawnMenu"));
    click("SpawnMenuButton");
    EXPECT_TRUE(shown("SpawnMenuRoot/SpawnMenu"));
    EXPECT_TRUE(shown("SpawnMenuBackground"));
    click("SpawnMenuRoot/SpawnMenu/CloseButton");
    EXPECT_FALSE(shown("SpawnMenuRoot/SpawnMenu"));
    EXPECT_FALSE(shown("SpawnMenuBackground"));
}

}  // namespace
