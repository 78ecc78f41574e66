// Siege content: the operator, its animator, the breaching charge, the link through a wall hole, the siege
// parts of the supply crate, and the pieces a Siege map places (wave manager, end title, operator spawn
// areas, wall markers along breachable walls). Scene pieces are plain JSON so towngen uses them too.
#pragma once

#include <string>

#include "Characters.h"
#include "FireWeapons.h"  // defines the models Characters.h declares
#include "Common.h"
#include "Hud.h"
#include "Models.h"

namespace mapgen {

const std::string kOpUniform = "Materials/Characters/OperatorUniform", kOpGear = "Materials/Characters/OperatorGear",
                  kOpHelmet = "Materials/Characters/OperatorHelmet", kOpBeam = "Materials/Characters/FlashlightBeam",
                  kOpLens = "Materials/Characters/FlashlightLens", kCharge = "Materials/Props/Charge",
                  kChargeLight = "Materials/Props/ChargeLight";

inline void WriteSiegeMaterials() {
    WriteJson(kOpUniform + ".json", {{"color", "#3E4636"}});
    WriteJson(kOpGear + ".json", {{"color", "#22261F"}});
    WriteJson(kOpHelmet + ".json", {{"color", "#2F3429"}});
    WriteJson(kOpBeam + ".json", {{"color", "#FFF3C42E"}, {"renderMode", "Transparent"}, {"lit", false}});
    WriteJson(kOpLens + ".json", {{"color", "#FFF8D8"}, {"lit", false}});
    WriteJson(kCharge + ".json", {{"color", "#B8A272"}});
    WriteJson(kChargeLight + ".json", {{"color", "#FF2A1A"}, {"lit", false}});
}

// The player body's animator with the spine's level pivot in the arm paths and the "Turn" parameter.
inline json OperatorController() {
    json c = PlayerBodyController();
    for (auto& layer : c["layers"])
        for (auto& state : layer["states"])
            for (auto& curve : state["clip"]["curves"]) {
                std::string path = curve["path"];
                const std::string spine = "Character/Hips/Spine/";
                if (path.rfind(spine, 0) == 0) curve["path"] = spine + "Level/" + path.substr(spine.size());
            }
    c["parameters"].push_back({{"name", "Turn"}, {"type", "float"}});
    return c;
}

inline json TracerSystem() {
    return InlineParticles({{"looping", false}, {"playOnAwake", false}, {"duration", 0.1}, {"rateOverTime", 0},
                            {"bursts", {{0, 30}}}, {"startLifetime", {0.08, 0.12}}, {"startSpeed", {180, 300}},
                            {"startSize", {0.03, 0.05}}, {"startColor", {1.0, 0.9, 0.55, 1}},
                            {"endColor", {1.0, 0.6, 0.2, 0}}, {"endSize", 0.8}, {"shape", 1}, {"shapeRadius", 0},
                            {"coneAngle", 0}, {"maxParticles", 30}});
}

// A soldier built like the player body, feet at the origin (where the navigation agent keeps it). The spine
// pivot holds the upper body level at a pitch of 90 degrees, as the AI body expects.
inline json SiegeOperator() {
    json root = {{"name", "SiegeOperator"}, {"layer", "Ai"}};
    json character = Obj("Character");
    json hips = Obj("Hips", {0, 0.95, 0});
    AddChild(hips, Cube("Pelvis", {0, 0, 0}, {0.34, 0.2, 0.2}, kOpUniform));
    for (double side : {-1.0, 1.0}) {
        json leg = Obj(side < 0 ? "LegL" : "LegR", {side * 0.1, 0, 0});
        AddChild(leg, Cube("Leg", {0, -0.44, 0}, {0.15, 0.84, 0.16}, kOpUniform));
        AddChild(leg, Cube("Knee", {0, -0.5, 0.08}, {0.15, 0.1, 0.04}, kOpGear));
        AddChild(leg, Cube("Boot", {0, -0.9, 0.03}, {0.16, 0.1, 0.25}, kBoots));
        AddChild(hips, leg);
    }
    json spine = WithId(Obj("Spine", {0, 0.1, 0}, {90, 0, 0}), "OpSpine");
    json level = Obj("Level", {}, {-90, 0, 0});
    AddChild(level, Cube("Torso", {0, 0.3, 0}, {0.42, 0.55, 0.24}, kOpUniform));
    AddChild(level, Cube("Vest", {0, 0.33, 0}, {0.46, 0.42, 0.3}, kOpGear));
    json head = Obj("Head", {0, 0.72, 0});
    AddChild(head, Cube("Face", {0, 0, 0}, {0.24, 0.26, 0.25}, kSkin));
    AddChild(head, Cube("Helmet", {0, 0.12, -0.01}, {0.29, 0.12, 0.3}, kOpHelmet));
    AddChild(head, Cube("Goggles", {0, 0.03, 0.13}, {0.22, 0.06, 0.02}, kOpGear));
    AddChild(level, head);
    for (double side : {-1.0, 1.0}) {
        json arm = Obj(side < 0 ? "ArmL" : "ArmR", {side * 0.27, 0.52, 0});
        AddChild(arm, Cube("Sleeve", {0, -0.28, 0}, {0.12, 0.56, 0.12}, kOpUniform));
        AddChild(arm, Cube("Glove", {0, -0.62, 0}, {0.1, 0.12, 0.1}, kOpGear));
        AddChild(level, arm);
    }
    json socket = Obj("WeaponSocket", {0.12, 0.3, 0.42});
    AddChild(socket, WithId(RifleModel("opRifle"), "opRifle"));
    json flash = WithId(Obj("MuzzleFlash", {0, 0.07, 0.6}), "OpMuzzleFlash");
    AddComponent(flash, MuzzleFlashSystem());
    AddChild(socket, flash);
    json tracer = WithId(Obj("Tracer", {0, 0.066, 0.62}), "OpTracer");
    AddComponent(tracer, TracerSystem());
    AddChild(socket, tracer);
    // Under the barrel: a lens and a faint beam that reads as a torch in the fog.
    json torch = WithId(Obj("Flashlight", {0, 0.02, 0.45}), "OpFlashlight");
    AddChild(torch, Cube("Lens", {0, 0, 0.03}, {0.04, 0.04, 0.02}, kOpLens));
    json beam = Cube("Beam", {0, 0, 3.1}, {0.35, 0.35, 6}, kOpBeam);
    beam["components"][1]["castShadows"] = false;
    AddChild(torch, beam);
    AddChild(socket, torch);
    AddChild(level, socket);
    AddChild(spine, level);
    AddChild(hips, spine);
    AddChild(character, hips);
    AddChild(root, character);

    AddComponent(root, {{"type", "NetworkObject"}, {"TemplatePath", "Ai/SiegeOperator"}});
    AddComponent(root, {{"type", "NetworkTransform"}});
    AddComponent(root, {{"type", "NavMeshAgent"}, {"speed", 3.5}, {"radius", 0.35}, {"height", 1.8},
                        {"acceleration", 10}, {"angularSpeed", 240}});
    // Kinematic: the agent moves it; players' shots and sight rays hit the capsule.
    AddComponent(root, {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}});
    AddComponent(root, {{"type", "CapsuleCollider"}, {"radius", 0.3}, {"height", 1.8}, {"center", {0, 0.9, 0}}});
    AddComponent(root, {{"type", "Damagable"}});
    // Something to aim at, not a quarry: only players are returned by the operators' search.
    AddComponent(root, {{"type", "AiTarget"}, {"IsPlayer", false}});
    AddComponent(root, {{"type", "AiHealth"}, {"Health", 6}, {"Ragdoll", "Ragdolls/Ragdoll"}});
    AddComponent(root, {{"type", "AudioSource"}, {"spatialBlend", 1}, {"minDistance", 3}, {"playOnAwake", false}});
    AddComponent(root, {{"type", "Animator"}, {"controller", "Ai/Operator"}});
    // Sight rays: everything but the operators themselves, the first-person rigs and what ignores rays.
    AddComponent(root, {{"type", "AiBase"},
                        {"Spine", RefTo("OpSpine")},
                        {"speedModifier", 0.4},
                        {"AccelLerp", 0.5},
                        {"TurnLerp", 0.2},
                        {"AgentDefaultSpeed", 3.5},
                        {"Range", 20},
                        {"FieldOfView", 60},
                        {"TargetLoS", 0xFFFFFFFFu & ~(1u << 2) & ~(1u << 8) & ~(1u << 12)}});
    AddComponent(root, {{"type", "SiegeOperatorAi"},
                        {"AttackRange", 10},
                        {"Flashlight", RefTo("OpFlashlight")},
                        {"MuzzleFlash", RefTo("OpMuzzleFlash")},
                        {"Tracer", RefTo("OpTracer")},
                        {"weapons",
                         {{{"WeaponInHands", RefTo("opRifle")},
                           {"ShootSound", "Weapons/RifleShot"},
                           {"damage", 4},
                           {"Interval", 0.35},
                           {"recoil", 4},
                           {"Spread", 3},
                           {"HoldTypeAnimId", 2},
                           {"MuzzleFlash", true}}}}});
    return root;
}

