// A first-person rig for weapon tests: camera, weapon controller, hands animator with the vocabulary states,
// an inventory holding chosen weapons, and targets that record the damage they receive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "multiplayer/Networking.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "player/HandsViewmodel.h"
#include "player/PlayerCameraControl.h"
#include "player/PlayerInventory.h"
#include "player/WeaponController.h"
#include "structures/Damagable.h"
#include "../structures/StructureFixture.h"

// Records every damage event of its Damagable.
struct DamageLog {
    struct Entry {
        Vector3 point;
        float radius = 0;
        Collider* hitCollider = nullptr;  // the collider carried by the event's hit record
    };
    std::vector<Entry> entries;
};

class WeaponRigTest : public StructureTest {
protected:
    // Hit states take 0.2 s, the idle "Take" loop 0.05 s, so a held button fires about every 0.25 s.
    static constexpr float kHitLength = 0.2f;
    static constexpr float kIdleLength = 0.05f;
    static constexpr float kMeleeHitLength = 0.3f;
    static constexpr float kMeleeImpact = 0.1f;  // seconds into a melee hit at which "OnHit" fires
    static constexpr int kShellWeaponId = 3;

    SceneObject* cameraObject = nullptr;
    WeaponController* weapons = nullptr;
    Animator* hands = nullptr;
    PlayerInventory* inventory = nullptr;
    DestructionManager* manager = nullptr;
    int shots = 0;
    int reloads = 0;

    void SetUp() override {
        StructureTest::SetUp();
        Networking::RunningSingleplayer = true;
        PlayerCameraControl::Recoil = Vector2::zero;
        manager = MakeManager();
        cameraObject = CreateObject("MainCamera");
        cameraObject->tag = "MainCamera";
        cameraObject->AddComponent<Camera>();
    }

    void TearDown() override {
        Networking::RunningSingleplayer = true;
        PlayerCameraControl::Recoil = Vector2::zero;
    }

    static std::shared_ptr<WeaponData> Ranged(const std::string& name, int id, int maxAmmo) {
        auto w = std::make_shared<WeaponData>();
        w->name = name;
        w->Weaponid = id;
        w->MaxAmmo = maxAmmo;
        w->Recoil = Vector2(1, 0);  // Recoil.x then counts shot starts
        w->DestructionVoxelSize = 0.1f;
        w->DestructionRadius = 0.05f;
        return w;
    }
    static std::shared_ptr<WeaponData> Melee(const std::string& name, int id) {
        auto w = Ranged(name, id, 0);
        w->melee = true;
        return w;
    }

    // The hands machine for the given weapons: a hit state per weapon (melee ones raise "OnHit" at the impact,
    // unless listed in `silentMelee`), magazine and shell reloads, and the draw.
    static std::shared_ptr<AnimatorController> HandsController(const std::vector<std::shared_ptr<WeaponData>>& list,
                                                               const std::vector<std::string>& silentMelee = {}) {
        nlohmann::json states = nlohmann::json::array();
        nlohmann::json transitions = nlohmann::json::array();
        states.push_back({{"name", "Idle"}, {"tag", "Take"}, {"loop", true}, {"length", kIdleLength}});
        states.push_back({{"name", "WeaponSelection"}, {"length", 0.3}});
        states.push_back({{"name", "Reload"}, {"tag", "Reload"}, {"length", 0.5}});
        states.push_back({{"name", "ShotGunReload"}, {"tag", "Reload"}, {"length", 0.5}});
        for (const auto& w : list) {
            nlohmann::json s = {{"name", w->name + "Hit"}, {"length", w->melee ? kMeleeHitLength : kHitLength}};
            bool silent = std::find(silentMelee.begin(), silentMelee.end(), w->name) != silentMelee.end();
            if (w->melee && !silent) s["events"] = {{{"time", kMeleeImpact}, {"function", "OnHit"}}};
            states.push_back(s);
            transitions.push_back({{"from", w->name + "Hit"}, {"to", "Idle"}, {"exitTime", 1}});
        }
        transitions.push_back({{"from", "Idle"}, {"to", "ShotGunReload"},
                               {"conditions", {{{"parameter", "Reload"}, {"mode", "if"}},
                                               {{"parameter", "WeaponId"}, {"mode", "equals"}, {"threshold", kShellWeaponId}}}}});
        transitions.push_back({{"from", "Idle"}, {"to", "Reload"},
                               {"conditions", {{{"parameter", "Reload"}, {"mode", "if"}},
                                               {{"parameter", "WeaponId"}, {"mode", "notEqual"}, {"threshold", kShellWeaponId}}}}});
        transitions.push_back({{"from", "Reload"}, {"to", "Idle"}, {"exitTime", 1}});
        transitions.push_back({{"from", "ShotGunReload"}, {"to", "Idle"}, {"exitTime", 1},
                               {"conditions", {{{"parameter", "FullyReloaded"}, {"mode", "if"}}}}});
        transitions.push_back({{"from", "WeaponSelection"}, {"to", "Idle"}, {"exitTime", 1}});
        nlohmann::json doc = {{"parameters",
                               {{{"name", "Reload"}, {"type", "trigger"}},
                                {{"name", "Hit"}, {"type", "trigger"}},
                                {{"name", "FullyReloaded"}, {"type", "bool"}},
                                {{"name", "WeaponId"}, {"type", "int"}}}},
                              {"defaultState", "Idle"},
                              {"states", states},
                              {"transitions", transitions}};
        std::string error;
        auto c = AnimatorController::FromJson(doc, error);
        EXPECT_TRUE(c) << error;
        return c;
    }

