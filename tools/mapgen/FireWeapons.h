// The rocket launcher and the flamethrower: their models, hands clips and HUD icons, the rocket itself, and the
// explosion, smoke trail, flame and fire effects they make.
#pragma once

#include <string>
#include <vector>

#include "Characters.h"
#include "Common.h"
#include "HandsAnimation.h"
#include "Models.h"
#include "Textures.h"

namespace mapgen {

// Describes the launcher, the flamethrower, the rocket and their effects as JSON.
// WriteFireWeaponContent is the entry point that writes materials, icons, the rocket and the
// effects; the weapon models and hand poses are returned to callers instead, and the third-person
// body in Characters.h uses the models with viewModel false. Particle settings with two uses have
// their own functions: FlameJetFields and FlameJetSmoke serve both the looping effect and the view
// model's short jet, and SmokeTrailFields serves the flying rocket and the separate trail.
const std::string kOlive = "Materials/Weapons/Olive", kWarhead = "Materials/Weapons/Warhead",
                  kTank = "Materials/Weapons/FuelTank", kGlow = "Materials/Effects/ThrusterGlow";

inline void WriteFireWeaponMaterials() {
    // The constants are material paths without an extension, as renderers refer to them; the
    // ending is added here alone.
    WriteJson(kOlive + ".json", {{"color", "#4F5A32"}});
    WriteJson(kWarhead + ".json", {{"color", "#6E7A3A"}});
    WriteJson(kTank + ".json", {{"color", "#B23A24"}});
    // The exhaust glows whatever the light.
    WriteJson(kGlow + ".json", {{"color", "#FFC45A"}, {"emission", "#FF9A30"}, {"lit", false}});
}

// One particle layer: the system and how it is drawn. Flames and flashes add light; smoke and dust cover.
inline json ParticleLayer(const std::string& name, json fields, bool additive, const V3& pos = {}, const V3& rot = {}) {
    // Makes a new child object for the layer, where AddParticles puts the same two components on
    // an existing one. System and renderer stay on the same object, so an effect with several
    // layers needs one object per layer.
    json o = Obj(name, pos, rot);
    AddComponent(o, InlineParticles(std::move(fields)));
    AddComponent(o, {{"type", "ParticleSystemRenderer"}, {"additive", additive}});
    return o;
}

// Adds a layer's system and renderer to an object that already exists (the root of an effect).
inline void AddParticles(json& o, json fields, bool additive) {
    AddComponent(o, InlineParticles(std::move(fields)));
    AddComponent(o, {{"type", "ParticleSystemRenderer"}, {"additive", additive}});
}

// ---- effects ----------------------------------------------------------------------------------------------------

// The flamethrower's stream along +z: bright at the nozzle, orange and wide further out, with a little smoke.
// Each shot plays it for a short cycle; shots in a row keep it burning.
inline json FlameJetFields(bool looping) {
    // The flag switches three settings together. Looping, the jet starts by itself and runs in
    // cycles of 1 s; otherwise it waits to be played and emits for 0.15 s, about 16 particles at
    // 110 per second. In steady fire at most about 110 * 0.5 = 55 are alive, well below the cap of
    // 120.
    return {{"looping", looping}, {"playOnAwake", looping}, {"duration", looping ? 1.0 : 0.15}, {"rateOverTime", 110},
            {"startLifetime", {0.3, 0.5}}, {"startSpeed", {8, 11}}, {"startSize", {0.08, 0.16}},
            {"startColor", {1.0, 0.92, 0.55, 0.95}}, {"startColor2", {1.0, 0.55, 0.15, 0.9}}, {"randomColor", true},
            {"endColor", {0.9, 0.25, 0.05, 0}}, {"endSize", 9.0}, {"gravityModifier", -0.25}, {"drag", 1.6},
            {"shape", 1}, {"shapeRadius", 0.03}, {"coneAngle", 7}, {"maxParticles", 120}};
}

inline json FlameJetSmoke(bool looping) {
    // Takes the same flag and durations as FlameJetFields, so smoke and flame start and end
    // together. It is drawn without additive blending, and starts 0.4 ahead so that the nozzle
    // stays clear of it.
    return ParticleLayer("Smoke",
                         {{"looping", looping}, {"playOnAwake", looping}, {"duration", looping ? 1.0 : 0.15},
                          {"rateOverTime", 18}, {"startLifetime", {0.7, 1.1}}, {"startSpeed", {5, 7}},
                          {"startSize", {0.2, 0.35}}, {"startColor", {0.22, 0.2, 0.18, 0.35}}, {"endColor", {0.5, 0.5, 0.5, 0}},
                          {"endSize", 6.0}, {"gravityModifier", -0.15}, {"drag", 1.4}, {"shape", 1}, {"shapeRadius", 0.05},
                          {"coneAngle", 12}, {"maxParticles", 40}},
                         false, {0, 0, 0.4});
}

inline json FlamesEffect() {
    json f = Obj("Flames");
    // The comment is an ordinary key of the object and ends up in the written file, for people who
    // open the JSON.
    f["comment"] = "The flamethrower's stream: looping, played and stopped by its user.";
    AddParticles(f, FlameJetFields(true), true);
    AddChild(f, FlameJetSmoke(true));
    return f;
}

// A burning spot on a structure: networked (the host lights and removes it), flames licking upwards, a bright core,
// embers, dark smoke rising above and the crackle.
inline json FireEffect() {
    json f = Obj("Fire");
    f["comment"] = "A fire: the host runs it; clients see its flames until the host puts it out.";
    // TemplatePath has to match the place where WriteFireWeaponContent stores this object:
    // "Effects/Fire" corresponds to resources/Effects/Fire.json.
    AddComponent(f, {{"type", "NetworkObject"}, {"TemplatePath", "Effects/Fire"}});
    // The main flames sit on the root itself, next to the Fire component and the sound. The
    // negative gravity makes them rise, and a 1 s lifetime at 45 per second keeps about 45 alive
    // at most, half the cap.
    AddParticles(f,
                 {{"looping", true}, {"duration", 1}, {"rateOverTime", 45}, {"startLifetime", {0.6, 1.0}},
                  {"startSpeed", {0.2, 0.6}}, {"startSize", {0.45, 0.8}}, {"startColor", {1.0, 0.78, 0.3, 0.85}},
                  {"startColor2", {1.0, 0.45, 0.08, 0.85}}, {"randomColor", true}, {"endColor", {0.85, 0.2, 0.03, 0}},
                  {"endSize", 0.35}, {"gravityModifier", -0.35}, {"drag", 0.8}, {"shape", 0}, {"shapeRadius", 0.45},
                  {"maxParticles", 90}},
                 true);
    AddComponent(f, {{"type", "AudioSource"}, {"clip", "Effects/FireCrackle"}, {"loop", true}, {"playOnAwake", true},
                     {"spatialBlend", 1}, {"minDistance", 3}, {"volume", 0.8}});
    AddComponent(f, {{"type", "Fire"}});
    // Smaller, paler and shorter-lived than the main flames. Both are additive, so the overlap
    // near the base adds up to a bright centre.
    AddChild(f, ParticleLayer("Core",
                              {{"looping", true}, {"duration", 1}, {"rateOverTime", 25}, {"startLifetime", {0.3, 0.5}},
                               {"startSpeed", {0.1, 0.3}}, {"startSize", {0.25, 0.45}}, {"startColor", {1.0, 0.95, 0.7, 0.9}},
                               {"endColor", {1.0, 0.6, 0.2, 0}}, {"endSize", 0.5}, {"gravityModifier", -0.3},
                               {"shape", 0}, {"shapeRadius", 0.25}, {"maxParticles", 30}},
                              true, {0, 0.15, 0}));
    AddChild(f, ParticleLayer("Embers",
                              {{"looping", true}, {"duration", 1}, {"rateOverTime", 7}, {"startLifetime", {0.8, 1.5}},
                               {"startSpeed", {0.5, 1.5}}, {"startSize", {0.03, 0.06}}, {"startColor", {1.0, 0.7, 0.2, 1}},
                               {"endColor", {1.0, 0.3, 0.0, 0}}, {"endSize", 0.5}, {"gravityModifier", -0.3},
                               {"drag", 0.5}, {"shape", 0}, {"shapeRadius", 0.35}, {"maxParticles", 20}},
                              true));
    // Additive drawing can only brighten, so dark smoke would hardly show; this layer covers what
    // is behind it instead. It starts 0.9 up, above the flames' base, and 7 per second for up to
    // 3.2 s gives about 22 puffs, below the cap of 30.
    AddChild(f, ParticleLayer("Smoke",
                              {{"looping", true}, {"duration", 1}, {"rateOverTime", 7}, {"startLifetime", {2.2, 3.2}},
                               {"startSpeed", {0.1, 0.3}}, {"startSize", {0.6, 0.9}}, {"startColor", {0.16, 0.15, 0.14, 0.55}},
                               {"startColor2", {0.3, 0.28, 0.26, 0.45}}, {"randomColor", true},
                               {"endColor", {0.6, 0.6, 0.6, 0}}, {"endSize", 3.5}, {"gravityModifier", -0.12},
                               {"drag", 0.6}, {"shape", 0}, {"shapeRadius", 0.35}, {"maxParticles", 30}},
                              false, {0, 0.9, 0}));
    return f;
}

// A rocket's blast: a white-hot flash, an orange fireball that swells, sparks, thrown dust and a slow smoke cloud,
// with the bang; networked so every peer sees and hears it, and gone after 5 s.
inline json ExplosionEffect() {
    json e = Obj("Explosion");
    e["comment"] = "Flash, fireball, sparks, dust and smoke with the bang; spawned by the host, removed by its timer.";
    AddComponent(e, {{"type", "NetworkObject"}, {"TemplatePath", "Effects/Explosion"}});
    // The flash is on the root and the slower layers are children. All of them have rateOverTime 0
    // and live from bursts, so the effect runs once and emits nothing more.
    AddParticles(e,
                 {{"looping", false}, {"duration", 0.2}, {"rateOverTime", 0}, {"bursts", {{0, 12}}},
                  {"startLifetime", {0.12, 0.25}}, {"startSpeed", {0.5, 2}}, {"startSize", {2.5, 4.0}},
                  {"startColor", {1.0, 0.97, 0.85, 1}}, {"endColor", {1.0, 0.6, 0.2, 0}}, {"endSize", 1.6},
                  {"shape", 0}, {"shapeRadius", 0.3}, {"maxParticles", 16}},
                 true);
    AddComponent(e, {{"type", "AudioSource"}, {"clip", "Effects/Explosion"}, {"playOnAwake", true}, {"spatialBlend", 1},
                     {"minDistance", 12}});
    // The timer must outlast the slowest layer, or the cloud would vanish at once. The last smoke
    // burst comes at 0.2 and its puffs live up to 3.6 s, so they are gone by about 3.8 s.
    AddComponent(e, {{"type", "DestroyTimer"}, {"seconds", 5}});
    // Two bursts close together, 30 and then 12, make the ball swell instead of appearing whole.
    // Their sum, 42, has to stay below maxParticles, 60, or later particles would be missing.
    AddChild(e, ParticleLayer("Fireball",
                              {{"looping", false}, {"duration", 0.3}, {"rateOverTime", 0}, {"bursts", {{0, 30}, {0.05, 12}}},
                               {"startLifetime", {0.45, 0.8}}, {"startSpeed", {2, 6}}, {"startSize", {1.2, 2.2}},
                               {"startColor", {1.0, 0.75, 0.3, 0.95}}, {"startColor2", {1.0, 0.45, 0.1, 0.9}},
                               {"randomColor", true}, {"endColor", {0.6, 0.15, 0.02, 0}}, {"endSize", 2.2},
                               {"gravityModifier", -0.2}, {"drag", 2.5}, {"shape", 0}, {"shapeRadius", 0.8},
                               {"maxParticles", 60}},
                              true));
    // Fast, tiny and additive, in contrast to the debris below, which is just as quick to leave
    // but dark, covering and pulled down by full gravity.
    AddChild(e, ParticleLayer("Sparks",
                              {{"looping", false}, {"duration", 0.3}, {"rateOverTime", 0}, {"bursts", {{0, 40}}},
                               {"startLifetime", {0.4, 0.9}}, {"startSpeed", {10, 22}}, {"startSize", {0.04, 0.08}},
                               {"startColor", {1.0, 0.85, 0.45, 1}}, {"endColor", {1.0, 0.35, 0.1, 0}}, {"endSize", 0.5},
                               {"gravityModifier", 0.8}, {"drag", 1.0}, {"shape", 0}, {"shapeRadius", 0.3},
                               {"maxParticles", 50}},
                              true));
    AddChild(e, ParticleLayer("Debris",
                              {{"looping", false}, {"duration", 0.3}, {"rateOverTime", 0}, {"bursts", {{0, 45}}},
                               {"startLifetime", {0.9, 1.7}}, {"startSpeed", {7, 16}}, {"startSize", {0.06, 0.16}},
                               {"startColor", {0.22, 0.2, 0.18, 1}}, {"startColor2", {0.4, 0.35, 0.3, 1}},
                               {"randomColor", true}, {"endColor", {1, 1, 1, 0.8}}, {"endSize", 1.0},
                               {"gravityModifier", 1.0}, {"drag", 0.3}, {"shape", 0}, {"shapeRadius", 0.4},
                               {"maxParticles", 60}},
                              false));
    // The first burst waits 0.05 s, so the flash is seen before the smoke covers it. The slight
    // negative gravity and the drag let the cloud slow down and drift upwards.
    AddChild(e, ParticleLayer("Smoke",
                              {{"looping", false}, {"duration", 0.5}, {"rateOverTime", 0}, {"bursts", {{0.05, 16}, {0.2, 10}}},
                               {"startLifetime", {2.2, 3.6}}, {"startSpeed", {1.0, 3.5}}, {"startSize", {1.4, 2.4}},
                               {"startColor", {0.16, 0.15, 0.14, 0.8}}, {"startColor2", {0.32, 0.3, 0.28, 0.7}},
                               {"randomColor", true}, {"endColor", {0.55, 0.55, 0.55, 0}}, {"endSize", 2.6},
                               {"gravityModifier", -0.06}, {"drag", 1.5}, {"shape", 0}, {"shapeRadius", 1.0},
                               {"maxParticles", 40}},
                              false));
    return e;
}

// Puffs left in the air behind a flying rocket; its emission is switched off when the rocket explodes.
inline json SmokeTrailFields() {
    // 70 puffs per second living up to 2.2 s make about 154 at once, so the cap of 240 does not
    // cut gaps into the trail. Raising the rate or the lifetime means checking that product again.
    return {{"looping", true}, {"duration", 1}, {"rateOverTime", 70}, {"startLifetime", {1.2, 2.2}},
            {"startSpeed", {0.1, 0.5}}, {"startSize", {0.18, 0.32}}, {"startColor", {0.78, 0.77, 0.75, 0.65}},
            {"startColor2", {0.55, 0.55, 0.55, 0.6}}, {"randomColor", true}, {"endColor", {0.9, 0.9, 0.9, 0}},
            {"endSize", 4.5}, {"gravityModifier", -0.02}, {"drag", 1.0}, {"shape", 0}, {"shapeRadius", 0.05},
            {"maxParticles", 240}};
}

inline json SmokeTrailEffect() {
    json t = Obj("SmokeTrail");
    t["comment"] = "Puffs left behind a moving rocket; after Stop() the last puffs fade and it removes itself.";
    json fields = SmokeTrailFields();
    // Set here and not in SmokeTrailFields, because the trail below the rocket's thruster uses the
    // same fields and must not get a stop action of its own.
    fields["stopAction"] = 2;
    AddParticles(t, fields, false);
    return t;
}

// ---- the rocket -------------------------------------------------------------------------------------------------

// The rocket flies along its negative z: warhead at -z, motor and fins at +z.
inline void AddRocketBody(json& parent, const std::string& name, const V3& at) {
    // The boxes overlap by about a centimetre so that no gaps show: the motor reaches forward to
    // -0.06 and the warhead back to -0.05. Together they span from -0.375 at the tip to 0.3 at the
    // fins. The fins are two thin crossed plates.
    json r = Obj(name, at);
    AddChild(r, Cube("Motor", {0, 0, 0.12}, {0.07, 0.07, 0.36}, kOlive));
    AddChild(r, Cube("Warhead", {0, 0, -0.15}, {0.11, 0.11, 0.2}, kWarhead));
    AddChild(r, Cube("Nose", {0, 0, -0.29}, {0.07, 0.07, 0.1}, kWarhead));
    AddChild(r, Cube("Tip", {0, 0, -0.355}, {0.03, 0.03, 0.04}, kMetal));
    AddChild(r, Cube("FinA", {0, 0, 0.26}, {0.2, 0.012, 0.08}, kMetal));
    AddChild(r, Cube("FinB", {0, 0, 0.26}, {0.012, 0.2, 0.08}, kMetal));
    AddChild(parent, Rigid(r));
}

inline json RocketTemplate() {
    json r = Obj("Rocket");
    // Off the player's layer and out of the view rays: it leaves from inside the shooter's capsule.
    r["layer"] = "Ignore Raycast";
    // The template path must match the file written as resources/Weapons/Rocket.json.
    AddComponent(r, {{"type", "NetworkObject"}, {"TemplatePath", "Weapons/Rocket"}});
    AddComponent(r, {{"type", "NetworkTransform"}, {"InterpolationDelay", 0.08}});
    // Without gravity the rocket keeps a straight course instead of dropping in an arc.
    AddComponent(r, {{"type", "Rigidbody"}, {"mass", 2}, {"useGravity", false}, {"angularDrag", 0.5}});
    // As long as the rocket flies in one physics step, so it cannot pass through a thin wall between two steps.
    AddComponent(r, {{"type", "BoxCollider"}, {"size", {0.14, 0.14, 0.75}}});
    // The body is added without an offset, so its tip at -0.375 is level with the front face of
    // the collider, which is 0.75 long and centred on the origin. Moving the body means moving the
    // collider with it.
    AddRocketBody(r, "Body", {});
    // Gathers smoke, exhaust and glow under one object, so the Rocket component can reach all of
    // them through one reference. At 0.33 it lies just behind the motor's end at 0.3.
    json thruster = WithId(Obj("Thruster", {0, 0, 0.33}), "RocketThruster");
    json trail = ParticleLayer("SmokeTrail", SmokeTrailFields(), false, {0, 0, 0.05});
    AddChild(thruster, trail);
    AddChild(thruster, ParticleLayer("Exhaust",
                                     {{"looping", true}, {"duration", 1}, {"rateOverTime", 80}, {"startLifetime", {0.05, 0.12}},
                                      {"startSpeed", {2, 4}}, {"startSize", {0.12, 0.22}}, {"startColor", {1.0, 0.9, 0.55, 1}},
                                      {"endColor", {1.0, 0.4, 0.1, 0}}, {"endSize", 0.4}, {"shape", 1},
                                      {"shapeRadius", 0.02}, {"coneAngle", 6}, {"simulationSpace", 0},
                                      {"maxParticles", 20}},
                                     true));
    AddChild(thruster, Cube("Glow", {0, 0, 0.01}, {0.06, 0.06, 0.03}, kGlow));
    AddChild(r, thruster);
    // An empty marker whose position is what counts. It lies at -0.08, ahead of the middle and
    // towards the warhead.
    AddChild(r, WithId(Obj("CenterOfMass", {0, 0, -0.08}), "RocketCenterOfMass"));
    // The two references repeat the ids set above. The other values are plain settings for the
    // component; the collider length was chosen with the rocket's speed in mind, so check the two
    // together when Velocity changes.
    AddComponent(r, {{"type", "Rocket"},
                     {"thruster", RefTo("RocketThruster")},
                     {"CenterOfMass", RefTo("RocketCenterOfMass")},
                     {"Velocity", 70},
                     {"Fuse", 6},
                     {"explosionForce", 500},
                     // A hole a little larger than a door; bodies are pushed for 3.5 m around.
                     {"ExplosionRadius", 3.5},
                     {"VoxelSize", 0.2}});
    return r;
}

// ---- weapon models ----------------------------------------------------------------------------------------------

// A shoulder launcher in the hand's space: the tube runs along +z above the grip; the loaded rocket's warhead
// shows at the front. The view model shows the rocket only while loaded.
inline json LauncherModel(const std::string& id, bool viewModel) {
    // id is used as a prefix for the parts, such as "tpRocketLauncherRocket", which keeps two
    // launchers in one file apart. The returned object has no id itself; the caller sets it.
    json w = Obj("RocketLauncher");
    json tube = Obj("Tube");
    // The tube runs from -0.15 to 0.55, with the flare overlapping its rear end. Grip and
    // FrontGrip, 0.3 apart, are where the hand poses in FireHandsWeapons place the two hands.
    AddChild(tube, Cube("Tube", {0, 0.1, 0.2}, {0.09, 0.09, 0.7}, kOlive));
    AddChild(tube, Cube("Flare", {0, 0.1, -0.17}, {0.12, 0.12, 0.07}, kMetal));
    AddChild(tube, Cube("Band", {0, 0.1, 0.45}, {0.105, 0.105, 0.05}, kMetal));
    AddChild(tube, Cube("Grip", {0, 0.02, 0}, {0.035, 0.1, 0.045}, kPolymer, {-12, 0, 0}));
    AddChild(tube, Cube("FrontGrip", {0, 0.02, 0.3}, {0.03, 0.09, 0.04}, kPolymer));
    AddChild(tube, Cube("Sight", {-0.07, 0.14, 0.2}, {0.03, 0.06, 0.06}, kPolymer));
    AddChild(tube, Cube("Guard", {0, 0.04, 0.02}, {0.01, 0.02, 0.06}, kPolymer));
    AddChild(w, Rigid(tube));
    // Kept apart from the tube so that it can be shown and hidden alone. Its origin is the tube's
    // mouth at 0.55, and the warhead starts 0.04 inside it. This rocket points along +z, opposite
    // to the one that flies.
    json rocket = WithId(Obj("Rocket", {0, 0.1, 0.55}), id + "Rocket");
    AddChild(rocket, Cube("Warhead", {0, 0, 0.04}, {0.11, 0.11, 0.16}, kWarhead));
    AddChild(rocket, Cube("Nose", {0, 0, 0.15}, {0.07, 0.07, 0.07}, kWarhead));
    AddChild(rocket, Cube("Tip", {0, 0, 0.2}, {0.03, 0.03, 0.03}, kMetal));
    AddChild(w, Rigid(rocket));
    AddChild(w, Muzzle(id, {0, 0.1, 0.58}));
    // The component belongs to the view model. The body's copy has nothing that switches the
    // rocket, so there it is plain geometry.
    if (viewModel) AddComponent(w, {{"type", "RocketLauncher"}, {"Rocket", RefTo(id + "Rocket")}});
    return w;
}

// A flamethrower: fuel tank under a long nozzle, a pilot flame at the tip; the view model plays its jet on every
// shot and carries the loop sound.
inline json FlamethrowerModel(const std::string& id, bool viewModel) {
    json w = Obj("Flamethrower");
    json body = Obj("Body");
    AddChild(body, Cube("Tank", {0, -0.03, 0.2}, {0.09, 0.09, 0.3}, kTank));
    AddChild(body, Cube("TankCap", {0, -0.03, 0.36}, {0.06, 0.06, 0.03}, kMetal));
    AddChild(body, Cube("Pipe", {0, 0.06, 0.25}, {0.045, 0.045, 0.55}, kMetal));
    AddChild(body, Cube("Nozzle", {0, 0.06, 0.56}, {0.06, 0.06, 0.08}, kSteel));
    AddChild(body, Cube("Grip", {0, 0.0, 0}, {0.032, 0.09, 0.045}, kPolymer, {-14, 0, 0}));
    AddChild(body, Cube("FrontGrip", {0, 0.0, 0.42}, {0.03, 0.08, 0.04}, kPolymer));
    AddChild(body, Cube("Stock", {0, 0.05, -0.12}, {0.04, 0.07, 0.16}, kPolymer));
    AddChild(w, Rigid(body));
    // Placed at 0.61, just past the nozzle's end at 0.56 + 0.04 = 0.6. It is added before the
    // early return below, so the pilot flame also burns on the body's copy.
    AddChild(w, ParticleLayer("Pilot",
                              {{"looping", true}, {"duration", 1}, {"rateOverTime", 30}, {"startLifetime", {0.1, 0.2}},
                               {"startSpeed", {0.1, 0.3}}, {"startSize", {0.02, 0.04}}, {"startColor", {0.5, 0.7, 1.0, 0.9}},
                               {"endColor", {1.0, 0.6, 0.2, 0}}, {"endSize", 0.6}, {"gravityModifier", -0.1},
                               {"shape", 0}, {"shapeRadius", 0.005}, {"simulationSpace", 0}, {"maxParticles", 10}},
                              true, {0, 0.06, 0.61}));
    // The third-person copy ends here, with body and pilot flame. Its jet comes from the "Flames"
    // object in the player body's weapon socket.
    if (!viewModel) return w;
    // The jet is built non-looping, so it waits for the component to play it. The smoke has to be
    // attached before the jet is moved into the weapon.
    json jet = WithId(ParticleLayer("Jet", FlameJetFields(false), true, {0, 0.06, 0.62}), id + "Jet");
    AddChild(jet, FlameJetSmoke(false));
    AddChild(w, jet);
    // The loop starts at once but at volume 0, so it runs unheard until the volume is raised. It
    // plays without spatial blend because the view model is at the listener.
    AddComponent(w, {{"type", "AudioSource"}, {"clip", "Effects/FlameLoop"}, {"loop", true}, {"playOnAwake", true},
                     {"spatialBlend", 0}, {"volume", 0}});
    // auSou refers to the weapon's root, where the AudioSource sits. That root gets no id in this
    // function, so the caller must give it exactly the id passed in, or the reference finds
    // nothing.
    AddComponent(w, {{"type", "Flamethrower"},
                     {"Fire", RefTo(id + "Jet")},
                     {"auSou", RefTo(id)},
                     {"fadein", "Effects/FlameIgnite"},
                     {"soundLerp", 0.1}});
    return w;
}

// ---- hands ------------------------------------------------------------------------------------------------------

inline std::vector<HandsWeapon> FireHandsWeapons() {
    std::vector<HandsWeapon> w;
    {
        // Low on the right, so the tube leaves the view open; the left hand on the front grip.
        ArmPose idle{{0.25, -0.3, 0.3}, {0, -3, 0}, {0.24, -0.3, 0.6}, {0, -10, -15}};
        // The shot moves both hands by the same offset, up 0.035 and back 0.12, so they stay on
        // their grips while the launcher jumps. They differ slightly in the tilt alone.
        ArmPose kicked = idle.Offset({0, 0.035, -0.12}, {-14, 0, 0}, {0, 0.035, -0.12}, {-10, 0, 0});
        // The left hand fetches a rocket from below and pushes it in at the front.
        V3 down{-0.1, -0.35, -0.3}, front{0.0, 0.06, 0.22};
        // After the kick at 0.05 the pose has nearly settled at 0.35. In the reload, the equal
        // keys at 0.4 and 0.8 hold the left hand down while it fetches the rocket. It then comes
        // up 0.12 in front of the tube, pushes in until 1.35, and is back at idle at 1.6. The
        // sound is set to 1.35 as well, so moving that key means moving the sound.
        w.push_back({"RocketLauncher", 6, idle, 0.7, {{0.05, kicked}, {0.35, idle.Offset({0, 0.01, -0.03}, {-3, 0, 0}, {0, 0.01, -0.03})}},
                     {}, ReloadKind::Magazine, 1.8,
                     {{0.4, idle.Offset({}, {}, down, {40, 0, 0})},
                      {0.8, idle.Offset({}, {}, down, {40, 0, 0})},
                      {1.15, idle.Offset({}, {}, front + V3{0, 0, 0.12}, {-10, 0, 0})},
                      {1.35, idle.Offset({}, {}, front, {-10, 0, 0})},
                      {1.6, idle}},
                     {{1.35, "PlayTimedReloadSound"}}});
    }
    {
        // The left hand is 0.71 - 0.3 = 0.41 ahead of the right, which matches the FrontGrip at
        // 0.42 in FlamethrowerModel. If the grip moves there, this pose must follow.
        ArmPose idle{{0.15, -0.2, 0.3}, {0, -4, 0}, {0.14, -0.2, 0.71}, {0, -8, -15}};
        // A few millimetres, applied to both hands, so that continuous fire trembles rather than
        // kicks.
        V3 shake{0, 0.004, -0.008};
        V3 tank{-0.02, -0.12, -0.5};
        // The left hand goes back by 0.5 to the tank, pulls down 0.2 with it and returns to the
        // same spot at 0.9, when the sound plays. By 1.2 it is back on the front grip.
        w.push_back({"Flamethrower", 7, idle, 0.1, {{0.05, idle.Offset(shake, {-1, 0, 0}, shake)}}, {}, ReloadKind::Magazine,
                     1.5,
                     {{0.3, idle.Offset({}, {}, tank)},
                      {0.6, idle.Offset({}, {}, tank + V3{0, -0.2, 0})},
                      {0.9, idle.Offset({}, {}, tank)},
                      {1.2, idle}},
                     {{0.9, "PlayTimedReloadSound"}}});
    }
    return w;
}

// ---- icons ------------------------------------------------------------------------------------------------------

inline Image FireWeaponIcon(const std::string& weapon) {
    // Shapes are given by centre, size and tilt in pixels: the tube at 62 with width 104 covers x
    // from 10 to 114, and the warhead at 120 goes on to 127. Weapons point to the right. A name
    // that neither branch knows returns the untouched image.
    Image m(128, 64);
    if (weapon == "RocketLauncher") {
        m.Rect(62, 26, 104, 13, 0);   // tube
        m.Rect(12, 26, 8, 19, 0);     // rear flare
        m.Rect(120, 26, 14, 17, 0);   // warhead
        m.Rect(126, 26, 4, 8, 0);     // nose
        m.Rect(50, 40, 9, 17, 14);    // grip
        m.Rect(80, 39, 8, 14, 0);     // front grip
        m.Rect(66, 15, 14, 8, 0);     // sight
    } else if (weapon == "Flamethrower") {
        m.Rect(70, 24, 84, 6, 0);     // pipe
        m.Rect(114, 24, 10, 10, 0);   // nozzle
        m.Rect(62, 38, 44, 15, 0);    // tank
        m.Rect(28, 28, 26, 11, -8);   // stock
        m.Rect(42, 40, 9, 16, 14);    // grip
        m.Disc(124, 24, 5, 1, 1, 1, 0.7f);  // the pilot flame
    }
    return m;
}

// ---- everything -------------------------------------------------------------------------------------------------

inline void WriteFireWeaponContent() {
    WriteFireWeaponMaterials();
    // The same string picks the drawing and names the file, so a new weapon needs its own branch
    // in FireWeaponIcon, or its icon stays without any shapes.
    for (const char* w : {"RocketLauncher", "Flamethrower"}) WriteImage(std::string("Textures/Hud/") + w, FireWeaponIcon(w));
    // For the rocket, the explosion and the fire, the path between "resources/" and ".json"
    // repeats the TemplatePath in the object. Flames and SmokeTrail have no NetworkObject, so
    // nothing inside them depends on their file names.
    WriteJson("resources/Weapons/Rocket.json", RocketTemplate());
    WriteJson("resources/Effects/Explosion.json", ExplosionEffect());
    WriteJson("resources/Effects/Fire.json", FireEffect());
    WriteJson("resources/Effects/Flames.json", FlamesEffect());
    WriteJson("resources/Effects/SmokeTrail.json", SmokeTrailEffect());
}

}  // namespace mapgen