// A link across a wall, one metre out on either side: longer than the wall's obstacle with the agent radius.
inline json AiLink() {
    json l = {{"name", "Link"}};
    AddComponent(l, {{"type", "NavMeshLink"}, {"startPoint", {0, 0, -1}}, {"endPoint", {0, 0, 1}}, {"width", 0.45},
                     {"bidirectional", true}});
    return l;
}

// A block of explosive with a blinking light, blown by its own fuse.
inline json C4() {
    json c = {{"name", "C4"}};
    AddChild(c, Cube("Block", {0, 0, 0}, {0.28, 0.18, 0.07}, kCharge));
    AddChild(c, Cube("Detonator", {0.06, 0.03, 0.045}, {0.08, 0.06, 0.03}, kOpGear));
    AddChild(c, Cube("Light", {0.06, 0.03, 0.062}, {0.02, 0.02, 0.01}, kChargeLight));
    AddComponent(c, {{"type", "Rigidbody"}, {"mass", 1}, {"isKinematic", true}, {"useGravity", false}});
    AddComponent(c, {{"type", "BreachCharge"}, {"Fuse", 3}, {"Radius", 1.3}, {"VoxelSize", 0.2},
                     {"ExplosionSound", "Effects/Explosion"}});
    return c;
}

// What makes a crate a siege crate: the operators aim at its centre, and its health shows at the top of the
// screen of every peer that defends it. Not networked: the wave manager carries its choice and health.
inline void AddSiegeCrateParts(json& crate) {
    AddComponent(crate, {{"type", "AiTarget"}, {"IsPlayer", false}, {"TargetPoint", RefTo("CrateAim")}});
    AddChild(crate, WithId(Obj("AimPoint", {0, 0.45, 0}), "CrateAim"));
    json bar = WithId(Obj("HealthBar"), "CrateHealthRoot");
    bar["layer"] = "UI";
    AddComponent(bar, {{"type", "Canvas"}, {"referenceResolution", {1280, 720}}, {"matchWidthOrHeight", 1}, {"sortingOrder", 2}});
    AddComponent(bar, {{"type", "RectTransform"}});
    json frame = Widget("Frame", kTop, {0, -205}, {360, 22});
    AddComponent(frame, ImageComp(json::array({0, 0, 0, 0.55}), "", false));
    json fill = WithId(Stretched("Fill", 3), "CrateHealthFill");
    AddComponent(fill, {{"type", "Image"}, {"color", "#E0B040"}, {"raycastTarget", false}, {"imageType", 1},
                        {"fillMethod", 0}, {"fillAmount", 1}});
    AddChild(frame, fill);
    json label = Widget("Label", {0.5, 1}, {0, 16}, {360, 26});
    AddComponent(label, TextComp("Supplies", 22));
    AddComponent(label, {{"type", "LocalizedText"}});
    AddChild(frame, label);
    AddChild(bar, frame);
    AddChild(crate, bar);
    for (auto& c : crate["components"])
        if (c["type"] == "SiegeSupply") {
            c["HealthBar"] = RefTo("CrateHealthFill");
            c["HealthBarRoot"] = RefTo("CrateHealthRoot");
            c["MaxHealth"] = 400;
        }
}

