// The local player's first-person rig: body, camera, swaying hands with the weapon models, the weapon list and HUD.
#pragma once

#include <string>
#include <vector>

#include "Characters.h"
#include "Common.h"
#include "HandsAnimation.h"
#include "Hud.h"
#include "Models.h"
#include "FireWeapons.h"

namespace mapgen {

// One record of the weapon list. Sizes are chosen so every weapon's holes look like its own: small round
// pistol holes, slightly wider rifle holes, a spread of pellet holes, the sledgehammer's big crater.
struct WeaponSpec {
    std::string name;
    int id;  // "WeaponId" in the hands animator
    bool melee;
    double voxel, radius;
    double recoilUp, recoilSide;
    int maxAmmo, reserve, pellets, hitPoints;
    std::string hitSound, timedReloadSound, shellSound;
    std::string projectile = "";    // resource path of the template a shot creates
    bool customDamageLogic = false;  // a shot raises the shot event and does nothing else
};

inline std::vector<WeaponSpec> WeaponList() {
    return {
        {"Pistol", 1, false, 0.05, 0.08, 2.0, 0.5, 12, 48, 0, 0, "Weapons/PistolShot", "Weapons/Reload", "Weapons/ShellDrop"},
        {"Rifle", 2, false, 0.05, 0.1, 1.0, 0.6, 30, 120, 0, 0, "Weapons/RifleShot", "Weapons/Reload", "Weapons/ShellDrop"},
        {"Shotgun", 3, false, 0.05, 0.12, 5.0, 1.5, 6, 30, 8, 0, "Weapons/ShotgunShot", "Weapons/Reload",
         "Weapons/ShotgunShellInsert"},
        {"SledgeHammer", 4, true, 0.1, 0.35, 0, 0, 0, 0, 0, 5, "Weapons/HammerImpact", "", ""},
        {"BuildingHammer", 5, true, 0.05, 0.1, 0, 0, 20, 0, 0, 0, "Weapons/HammerImpact", "", ""},
        {"RocketLauncher", 6, false, 0.2, 5, 6.0, 1.5, 1, 12, 0, 0, "Weapons/RocketLaunch", "Weapons/Reload", "",
         "Weapons/Rocket"},
        // The fire it lights is its only damage; the loop sound lives on its view model.
        {"Flamethrower", 7, false, 0.4, 1.25, 0.15, 0.3, 100, 300, 0, 0, "", "Weapons/Reload", "", "", true},
    };
}

inline json WeaponRecord(const WeaponSpec& w) {
    json r = {{"name", w.name},
              {"Weaponid", w.id},
              {"ViewModel", RefTo("Vm" + w.name)},
              {"AdditionalObjects", json::array()},
              {"HudImage", "Textures/Hud/" + w.name},
              {"WeaponDisabled", false},
              {"DestructionVoxelSize", w.voxel},
              {"DestructionRadius", w.radius},
              {"Recoil", {w.recoilUp, w.recoilSide}},
              {"melee", w.melee},
              {"HitPointsCount", w.hitPoints},
              {"shotgunPellets", w.pellets},
              {"CustomShootInterval", 0},
              {"MaxAmmo", w.maxAmmo},
              {"StartReserveAmmo", w.reserve}};
    if (!w.hitSound.empty()) r["HitSound"] = w.hitSound;
    if (!w.projectile.empty()) r["Projectile"] = w.projectile;
    if (w.customDamageLogic) r["customDamageLogic"] = true;
    // The flamethrower's jet is its flash.
    if (!w.melee && !w.customDamageLogic) r["Muzzle"] = RefTo("Vm" + w.name + "Muzzle");
    if (!w.timedReloadSound.empty()) {
        r["ReloadSound"] = w.timedReloadSound;
        r["TimedReloadSound"] = w.timedReloadSound;
    }
    if (!w.shellSound.empty()) r["ShellDropSound"] = w.shellSound;
    return r;
}

inline json ViewModel(const std::string& name) {
    json m;
    if (name == "Pistol") m = PistolModel("VmPistol");
    else if (name == "Rifle") m = RifleModel("VmRifle");
    else if (name == "Shotgun") m = ShotgunModel("VmShotgun");
    else if (name == "SledgeHammer") m = SledgeHammerModel();
    else if (name == "RocketLauncher") m = LauncherModel("VmRocketLauncher", true);
    else if (name == "Flamethrower") m = FlamethrowerModel("VmFlamethrower", true);
    else m = BuildingHammerModel();
    m["id"] = "Vm" + name;
    return m;
}

inline json FirstPersonRig() {
    json hands = WithId(Obj("Hands"), "Hands");
    AddComponent(hands, {{"type", "Animator"}, {"controller", "Player/HandsController"}});
    AddComponent(hands, {{"type", "HandsViewmodel"}});
    AddComponent(hands, {{"type", "AudioSource"}, {"spatialBlend", 0}, {"playOnAwake", false}});
    json right = Arm("RightArm", 1);
    // The draw animation brings the arms up from below, so they start out of view.
    right["position"] = J(kLowered.rp);
    for (const WeaponSpec& w : WeaponList()) AddChild(right, ViewModel(w.name));
    json left = Arm("LeftArm", -1);
    left["position"] = J(kLowered.lp);
    AddChild(hands, right);
    AddChild(hands, left);

    // Held a little further out than the poses say, so the weapons read smaller and the view stays open.
    json sway = WithId(Obj("HandSway", {0.025, -0.015, 0.13}), "HandSway");
    AddComponent(sway, {{"type", "HandSway"}, {"lerp", 0.2}, {"limit", 4}});
    AddChild(sway, hands);

    // Eye height: 1.6 m above the feet, the body's origin being the capsule's centre 1 m up.
    json camera = WithId(Obj("Main Camera", {0, 0.6, 0}), "MainCamera");
    camera["tag"] = "MainCamera";
    camera["layer"] = "Player";
    AddComponent(camera, {{"type", "Camera"}, {"fieldOfView", 70}, {"nearClipPlane", 0.02}, {"farClipPlane", 500}});
    AddComponent(camera, {{"type", "AudioListener"}});
    // Recoil wears off within a fraction of a second, so a held trigger stays near the target (the kicks of
    // a ten-shot-a-second rifle level off below two of them) and the view settles where the player aimed.
    AddComponent(camera, {{"type", "PlayerCameraControl"}, {"sensitivity", 10}, {"RecoilCompensation", 8}});
    AddChild(camera, sway);
    json flash = WithId(Obj("WeaponMuzzleFlash", {0.14, -0.1, 0.6}), "WeaponMuzzleFlash");
    AddComponent(flash, MuzzleFlashSystem());
    AddChild(camera, flash);

    json weapons = json::array();
    for (const WeaponSpec& w : WeaponList()) weapons.push_back(WeaponRecord(w));

    // The weapon controller sits above the hands (their events look for it among their parents); it is
    // networked only to send and receive its RPCs, so its object carries a scene-placed network object.
    json body = WithId(Obj("Player", {0, 1, 0}), "Player");
    body["layer"] = "Player";
    AddComponent(body, {{"type", "Rigidbody"}, {"mass", 70}, {"constraints", 112}, {"angularDrag", 0.05}});
    AddComponent(body, {{"type", "CapsuleCollider"}, {"radius", 0.4}, {"height", 2}});
    AddComponent(body, {{"type", "NetworkObject"}});
    AddComponent(body, {{"type", "WeaponController"},
                        {"HandAnim", RefTo("Hands")},
                        {"weapons", weapons},
                        {"MuzzleFlash", RefTo("WeaponMuzzleFlash")},
                        {"audioSource", RefTo("Hands")}});
    // After the weapon controller (the loadout reads its list) and before the HUD (which hands over its texts).
    AddComponent(body, {{"type", "PlayerInventory"}, {"InfiniteSupply", true}});
    AddComponent(body, {{"type", "PlayerController"},
                        {"WalkingSpeed", 3},
                        {"JumpForce", 3},
                        {"PlayerCollider", RefTo("Player")},
                        {"HandParent", RefTo("Hands")}});
    AddChild(body, camera);

    // The HUD is the body's sibling: it stays up (with the car controls) while the body is switched off in a vehicle.
    json rig = {{"name", "FirstPersonRig"}};
    // In the development environment F1 flies the map's debug camera instead (it stays up while the body is off).
    AddComponent(rig, {{"type", "DebugCameraSwitch"}});
    AddChild(rig, body);
    AddChild(rig, Hud());
    return rig;
}

}  // namespace mapgen