    // Builds the rig holding `list[0]`; every item gets `ammo` and `reserve`.
    void MakeRig(const std::vector<std::shared_ptr<WeaponData>>& list, int ammo, int reserve,
                 const std::vector<std::string>& silentMelee = {}) {
        SceneObject* rig = CreateObject("Rig");
        weapons = rig->AddComponent<WeaponController>();
        weapons->weapons = list;
        SceneObject* handsObject = CreateObject("Hands", rig->transform());
        hands = handsObject->AddComponent<Animator>();
        hands->controller = HandsController(list, silentMelee);
        handsObject->AddComponent<HandsViewmodel>();
        auto* source = handsObject->AddComponent<AudioSource>();
        source->playOnAwake = false;
        weapons->HandAnim = hands;
        weapons->audioSource = source;
        weapons->onShot.Add([this] { ++shots; });
        weapons->onReload.Add([this] { ++reloads; });

        inventory = CreateObject("Inventory")->AddComponent<PlayerInventory>();
        inventory->InfiniteSupply = false;
        inventory->items.clear();
        for (const auto& w : list) inventory->items.emplace_back(w.get(), ammo, reserve);
        inventory->WeaponInHands = &inventory->items.front();
        Physics::SyncTransforms();
        env.Frame(0.02f);  // the inventory's Start selects the first item
    }

    InventoryItem& Held() { return *inventory->WeaponInHands; }
    void Hold(const std::string& name) {
        for (size_t i = 0; i < inventory->items.size(); ++i)
            if (inventory->items[i].WeaponData->name == name) inventory->SelectWeapon(static_cast<int>(i), false);
    }

    // A box in front of the camera (which looks along +z from the origin) that records its damage events.
    std::shared_ptr<DamageLog> MakeTarget(const Vector3& center, const Vector3& size) {
        SceneObject* o = CreateObject("Target");
        o->transform()->SetPosition(center);
        o->AddComponent<BoxCollider>()->SetSize(size);
        auto log = std::make_shared<DamageLog>();
        o->AddComponent<Damagable>()->onDamaged.Add([log](const RaycastHit& h, float r, float, Collider*) {
            log->entries.push_back({h.point, r, h.collider});
        });
        Physics::SyncTransforms();
        return log;
    }

    std::string HandState() const {
        return hands->GetCurrentAnimatorStateInfo(0).name;
    }

    // Frames of 20 ms until the hands idle is ready to shoot (bounded).
    void SettleHands() {
        for (int i = 0; i < 100; ++i) {
            AnimatorStateInfo s = hands->GetCurrentAnimatorStateInfo(0);
            if (s.IsTag("Take") && s.normalizedTime >= 0.9f) return;
            env.Frame(0.02f);
        }
        ADD_FAILURE() << "the hands never became ready";
    }

    // Holds the shoot button for `seconds` in 20 ms frames, then lets go.
    void HoldTrigger(float seconds) {
        weapons->OnShootButtonDown();
        env.RunFor(seconds, 0.02f);
        weapons->OnShootButtonUp();
    }
};