inline void WriteSiegeTemplates() {
    WriteSiegeMaterials();
    WriteJson("animators/Ai/Operator.json", OperatorController());
    WriteJson("resources/Ai/SiegeOperator.json", SiegeOperator());
    WriteJson("resources/Ai/Link.json", AiLink());
    WriteJson("resources/C4.json", C4());
}

// ---- scene pieces ---------------------------------------------------------------------------------------------

// First among the components, so that in Demolition the object is gone before the others start (a structure
// would otherwise be registered, and counted by the peers' structure comparison, before it goes).
inline json SiegeOnly(json o) {
    if (!o.contains("components")) o["components"] = json::array();
    o["components"].insert(o["components"].begin(), json{{"type", "GamemodeObject"}, {"gamemode", 1}});
    return o;
}

// The wave manager with the charge's blast as every peer sees it.
inline json SiegeManagerObject() {
    return {{"name", "SiegeAiManager"},
            {"components",
             {{{"type", "SiegeAiManager"}, {"ExplosionSound", "Effects/Explosion"}, {"ExplosionEffect", "Effects/Explosion"}},
              {{"type", "NetworkObject"}}}}};
}

// The large title of a lost crate or a beaten wave, hidden until then.
inline json SiegeEndTitleObject() {
    json o = {{"name", "SiegeEndTitle"}, {"layer", "UI"}};
    AddComponent(o, {{"type", "Canvas"}, {"referenceResolution", {1280, 720}}, {"matchWidthOrHeight", 1}, {"sortingOrder", 3}});
    AddComponent(o, {{"type", "RectTransform"}});
    json panel = WithId(Widget("Panel", kCentre, {0, 40}, {760, 150}), "EndPanel");
    AddComponent(panel, ImageComp(json::array({0, 0, 0, 0.5}), "", false));
    json title = WithId(Widget("Title", kCentre, {0, 18}, {740, 80}), "EndTitle");
    AddComponent(title, TextComp("", 56, kMiddleCenter, "#FFD966"));
    AddChild(panel, title);
    json hint = WithId(Widget("Hint", kCentre, {0, -45}, {740, 36}), "EndHint");
    AddComponent(hint, TextComp("", 26));
    AddChild(panel, hint);
    AddChild(o, panel);
    AddComponent(o, {{"type", "SiegeEndTitle"}, {"Panel", RefTo("EndPanel")}, {"Title", RefTo("EndTitle")}, {"Hint", RefTo("EndHint")}});
    return SiegeOnly(o);
}

