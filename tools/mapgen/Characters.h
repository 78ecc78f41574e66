// Bodies: the networked third-person player, the two ragdolls with their skinned body mesh, and the supply crate.
#pragma once

#include <string>
#include <vector>

#include "Common.h"
#include "Models.h"

namespace mapgen {

// Builds JSON descriptions of bodies and the supply crate; the functions return json values and
// write no files themselves. Objects are nested with AddChild, which takes the child by value, so
// a part must be finished before it is attached: later changes to the local variable do not reach
// the parent. Objects refer to each other by id, set with WithId and repeated in RefTo, so both
// strings must change together. The animator's curve paths repeat the object names of the player's
// hierarchy in the same way. The ragdoll's bodies, joints, bone list and skinned mesh all come
// from one bone table.
const std::string kShirt = "Materials/Characters/Shirt", kPants = "Materials/Characters/Pants",
                  kBoots = "Materials/Characters/Boots", kHair = "Materials/Characters/Hair",
                  kBone = "Materials/Characters/Bone", kFlesh = "Materials/Characters/Flesh";


// Defined with the launcher and the flamethrower.
inline json LauncherModel(const std::string& id, bool viewModel);
inline json FlamethrowerModel(const std::string& id, bool viewModel);

inline json InlineParticles(json fields) {
    // The type is set first and the fields are copied over it, so a "type" key among the fields
    // would replace "ParticleSystem". The argument must be a JSON object, since iterating an array
    // would make key() throw.
    json c = {{"type", "ParticleSystem"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) c[it.key()] = it.value();
    return c;
}

// The muzzle flash that a weapon plays on every shot: kept, never removed, played again and again.
inline json MuzzleFlashSystem() {
    // With rateOverTime at 0 the burst is the sole source of particles. Looping and playOnAwake
    // are both off, so the flash stays dark until something plays it.
    return InlineParticles({{"looping", false}, {"playOnAwake", false}, {"duration", 0.05}, {"rateOverTime", 0},
                            {"bursts", {{0, 6}}}, {"startLifetime", {0.04, 0.07}}, {"startSpeed", {1.0, 4.0}},
                            {"startSize", {0.1, 0.25}}, {"startColor", {1.0, 0.95, 0.7, 1}}, {"startColor2", {1.0, 0.7, 0.3, 1}},
                            {"randomColor", true}, {"endColor", {1.0, 0.5, 0.1, 0}}, {"endSize", 0.5}, {"shape", 1},
                            {"shapeRadius", 0.01}, {"coneAngle", 15}, {"simulationSpace", 0}, {"maxParticles", 16}});
}

// ---- networked player body ----------------------------------------------------------------------------------

inline json ThirdPersonArm(const std::string& name, double side) {
    // side is -1 for the left arm and 1 for the right, which gives x = -0.27 or 0.27. The object's
    // origin is the shoulder and the boxes hang below it, the sleeve from 0 to -0.56 and the hand
    // from there to -0.68, so rotating this object swings the whole arm from the shoulder.
    json a = Obj(name, {side * 0.27, 0.52, 0});
    AddChild(a, Cube("Sleeve", {0, -0.28, 0}, {0.12, 0.56, 0.12}, kShirt));
    AddChild(a, Cube("Hand", {0, -0.62, 0}, {0.1, 0.12, 0.1}, kSkin));
    return a;
}

inline json ThirdPersonLeg(const std::string& name, double side) {
    // The origin is the hip joint, so the walk clip can swing the leg by rotating this object. The
    // boot's sole ends at -0.9 - 0.05 = -0.95, which equals the height of Hips above Character and
    // puts the feet at Character's origin.
    json l = Obj(name, {side * 0.1, 0, 0});
    AddChild(l, Cube("Leg", {0, -0.44, 0}, {0.15, 0.84, 0.16}, kPants));
    AddChild(l, Cube("Boot", {0, -0.9, 0.03}, {0.16, 0.1, 0.25}, kBoots));
    return l;
}

// One way of holding a weapon. The state string becomes the animator state's name, with "Shoot"
// appended for the firing state, and id is the value that the HoldingType parameter is compared
// with. BodyWeapon::holdType uses the same ids.
struct HoldType {
    const char* state;
    int id;
    V3 right, left;  // arm rotations
};
inline const std::vector<HoldType>& HoldTypes() {
    // Built once, on the first call, so the returned reference stays valid for the rest of the
    // program. The "Unarmed" entry must stay, because PlayerBodyController names it as the default
    // state of the Arms layer.
    static const std::vector<HoldType> t = {{"Unarmed", 0, {0, 0, 4}, {0, 0, -4}},
                                            {"Pistol", 1, {-85, -10, 0}, {-80, 25, 0}},
                                            {"Rifle", 2, {-75, -5, 0}, {-85, 30, 0}},
                                            {"Melee", 3, {-40, -5, 0}, {-35, 20, 0}}};
    return t;
}

// Turns pairs of an object path and its keys into a clip of rotation curves. Times, angles and the
// length are rounded to thousandths. A clip with one key and length 0 is a fixed pose, as the idle
// and hold states use it.
inline json RotClip(const std::vector<std::pair<std::string, std::vector<std::pair<double, V3>>>>& curves, double length) {
    json cs = json::array();
    for (const auto& [path, keys] : curves) {
        json k = json::array();
        // A key is flattened to time, x, y, z: the walk key at 0.4 with {-28, 0, 0} becomes [0.4,
        // -28, 0, 0].
        for (const auto& [t, v] : keys) k.push_back({R(t), R(v.x), R(v.y), R(v.z)});
        cs.push_back({{"path", path}, {"property", "rotation"}, {"keys", k}});
    }
    return {{"curves", cs}, {"length", R(length)}};
}

// "Forward" walks the legs, "HoldingType" picks the arms' hold, "Shoot" kicks them once.
inline json PlayerBodyController() {
    // These paths start below the object that carries the Animator, the "Player" root in
    // NetworkPlayerTemplate. Renaming or moving Character, Hips, Spine, an arm or a leg there
    // means changing them here, or the curves no longer name an existing object.
    const std::string legL = "Character/Hips/LegL", legR = "Character/Hips/LegR";
    const std::string armL = "Character/Hips/Spine/ArmL", armR = "Character/Hips/Spine/ArmR";
    // The legs swing in opposition, 28 degrees against -28, and swap at half time. The last key at
    // 0.8 equals the first at 0, so the loop closes without a jump.
    json legStates = json::array(
        {{{"name", "Idle"}, {"loop", true}, {"length", 1}, {"clip", RotClip({{legL, {{0, {}}}}, {legR, {{0, {}}}}}, 0)}},
         {{"name", "Walk"},
          {"loop", true},
          {"length", 0.8},
          {"clip", RotClip({{legL, {{0, {28, 0, 0}}, {0.4, {-28, 0, 0}}, {0.8, {28, 0, 0}}}},
                            {legR, {{0, {-28, 0, 0}}, {0.4, {28, 0, 0}}, {0.8, {-28, 0, 0}}}}},
                           0.8)}}});
    // Both directions share the threshold 0.1, so a tiny Forward value leaves the legs at rest.
    // The short durations blend the stride in and out.
    json legTransitions = json::array(
        {{{"from", "Idle"}, {"to", "Walk"}, {"duration", 0.15},
          {"conditions", {{{"parameter", "Forward"}, {"mode", "greater"}, {"threshold", 0.1}}}}},
         {{"from", "Walk"}, {"to", "Idle"}, {"duration", 0.2},
          {"conditions", {{{"parameter", "Forward"}, {"mode", "less"}, {"threshold", 0.1}}}}}});
    json armStates = json::array(), armTransitions = json::array();
    for (const HoldType& h : HoldTypes()) {
        // Every hold type yields two states, for example "Rifle" and "RifleShoot". The transitions
        // below refer to them by these strings.
        std::string hold = h.state, shoot = std::string(h.state) + "Shoot";
        armStates.push_back({{"name", hold}, {"loop", true}, {"length", 1},
                             {"clip", RotClip({{armR, {{0, h.right}}}, {armL, {{0, h.left}}}}, 0)}});
        // The kick is added to the hold pose: for the pistol the right arm goes from -85 to -97
        // about x and the left from -80 to -88. The clip peaks at 0.05 and is back on the hold
        // pose at 0.2, so returning to the hold state shows no jump.
        V3 kick = h.right + V3{-12, 0, 0}, kickL = h.left + V3{-8, 0, 0};
        armStates.push_back({{"name", shoot},
                             {"length", 0.2},
                             {"clip", RotClip({{armR, {{0, h.right}, {0.05, kick}, {0.2, h.right}}},
                                               {armL, {{0, h.left}, {0.05, kickL}, {0.2, h.left}}}},
                                              0.2)}});
        armTransitions.push_back({{"from", hold}, {"to", shoot}, {"conditions", {{{"parameter", "Shoot"}}}}});
        // The firing state leaves by exit time and leads back to its own hold alone. A change of
        // HoldingType during a shot therefore takes effect after the arms have returned to the
        // hold.
        armTransitions.push_back({{"from", shoot}, {"to", hold}, {"exitTime", 1}});
        // Links each hold directly to the three others, so a weapon change needs no detour through
        // Unarmed. Four holds give 12 such transitions, plus 8 for entering and leaving the firing
        // states.
        for (const HoldType& other : HoldTypes())
            if (other.id != h.id)
                armTransitions.push_back({{"from", hold}, {"to", other.state}, {"duration", 0.15},
                                          {"conditions", {{{"parameter", "HoldingType"}, {"mode", "equals"}, {"threshold", other.id}}}}});
    }
    // Legs and arms are separate layers with curves on different objects, so walking and shooting
    // can run at the same time. A defaultState must be the name of a state in its own layer.
    return {{"parameters",
             {{{"name", "HoldingType"}, {"type", "int"}},
              {{"name", "Forward"}, {"type", "float"}},
              {{"name", "Shoot"}, {"type", "trigger"}}}},
            {"layers",
             {{{"name", "Legs"}, {"defaultState", "Idle"}, {"states", legStates}, {"transitions", legTransitions}},
              {{"name", "Arms"}, {"defaultState", "Unarmed"}, {"states", armStates}, {"transitions", armTransitions}}}}};
}

// One weapon the body can show. The name has two uses: it is written as WeaponName, and with "tp"
// in front it is the id of the model in the weapon socket. flash tells whether a shot uses the
// shared muzzle flash.
struct BodyWeapon {
    const char* name;
    int holdType;
    bool flash;
};
inline const std::vector<BodyWeapon>& BodyWeapons() {
    // An entry here needs a model with the matching "tp" id in NetworkPlayerTemplate, or its
    // reference points at nothing. The launcher and the flamethrower borrow the rifle's hold, 2.
    // The flamethrower has no flash, as the body carries a separate flame jet.
    static const std::vector<BodyWeapon> w = {{"Pistol", 1, true},
                                              {"Rifle", 2, true},
                                              {"Shotgun", 2, true},
                                              {"SledgeHammer", 3, false},
                                              {"BuildingHammer", 3, false},
                                              {"RocketLauncher", 2, true},
                                              {"Flamethrower", 2, false}};
    return w;
}

// The origin is the body's centre, as on the first-person rig whose pose the owner copies onto it.
inline json NetworkPlayerTemplate() {
    json root = {{"name", "Player"}, {"layer", "NetPlayer"}};
    // Lowers everything visible by 1 so that the root stays at the body's centre. Hips then sits
    // at -1 + 0.95 = -0.05 and the soles, 0.95 lower, at -1.
    json character = Obj("Character", {0, -1, 0});
    json hips = Obj("Hips", {0, 0.95, 0});
    AddChild(hips, Cube("Pelvis", {0, 0, 0}, {0.34, 0.2, 0.2}, kPants));
    AddChild(hips, ThirdPersonLeg("LegL", -1));
    AddChild(hips, ThirdPersonLeg("LegR", 1));
    // Head, arms, weapon socket and blood hang below the spine, while the legs hang below the
    // hips. Turning the spine therefore tilts the upper body and leaves the legs where they are.
    // The id lets the NetworkPlayer component reach it.
    json spine = WithId(Obj("Spine", {0, 0.1, 0}), "Spine");
    AddChild(spine, Cube("Torso", {0, 0.3, 0}, {0.42, 0.55, 0.24}, kShirt));
    json head = Obj("Head", {0, 0.72, 0});
    AddChild(head, Cube("Face", {0, 0, 0}, {0.24, 0.26, 0.25}, kSkin));
    AddChild(head, Cube("Hair", {0, 0.12, -0.01}, {0.25, 0.06, 0.26}, kHair));
    AddChild(spine, head);
    AddChild(spine, ThirdPersonArm("ArmL", -1));
    AddChild(spine, ThirdPersonArm("ArmR", 1));
    // In front of the chest, so the pitch of the spine aims the weapon too.
    json socket = Obj("WeaponSocket", {0.12, 0.3, 0.42});
    // The id is passed to the builder and also set on the returned object; the weapon table below
    // finds the model by the latter. All models share this socket.
    AddChild(socket, WithId(PistolModel("tpPistol"), "tpPistol"));
    AddChild(socket, WithId(RifleModel("tpRifle"), "tpRifle"));
    AddChild(socket, WithId(ShotgunModel("tpShotgun"), "tpShotgun"));
    json sledge = SledgeHammerModel();
    // The hammer builders take no id, so it is set afterwards, replacing one they may have set
    // themselves. The string must equal "tp" plus the name in BodyWeapons.
    sledge["id"] = "tpSledgeHammer";
    AddChild(socket, sledge);
    json builder = BuildingHammerModel();
    builder["id"] = "tpBuildingHammer";
    AddChild(socket, builder);
    // Passing false asks for the plain third-person models: the launcher comes without its
    // RocketLauncher component, and the flamethrower without jet, loop sound and behaviour.
    AddChild(socket, WithId(LauncherModel("tpRocketLauncher", false), "tpRocketLauncher"));
    AddChild(socket, WithId(FlamethrowerModel("tpFlamethrower", false), "tpFlamethrower"));
    // One flash serves all weapons that have one. It sits in the socket rather than in a model, so
    // its position does not follow the barrel length of the weapon in hand.
    json flash = WithId(Obj("MuzzleFlash", {0, 0.07, 0.6}), "BodyMuzzleFlash");
    AddComponent(flash, MuzzleFlashSystem());
    AddChild(socket, flash);
    json flames = WithId(Obj("Flames", {0, 0.07, 0.6}), "BodyFlames");
    // Stands in for the jet that the third-person flamethrower lacks. One play emits for 0.15 s at
    // 120 per second, about 18 particles, so several plays in a row fit below the cap of 80.
    AddComponent(flames, InlineParticles({{"looping", false}, {"playOnAwake", false}, {"duration", 0.15}, {"rateOverTime", 120},
                                          {"startLifetime", {0.3, 0.5}}, {"startSpeed", {6, 9}}, {"startSize", {0.15, 0.3}},
                                          {"startColor", {1.0, 0.9, 0.5, 0.9}}, {"startColor2", {1.0, 0.55, 0.15, 0.9}},
                                          {"randomColor", true}, {"endColor", {0.8, 0.2, 0.05, 0}}, {"endSize", 5.0},
                                          {"gravityModifier", -0.2}, {"drag", 1.5}, {"shape", 1}, {"shapeRadius", 0.03},
                                          {"coneAngle", 8}, {"maxParticles", 80}}));
    AddChild(socket, flames);
    AddChild(spine, socket);
    // The torso is 0.24 deep, so its front lies at z = 0.12; 0.13 puts the source a centimetre
    // outside and keeps the spray from starting within the box.
    json blood = WithId(Obj("Blood", {0, 0.35, 0.13}), "BodyBlood");
    AddComponent(blood, InlineParticles({{"looping", false}, {"playOnAwake", false}, {"duration", 0.2}, {"rateOverTime", 0},
                                         {"bursts", {{0, 14}}}, {"startLifetime", {0.4, 0.8}}, {"startSpeed", {1, 3}},
                                         {"startSize", {0.03, 0.07}}, {"startColor", {0.45, 0, 0, 1}},
                                         {"startColor2", {0.75, 0.04, 0.03, 1}}, {"randomColor", true},
                                         {"endColor", {0.6, 0.6, 0.6, 0}}, {"gravityModifier", 1.0}, {"shape", 0},
                                         {"shapeRadius", 0.05}, {"maxParticles", 32}}));
    AddChild(spine, blood);
    AddChild(hips, spine);
    AddChild(character, hips);
    AddChild(root, character);

    // Attached to the root and not to the spine, so the name does not tilt with the aim. The hair
    // ends at about 0.92 above the root, which leaves the plate some 0.18 clear of the head. The
    // text is empty in the template.
    json plate = WithId(Obj("NicknamePlate", {0, 1.1, 0}), "NicknamePlate");
    json name = {{"name", "Name"}};
    AddComponent(name, {{"type", "RectTransform"}, {"sizeDelta", {200, 40}}});
    AddComponent(name, {{"type", "Text"}, {"text", ""}, {"fontSize", 28}, {"alignment", 4}, {"wrap", false}});
    AddChild(plate, name);
    AddChild(root, plate);

    // The pistol's entry, for example, has the name "Pistol", a reference to "tpPistol", hold id 1
    // and the flash switched on.
    json weapons = json::array();
    for (const BodyWeapon& w : BodyWeapons())
        weapons.push_back({{"WeaponName", w.name},
                           {"WeaponInHands", RefTo(std::string("tp") + w.name)},
                           {"HoldTypeAnimId", w.holdType},
                           {"MuzzleFlash", w.flash}});
    AddComponent(root, {{"type", "NetworkObject"}, {"TemplatePath", "Network/Player"}});
    AddComponent(root, {{"type", "NetworkTransform"}, {"OwnerAuthoritative", true}});
    // Kinematic and a trigger: the owner's copy sits exactly on the owner's own rig and must not push it.
    AddComponent(root, {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}});
    // Half the height either side of the centre spans -0.98 to 0.92, from just above the soles to
    // the top of the hair. The radius 0.35 also covers the arms' shoulder points at 0.27.
    AddComponent(root, {{"type", "CapsuleCollider"}, {"isTrigger", true}, {"radius", 0.35}, {"height", 1.9}, {"center", {0, -0.03, 0}}});
    AddComponent(root, {{"type", "Damagable"}});
    AddComponent(root, {{"type", "AudioSource"}, {"spatialBlend", 1}, {"minDistance", 2}, {"playOnAwake", false}});
    AddComponent(root, {{"type", "Animator"}, {"controller", "Network/PlayerBody"}});
    // Each reference needs an object with that id in the tree built above: Spine, BodyFlames,
    // BodyMuzzleFlash, BodyBlood and NicknamePlate.
    AddComponent(root, {{"type", "NetworkPlayer"},
                        {"weapons", weapons},
                        {"spine", RefTo("Spine")},
                        {"RotationOffset", 0},
                        {"Flames", RefTo("BodyFlames")},
                        {"MuzzleFlash", RefTo("BodyMuzzleFlash")},
                        {"Blood", RefTo("BodyBlood")},
                        {"NicknamePlate", RefTo("NicknamePlate")},
                        {"DamageSound", "Body/PlayerDamage"}});
    return root;
}

// ---- ragdolls --------------------------------------------------------------------------------------------------

struct RagdollBone {
    // Used as the object's name and as its id, so joints, the renderer's bone list and the hand
    // references all find the bone by this string.
    const char* name;
    V3 pos, rot;    // in the ragdoll's space, feet at the origin
    V3 size;        // the collider's box (the head uses a sphere of size.x / 2)
    double mass;
    const char* parent;  // the body it is jointed to
    V3 anchor;           // joint point in the bone's own space
    int skinGroup;       // the body mesh's sub-mesh for a hand (0 left, 1 right); -1: drawn as a box of `cloth`
    const char* cloth;
};

// The bones are siblings under the root: each is simulated on its own and held to its parent by a joint.
inline std::vector<RagdollBone> RagdollBones(bool handsUp) {
    // Raising the arms turns them over, so the anchors change sign with the heights. Lowered, the
    // shoulder joint is at 1.25 + 0.27 = 1.52; raised, at 1.84 - 0.27 = 1.57. The wrist is at 0.88
    // + 0.07 = 0.95, the arm's lower end, or at 2.2 - 0.07 = 2.13, just short of its upper end at
    // 2.14.
    double armY = handsUp ? 1.84 : 1.25, handY = handsUp ? 2.2 : 0.88, armAnchor = handsUp ? -0.27 : 0.27,
           handAnchor = handsUp ? -0.07 : 0.07;
    // The pelvis has an empty parent and is the free end of the joint tree. Anchors lie where two
    // boxes meet: the chest's is at 1.3 - 0.24 = 1.06, the top of the pelvis at 0.95 + 0.11. Head
    // and hands have no cloth; the hands are recognised by skinGroup, and the head stays out of
    // the skinned mesh.
    return {{"Pelvis", {0, 0.95, 0}, {}, {0.34, 0.22, 0.22}, 12, "", {}, -1, "Materials/Characters/Pants"},
            {"Chest", {0, 1.3, 0}, {}, {0.42, 0.48, 0.24}, 15, "Pelvis", {0, -0.24, 0}, -1, "Materials/Characters/Shirt"},
            {"Head", {0, 1.7, 0}, {}, {0.28, 0.28, 0.28}, 4, "Chest", {0, -0.14, 0}, -1, ""},
            {"ArmL", {-0.3, armY, 0}, {}, {0.12, 0.6, 0.12}, 4, "Chest", {0, armAnchor, 0}, -1, "Materials/Characters/Shirt"},
            {"ArmR", {0.3, armY, 0}, {}, {0.12, 0.6, 0.12}, 4, "Chest", {0, armAnchor, 0}, -1, "Materials/Characters/Shirt"},
            {"HandL", {-0.3, handY, 0}, {}, {0.1, 0.14, 0.07}, 1, "ArmL", {0, handAnchor, 0}, 0, ""},
            {"HandR", {0.3, handY, 0}, {}, {0.1, 0.14, 0.07}, 1, "ArmR", {0, handAnchor, 0}, 1, ""},
            {"LegL", {-0.1, 0.45, 0}, {}, {0.16, 0.9, 0.17}, 8, "Pelvis", {0, 0.45, 0}, -1, "Materials/Characters/Pants"},
            {"LegR", {0.1, 0.45, 0}, {}, {0.16, 0.9, 0.17}, 8, "Pelvis", {0, 0.45, 0}, -1, "Materials/Characters/Pants"}};
}

// The bones the body mesh follows, in its bone index order: the hands, then the dressed bones.
inline std::vector<RagdollBone> RagdollSkinnedBones(bool handsUp) {
    // Two passes give the fixed order HandL, HandR, Pelvis, Chest, ArmL, ArmR, LegL, LegR. The
    // order does not depend on handsUp, which is why one mesh, with bone indices 0 to 7, fits both
    // ragdolls.
    std::vector<RagdollBone> out;
    for (const RagdollBone& b : RagdollBones(handsUp))
        if (b.skinGroup >= 0) out.push_back(b);
    for (const RagdollBone& b : RagdollBones(handsUp))
        if (b.skinGroup < 0 && *b.cloth) out.push_back(b);
    return out;
}

// Compares as std::string, because == on two char pointers would compare addresses instead of
// text.
inline bool IsLeg(const RagdollBone& b) { return std::string(b.name) == "LegL" || std::string(b.name) == "LegR"; }

// The whole body but the head in one skinned mesh drawn in one call: sub-meshes 0 and 1 are the hands (losing
// one swaps its material for the clear one), 2 the clothes and boots. Colours are in the vertices, so every
// sub-mesh draws with one white material. Each box is given in its bone's own space with the bone's index per
// vertex, as the skinned renderer expects.
inline json RagdollBodyMesh() {
    // The choice of pose has no effect here: only sizes, names, groups and cloth are read, and the
    // boxes are written relative to their bones.
    const std::vector<RagdollBone> bones = RagdollSkinnedBones(false);
    std::vector<std::vector<uint32_t>> groups(3);
    json vertices = json::array(), normals = json::array(), colors = json::array(), boneIndices = json::array();
    // Adds 24 vertices and 36 indices per box. Corners are not shared between faces, since each
    // face needs its own normal. The four vertex arrays must grow together, as one index addresses
    // all of them.
    auto addBox = [&](const V3& centre, const V3& size, uint32_t boneIndex, const std::string& material, size_t group) {
        // The faces of the built-in cube: normal and two spanning axes, corners clockwise seen from outside.
        const double faces[6][3][3] = {
            {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
            {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
        };
        const double extent[3] = {size.x, size.y, size.z}, at[3] = {centre.x, centre.y, centre.z};
        const json rgba = MaterialRgba(material);
        for (const auto& f : faces) {
            // Taken before the face's corners are added, so it is the index of the first one. The
            // second face of the first box starts at 4 and gives the triangles 4, 5, 6 and 4, 6,
            // 7.
            uint32_t base = static_cast<uint32_t>(vertices.size());
            const double corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            for (const auto& c : corners) {
                double p[3];
                // Moves half a unit out along the normal and half a unit either way along the two
                // axes, then scales. For the pelvis, the corner (1, 0) of the first face is (0.5,
                // -0.5, -0.5) times the size, so (0.17, -0.11, -0.11).
                for (int a = 0; a < 3; ++a)
                    p[a] = at[a] + (f[0][a] * 0.5 + f[1][a] * (c[0] - 0.5) + f[2][a] * (c[1] - 0.5)) * extent[a];
                vertices.push_back({R(p[0]), R(p[1]), R(p[2])});
                normals.push_back({f[0][0], f[0][1], f[0][2]});
                colors.push_back(rgba);
                boneIndices.push_back(boneIndex);
            }
            for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) groups[group].push_back(base + i);
        }
    };
    // i is written into the vertices as the bone index, so it has to match the position of the
    // same bone in the list that Ragdoll gives to the renderer.
    for (uint32_t i = 0; i < bones.size(); ++i) {
        const RagdollBone& b = bones[i];
        if (b.skinGroup >= 0) {
            addBox({}, b.size, i, kSkin, static_cast<size_t>(b.skinGroup));
            continue;
        }
        addBox({}, b.size, i, b.cloth, 2);
        // The boot is bound to the leg's bone and has no body of its own. Its sole reaches -0.42 -
        // 0.04 = -0.46, a centimetre below the leg's box.
        if (IsLeg(b)) addBox({0, -0.42, 0.03}, {0.17, 0.08, 0.24}, i, kBoots, 2);
    }
    json indices = json::array(), subMeshes = json::array();
    for (const auto& g : groups) {
        // Start and count must be stored before the group's indices are appended, because the
        // current size is the start. The result is [0, 36], [36, 36] and [72, 288]: one box for
        // each hand, then eight boxes of clothes and boots.
        subMeshes.push_back({indices.size(), g.size()});
        for (uint32_t i : g) indices.push_back(i);
    }
    return {{"vertices", vertices}, {"normals", normals}, {"colors", colors}, {"indices", indices},
            {"subMeshes", subMeshes}, {"boneIndices", boneIndices}};
}

// The flag selects more than the name: the static figure has raised arms, kinematic bodies and
// stumps at the upper arm ends, and passes Static on to HumanRagdoll. Both variants use the same
// mesh and the same bone ids.
inline json Ragdoll(bool isStatic) {
    const std::string name = isStatic ? "RagdollStatic" : "Ragdoll";
    json root = {{"name", name}};
    for (const RagdollBone& b : RagdollBones(isStatic)) {
        json o = WithId(Obj(b.name, b.pos, b.rot), b.name);
        if (std::string(b.name) == "Head") {
            // The sphere gets half the head's width, 0.28 / 2 = 0.14. That is also the distance to
            // the neck joint's anchor, which so lies on the sphere's lowest point.
            AddComponent(o, {{"type", "SphereCollider"}, {"radius", R(b.size.x / 2)}});
            // The parts a hit can knock off: separate objects drawn together; the batch drops a part once it is hidden.
            AddComponent(o, {{"type", "StaticMeshBatch"}});
            // These boxes draw the head, which the skinned mesh leaves out. Their ids are repeated
            // in HeadParts below, so a part added here must be listed there as well.
            AddChild(o, WithId(Cube("Cranium", {0, 0.08, 0}, {0.24, 0.1, 0.25}, kSkin), "Cranium"));
            AddChild(o, WithId(Cube("Hair", {0, 0.145, -0.01}, {0.25, 0.04, 0.26}, kHair), "Hair"));
            AddChild(o, WithId(Cube("Face", {0, -0.03, 0.095}, {0.22, 0.14, 0.06}, kSkin), "Face"));
            AddChild(o, WithId(Cube("BackOfHead", {0, -0.03, -0.09}, {0.22, 0.14, 0.07}, kHair), "BackOfHead"));
            AddChild(o, WithId(Cube("SideL", {-0.11, -0.03, 0}, {0.04, 0.14, 0.12}, kSkin), "SideL"));
            AddChild(o, WithId(Cube("SideR", {0.11, -0.03, 0}, {0.04, 0.14, 0.12}, kSkin), "SideR"));
            AddChild(o, WithId(Cube("Jaw", {0, -0.115, 0.02}, {0.2, 0.05, 0.2}, kSkin), "Jaw"));
        } else {
            AddComponent(o, {{"type", "BoxCollider"}, {"size", J(b.size)}});
        }
        AddComponent(o, {{"type", "Rigidbody"}, {"mass", b.mass}, {"drag", 0.05}, {"angularDrag", 0.5},
                         {"isKinematic", isStatic}});
        // Tests the first character, so an empty string means no joint; the pointer itself must
        // not be null. In the table this leaves out the pelvis alone.
        if (*b.parent)
            AddComponent(o, {{"type", "CharacterJoint"}, {"connectedBody", RefTo(b.parent)}, {"anchor", J(b.anchor)},
                             {"axis", {1, 0, 0}}, {"swingAxis", {0, 0, 1}}, {"lowTwistLimit", -30}, {"highTwistLimit", 30},
                             {"swing1Limit", 40}, {"swing2Limit", 40}});
        std::string bn = b.name;
        if (bn == "ArmL" || bn == "ArmR") {
            // The stump shown when the hand is lost.
            bool up = isStatic;
            // The arm's box ends 0.3 from its centre, so 0.31 places the stump just beyond the end
            // where the hand is. With raised arms that is the upper end, hence the changed sign,
            // also for the bone that sticks out of the flesh.
            json stump = WithId(Obj(bn == "ArmL" ? "LeftHandBone" : "RightHandBone", {0, up ? 0.31 : -0.31, 0}),
                                bn == "ArmL" ? "LeftHandBone" : "RightHandBone");
            AddChild(stump, Cube("Bone", {0, up ? 0.03 : -0.03, 0}, {0.035, 0.06, 0.035}, kBone));
            AddChild(stump, Cube("Flesh", {0, 0, 0}, {0.1, 0.02, 0.1}, kFlesh));
            // Hidden until the hand is lost, also on the posed figure, which keeps it as authored.
            stump["active"] = false;
            AddChild(o, stump);
        }
        if (bn == "Chest") {
            // The turn of -90 about x points the object's +z straight up. The offset 0.27 is just
            // above the chest's top at 0.24, where the neck would be.
            json jet = WithId(Obj("BloodStream", {0, 0.27, 0}, {-90, 0, 0}), "BloodStream");
            AddComponent(jet, InlineParticles({{"looping", true}, {"playOnAwake", true}, {"duration", 1}, {"rateOverTime", 40},
                                               {"startLifetime", {0.5, 0.9}}, {"startSpeed", {1.5, 3}},
                                               {"startSize", {0.03, 0.06}}, {"startColor", {0.5, 0, 0, 1}},
                                               {"startColor2", {0.7, 0.03, 0.02, 1}}, {"randomColor", true},
                                               {"endColor", {0.4, 0, 0, 0.6}}, {"gravityModifier", 1}, {"shape", 1},
                                               {"shapeRadius", 0.02}, {"coneAngle", 12}, {"simulationSpace", 1},
                                               {"maxParticles", 60}}));
            AddChild(o, jet);
        }
        AddChild(root, o);
    }
    json skinnedBones = json::array();
    // References are listed in the mesh's bone index order. Building the list from the same
    // function keeps vertices and bones matched when the table changes.
    for (const RagdollBone& b : RagdollSkinnedBones(isStatic)) skinnedBones.push_back(RefTo(b.name));
    const std::string painted = "Materials/Characters/VertexColored";
    // One material slot per sub-mesh, in the order left hand, right hand, clothes. All three start
    // out the same because the colours come from the vertices.
    AddComponent(root, {{"type", "SkinnedMeshRenderer"},
                        {"mesh", "Models/Ragdoll/Body"},
                        {"bones", skinnedBones},
                        {"rootBone", RefTo("Pelvis")},
                        {"materials", {painted, painted, painted}}});
    AddComponent(root, {{"type", "Damagable"}});
    // LeftHandId and RightHandId are the hands' sub-mesh numbers and must agree with skinGroup in
    // the bone table. Renderer refers to the root itself, which works through the id set just
    // below.
    AddComponent(root, {{"type", "HumanRagdoll"},
                        {"HeadCollider", RefTo("Head")},
                        {"BloodStream", RefTo("BloodStream")},
                        {"Transparent", "Materials/Characters/Transparent"},
                        {"LeftHandId", 0},
                        {"RightHandId", 1},
                        {"RightHandBone", RefTo("RightHandBone")},
                        {"LeftHandBone", RefTo("LeftHandBone")},
                        {"RightHand", RefTo("HandR")},
                        {"LeftHand", RefTo("HandL")},
                        {"Renderer", RefTo(name)},
                        {"HeadParts",
                         {RefTo("Cranium"), RefTo("Hair"), RefTo("Face"), RefTo("BackOfHead"), RefTo("SideL"),
                          RefTo("SideR"), RefTo("Jaw")}},
                        {"HitSound", "Body/BodyHit"},
                        {"Static", isStatic}});
    root["id"] = name;
    return root;
}

// ---- supply crate --------------------------------------------------------------------------------------------

inline json SupplyCrate() {
    const std::string olive = "Materials/Props/CrateOlive", stripe = "Materials/Props/CrateStripe";
    json c = {{"name", "SupplyCrate"}, {"tag", "SupplyCrate"}};
    // The collider stands on the ground, from 0 to 0.8. The lid, stripes and handles reach
    // slightly beyond it and have no collision, since Cube adds a mesh and a renderer but no
    // collider.
    AddComponent(c, {{"type", "BoxCollider"}, {"size", {1.2, 0.8, 0.8}}, {"center", {0, 0.4, 0}}});
    AddComponent(c, {{"type", "Damagable"}});
    // What makes it a siege crate: the one the operators hunt and the players defend.
    AddComponent(c, {{"type", "SiegeSupply"}});
    // Its boxes never move or hide on their own: drawn as one mesh per material.
    AddComponent(c, {{"type", "StaticMeshBatch"}});
    AddChild(c, Cube("Box", {0, 0.4, 0}, {1.2, 0.8, 0.8}, olive));
    AddChild(c, Cube("Lid", {0, 0.82, 0}, {1.24, 0.06, 0.84}, olive));
    // The stripe spans z from 0.395 to 0.415, so it starts inside the box and stands 1.5 cm proud
    // of its face at 0.4. No two visible faces share a plane, which would flicker.
    AddChild(c, Cube("StripeFront", {0, 0.4, 0.405}, {1.0, 0.12, 0.02}, stripe));
    AddChild(c, Cube("StripeBack", {0, 0.4, -0.405}, {1.0, 0.12, 0.02}, stripe));
    AddChild(c, Cube("HandleL", {-0.61, 0.55, 0}, {0.04, 0.06, 0.3}, "Materials/Weapons/Rubber"));
    AddChild(c, Cube("HandleR", {0.61, 0.55, 0}, {0.04, 0.06, 0.3}, "Materials/Weapons/Rubber"));
    // Siege players start beside the crate they defend: spawn points are its direct children.
    const V3 spots[3] = {{1.6, 1.1, 0}, {-1.6, 1.1, 0}, {0, 1.1, -1.6}};
    for (int i = 0; i < 3; ++i) {
        // Names count from 1, and the tag marks each point too. At 1.1 a player's origin, the
        // body's centre, leaves the soles 0.1 above the crate's base. The points lie left, right
        // and behind, with the front at +z left free.
        json s = Obj("SiegeSpawnpoint " + std::to_string(i + 1), spots[i]);
        s["tag"] = "SiegeSpawnpoint";
        AddChild(c, s);
    }
    return c;
}

}  // namespace mapgen
