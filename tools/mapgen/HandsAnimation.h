// The first-person hands animator: draw, idle, shot and reload states of every weapon, and the walking bob.
#pragma once

#include <string>
#include <vector>

#include "Common.h"

namespace mapgen {

// Where the two grip points sit in the hands' space (the camera's, near clip 0.02 m).
struct ArmPose {
    V3 rp, rr, lp, lr;  // right position, rotation; left position, rotation
    // Returns a new pose and leaves this one alone, so one idle pose can seed many keys. Rotations
    // are summed like positions, not composed as turns. The left rotation may be left out and then
    // stays as it was.
    ArmPose Offset(const V3& dr, const V3& drr, const V3& dl, const V3& dlr = {}) const {
        return {rp + dr, rr + drr, lp + dl, lr + dlr};
    }
};

struct PoseKey {
    double t;
    ArmPose pose;
};

// Only the pointer is kept until the clip is written, so `function` must outlive the spec; the
// string literals used below do.
struct ClipEventSpec {
    double t;
    const char* function;
};

// Every key feeds all four curves, so an arm that should rest still needs its pose in each key.
// Keys are written in the order given, unsorted, and `length` is not derived from the last key.
inline json ArmClip(const std::vector<PoseKey>& keys, double length, const std::vector<ClipEventSpec>& events = {}) {
    json curves = json::array();
    auto curve = [&](const char* path, const char* prop, auto pick) {
        json k = json::array();
        for (const PoseKey& key : keys) {
            V3 v = pick(key.pose);
            // One flat row per key: time, then x, y, z.
            k.push_back({R(key.t), R(v.x), R(v.y), R(v.z)});
        }
        curves.push_back({{"path", path}, {"property", prop}, {"keys", k}});
    };
    curve("RightArm", "position", [](const ArmPose& p) { return p.rp; });
    curve("RightArm", "rotation", [](const ArmPose& p) { return p.rr; });
    curve("LeftArm", "position", [](const ArmPose& p) { return p.lp; });
    curve("LeftArm", "rotation", [](const ArmPose& p) { return p.lr; });
    json clip = {{"curves", curves}, {"length", R(length)}};
    // A clip without events has no "events" entry at all, rather than an empty list.
    if (!events.empty()) {
        clip["events"] = json::array();
        for (const auto& e : events) clip["events"].push_back({{"time", R(e.t)}, {"function", e.function}});
    }
    return clip;
}

enum class ReloadKind { None, Magazine, ShellByShell };

// One weapon as the hands animate it. `id` is the value of "WeaponId" that draws it.
struct HandsWeapon {
    // Prefix of the weapon's state names, such as "PistolIdle". Transitions refer to states by
    // name, so it must be unique.
    std::string name;
    // Must be unique too: it is the equals test that selects this weapon's draw state.
    int id;
    ArmPose idle;
    double hitLength;
    std::vector<PoseKey> hitKeys;  // without the first and last key: both are the idle pose
    std::vector<ClipEventSpec> hitEvents;
    ReloadKind reload;
    double reloadLength;
    // For Magazine the idle pose is added at both ends, as with hitKeys. For ShellByShell the list
    // is used as it stands, so it must hold its own first and last key, and reloadLength covers
    // one shell.
    std::vector<PoseKey> reloadKeys;
    std::vector<ClipEventSpec> reloadEvents;
};

// The launcher's and the flamethrower's, defined with their models.
inline std::vector<HandsWeapon> FireHandsWeapons();

inline const ArmPose kLowered{{0.14, -0.5, 0.18}, {40, 0, 0}, {-0.14, -0.5, 0.18}, {40, 0, 0}};

inline std::vector<HandsWeapon> HandsWeapons() {
    std::vector<HandsWeapon> w;
    {
        ArmPose idle{{0.12, -0.15, 0.34}, {0, -3, 0}, {0.09, -0.185, 0.325}, {0, 12, -12}};
        V3 kick{0, 0.015, -0.045};
        ArmPose tilted = idle.Offset({-0.02, 0.03, -0.04}, {-15, 0, 25}, {-0.02, -0.03, -0.03});
        w.push_back({"Pistol", 1, idle, 0.25, {{0.04, idle.Offset(kick, {-12, 0, 0}, kick, {-8, 0, 0})}}, {},
                     ReloadKind::Magazine, 1.2,
                     {{0.25, tilted.Offset({}, {}, {-0.03, -0.2, -0.05})},
                      {0.55, tilted.Offset({}, {}, {0, -0.05, 0})},
                      {0.75, tilted},
                      {1.0, idle}},
                     {{0.55, "PlayTimedReloadSound"}}});
    }
    {
        ArmPose idle{{0.15, -0.175, 0.32}, {0, -4, 0}, {0.14, -0.16, 0.62}, {0, -8, -18}};
        V3 kick{0, 0.008, -0.03};
        ArmPose tilted = idle.Offset({0, 0.03, 0}, {-10, 0, 30}, {0, 0, 0});
        // Offset from the left hand's idle grip back to the magazine: z goes from 0.62 to 0.29 and
        // y from -0.16 to -0.27. The second reload key drops the hand another 0.22, and the sound
        // at 0.95 falls on the key where it is back.
        V3 atMag{-0.03, -0.11, -0.33};
        w.push_back({"Rifle", 2, idle, 0.1, {{0.03, idle.Offset(kick, {-4, 0, 0}, kick)}}, {}, ReloadKind::Magazine, 1.8,
                     {{0.3, tilted.Offset({}, {}, atMag)},
                      {0.65, tilted.Offset({}, {}, atMag + V3{-0.04, -0.22, 0})},
                      {0.95, tilted.Offset({}, {}, atMag)},
                      {1.3, tilted},
                      {1.55, idle}},
                     {{0.95, "PlayTimedReloadSound"}}});
    }
    {
        ArmPose idle{{0.15, -0.18, 0.3}, {0, -4, 0}, {0.145, -0.17, 0.66}, {0, -8, -15}};
        V3 kick{0, 0.03, -0.08};
        ArmPose tilted = idle.Offset({0.02, 0.02, 0}, {0, 0, -25}, {0, 0, 0});
        V3 port{-0.03, -0.08, -0.3};
        // The pass is replayed from 0.1 for every shell, so it starts and ends at the loading port.
        std::vector<PoseKey> pass = {{0.0, tilted.Offset({}, {}, port)},
                                     {0.25, tilted.Offset({}, {}, port + V3{0.01, 0.06, 0.03})},
                                     {0.5, tilted.Offset({}, {}, port)}};
        // After the kick the left hand slides back 0.11 by 0.45 and returns by 0.62. The pose then
        // rests at idle until 0.8, which delays the next shot without visible motion.
        w.push_back({"Shotgun", 3, idle, 0.8,
                     {{0.06, idle.Offset(kick, {-20, 0, 0}, kick, {-10, 0, 0})},
                      {0.3, idle},
                      {0.45, idle.Offset({0, 0, -0.01}, {}, {0, 0, -0.11})},
                      {0.62, idle}},
                     {}, ReloadKind::ShellByShell, 0.5, pass, {{0.25, "PlayShellSound"}}});
    }
    {
        ArmPose idle{{0.2, -0.26, 0.32}, {0, -8, 0}, {0.18, -0.17, 0.43}, {0, 10, 0}};
        // "OnHit" shares its time, 0.35, with the key where the hands reach furthest forward
        // (right z 0.32 + 0.15 = 0.47). Move the two together, or the blow lands out of step with
        // the swing.
        w.push_back({"SledgeHammer", 4, idle, 0.7,
                     {{0.25, idle.Offset({0.02, 0.12, -0.08}, {-60, 0, 0}, {0.02, 0.1, -0.1}, {-40, 0, 0})},
                      {0.35, idle.Offset({0, -0.1, 0.15}, {40, 0, 0}, {0, -0.08, 0.12}, {30, 0, 0})},
                      {0.45, idle.Offset({0, -0.09, 0.13}, {35, 0, 0}, {0, -0.07, 0.1}, {25, 0, 0})}},
                     {{0.35, "OnHit"}}, ReloadKind::None, 0, {}, {}});
    }
    {
        // The left hand rests low, and the empty left offsets below keep it there through the
        // whole swing.
        ArmPose idle{{0.17, -0.22, 0.32}, {0, -6, 0}, {-0.22, -0.45, 0.2}, {30, 0, 0}};
        w.push_back({"BuildingHammer", 5, idle, 0.7,
                     {{0.22, idle.Offset({0, 0.1, -0.06}, {-55, 0, 0}, {})},
                      {0.34, idle.Offset({0, -0.06, 0.12}, {35, 0, 0}, {})},
                      {0.42, idle.Offset({0, -0.05, 0.1}, {30, 0, 0}, {})}},
                     {{0.34, "OnHit"}}, ReloadKind::None, 0, {}, {}});
    }
    // The loop keeps the returned vector alive, so its elements can be moved from. Their names and
    // ids must not repeat those above.
    for (HandsWeapon& f : FireHandsWeapons()) w.push_back(std::move(f));
    return w;
}

// The state's length is separate from the clip's own: idle pairs a clip of length 0 with a state
// of 0.015. "tag" and "loop" are written only when set.
inline json State(const std::string& name, const json& clip, double length, const std::string& tag = "", bool loop = false) {
    json s = {{"name", name}, {"clip", clip}, {"length", R(length)}};
    if (!tag.empty()) s["tag"] = tag;
    if (loop) s["loop"] = true;
    return s;
}

inline json HandsController() {
    json states = json::array(), transitions = json::array();
    // Drawing starts from the lowered pose; the number decides which weapon comes up.
    states.push_back(State("WeaponSelection", ArmClip({{0, kLowered}, {0.12, kLowered}}, 0.12), 0.12));
    for (const HandsWeapon& w : HandsWeapons()) {
        const std::string draw = w.name + "Draw", idle = w.name + "Idle", hit = w.name + "Hit";
        // Idle sunk by 0.25 and pitched by 35. The draw clip rises from here and ends exactly on
        // the idle pose, so entering the idle state causes no jump.
        ArmPose below = w.idle.Offset({0, -0.25, -0.05}, {35, 0, 0}, {0, -0.25, -0.05}, {35, 0, 0});
        states.push_back(State(draw, ArmClip({{0, below}, {0.35, w.idle}}, 0.35), 0.35));
        // A still pose in a very short loop: the ready test (0.9 of a "Take" state) holds on the first frame
        // after a shot, so the hit state's length alone sets the rate of fire.
        states.push_back(State(idle, ArmClip({{0, w.idle}}, 0), 0.015, "Take", true));
        // Wraps the weapon's own keys in idle: the pistol gets 0, 0.04 and 0.25. Those keys must
        // therefore lie between 0 and hitLength, in rising order.
        std::vector<PoseKey> hk = {{0, w.idle}};
        hk.insert(hk.end(), w.hitKeys.begin(), w.hitKeys.end());
        hk.push_back({w.hitLength, w.idle});
        states.push_back(State(hit, ArmClip(hk, w.hitLength, w.hitEvents), w.hitLength));

        // A WeaponId that belongs to no weapon meets none of these conditions.
        transitions.push_back({{"from", "WeaponSelection"}, {"to", draw}, {"exitTime", 1},
                               {"conditions", {{{"parameter", "WeaponId"}, {"mode", "equals"}, {"threshold", w.id}}}}});
        transitions.push_back({{"from", draw}, {"to", idle}, {"exitTime", 1}});
        transitions.push_back({{"from", hit}, {"to", idle}, {"exitTime", 1}});
        if (w.reload == ReloadKind::Magazine) {
            const std::string reload = w.name + "Reload";
            std::vector<PoseKey> rk = {{0, w.idle}};
            rk.insert(rk.end(), w.reloadKeys.begin(), w.reloadKeys.end());
            rk.push_back({w.reloadLength, w.idle});
            states.push_back(State(reload, ArmClip(rk, w.reloadLength, w.reloadEvents), w.reloadLength, "Reload"));
            // The braces nest as pair, object, array. With one level fewer, "conditions" would
            // become a single object instead of a list.
            transitions.push_back({{"from", idle}, {"to", reload}, {"conditions", {{{"parameter", "Reload"}}}}});
            transitions.push_back({{"from", reload}, {"to", idle}, {"exitTime", 1}});
        } else if (w.reload == ReloadKind::ShellByShell) {
            // The state name is fixed, not built from the weapon's name, so a second ShellByShell
            // weapon would produce a duplicate state.
            states.push_back(State("ShotGunReload", ArmClip(w.reloadKeys, w.reloadLength, w.reloadEvents), w.reloadLength,
                                   "Reload"));
            transitions.push_back({{"from", idle}, {"to", "ShotGunReload"}, {"conditions", {{{"parameter", "Reload"}}}}});
            // Needs both the end of the pass and FullyReloaded, so the last shell's motion
            // finishes before the hands return to idle.
            transitions.push_back({{"from", "ShotGunReload"}, {"to", idle}, {"exitTime", 1},
                                   {"conditions", {{{"parameter", "FullyReloaded"}, {"mode", "if"}}}}});
        }
    }
    // The bob moves the hands' own object, so it never fights the arm curves of the base layer.
    auto bobClip = [](const std::vector<std::pair<double, V3>>& keys, double length) {
        json k = json::array();
        for (const auto& [t, v] : keys) k.push_back({R(t), R(v.x), R(v.y), R(v.z)});
        return json{{"curves", {{{"path", ""}, {"property", "position"}, {"keys", k}}}}, {"length", R(length)}};
    };
    // Both loops start and end at zero, so they repeat without a jump. Walk dips twice per cycle,
    // at 0.15 and 0.45, but sways right once and left once, one dip for each step.
    json bobStates = json::array(
        {State("Still", bobClip({{0, {0, 0, 0}}, {1.5, {0, -0.004, 0}}, {3, {0, 0, 0}}}, 3), 3, "", true),
         State("Walk",
               bobClip({{0, {0, 0, 0}}, {0.15, {0.012, -0.018, 0}}, {0.3, {0, 0, 0}}, {0.45, {-0.012, -0.018, 0}}, {0.6, {0, 0, 0}}},
                       0.6),
               0.6, "", true)});
    json bobTransitions = json::array(
        {{{"from", "Still"}, {"to", "Walk"}, {"duration", 0.15}, {"conditions", {{{"parameter", "Walking"}, {"mode", "if"}}}}},
         {{"from", "Walk"}, {"to", "Still"}, {"duration", 0.2}, {"conditions", {{{"parameter", "Walking"}, {"mode", "ifNot"}}}}}});
    // Conditions name these parameters by string, so a rename here must be repeated in the
    // transitions. Each defaultState must likewise match a state in its own layer.
    return {{"parameters",
             {{{"name", "WeaponId"}, {"type", "int"}},
              {{"name", "Hit"}, {"type", "trigger"}},
              {{"name", "Reload"}, {"type", "trigger"}},
              {{"name", "FullyReloaded"}, {"type", "bool"}},
              {{"name", "Walking"}, {"type", "bool"}}}},
            {"layers",
             {{{"name", "Base Layer"}, {"defaultState", "WeaponSelection"}, {"states", states}, {"transitions", transitions}},
              {{"name", "Bob"}, {"defaultState", "Still"}, {"states", bobStates}, {"transitions", bobTransitions}}}}};
}

}  // namespace mapgen