// A horizontal disc where operators come in: its sphere's radius (times the x scale) at the object's height.
inline json OperatorSpawnArea(const std::string& name, const V3& at, double radius) {
    json o = Obj(name, at);
    o["tag"] = "OperatorSpawnpoint";
    o["layer"] = "Ignore Raycast";
    AddComponent(o, {{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", R(radius)}});
    return SiegeOnly(o);
}

// A marker along a wall's base line, centred at `centre` and facing `yaw` (the wall's normal), with the wall's
// carving obstacle; its ends lie half the length to either side.
inline json WallMarker(const std::string& name, const V3& centre, double yaw, double length, double height,
                       double thickness) {
    json o = Obj(name, centre, {0, yaw, 0});
    const std::string id = name;
    AddChild(o, WithId(Obj("EndOne", {-length / 2, 0, 0}), id + " EndOne"));
    AddChild(o, WithId(Obj("EndTwo", {length / 2, 0, 0}), id + " EndTwo"));
    AddComponent(o, {{"type", "NavMeshObstacle"}, {"center", {0, R(height / 2), 0}},
                     {"size", {R(length), R(height), R(thickness + 0.1)}}, {"carving", true}});
    AddComponent(o, {{"type", "AiWall"}, {"EndOne", RefTo(id + " EndOne")}, {"EndTwo", RefTo(id + " EndTwo")}});
    return SiegeOnly(o);
}

}  // namespace mapgen
