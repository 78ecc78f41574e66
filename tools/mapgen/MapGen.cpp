// Writes the game's generated content: materials, effects, the player rig with hands, weapons and HUD, the
// networked body, ragdolls, props and the proving ground.
// Usage: mapgen CONTENT_DIR. Deterministic: the same program writes the same files.
// One translation unit: the parts below are headers of this folder.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Characters.h"
#include "Common.h"
#include "FireWeapons.h"
#include "HandsAnimation.h"
#include "HouseAds.h"
#include "Hud.h"
#include "Items.h"
#include "Models.h"
#include "Rig.h"
#include "Siege.h"
#include "Textures.h"
#include "Vehicles.h"

using nlohmann::json;
namespace fs = std::filesystem;
using mapgen::WriteJson;

namespace {

// --- structures ---------------------------------------------------------------------------------------------

struct Opening {
    float x0, y0, x1, y1;  // in the wall's plane, metres from its lower left corner
};

json Plate(float x, float y, float z, const json& rotation, float size, float thickness) {
    return {{"name", "plate"}, {"tag", "QuadTreePlate"}, {"position", {x, y, z}}, {"rotation", rotation},
            {"scale", {thickness, size, size}}};
}

// A wall of square plates in the root's xy plane; the thickness runs along the root's z.
void AddWallPlates(json& children, float ox, float oy, float oz, float yaw, float width, float height, float plate,
                   float thickness, const std::vector<Opening>& openings) {
    int nx = static_cast<int>(std::round(width / plate)), ny = static_cast<int>(std::round(height / plate));
    float c = std::cos(yaw * 3.14159265f / 180), s = std::sin(yaw * 3.14159265f / 180);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            float u = (i + 0.5f) * plate, v = (j + 0.5f) * plate;
            bool open = false;
            for (const auto& o : openings) open |= u > o.x0 && u < o.x1 && v > o.y0 && v < o.y1;
            if (open) continue;
            // The wall runs along its own x; turned by `yaw` about y in the root.
            float x = ox + u * c, z = oz - u * s;
            children.push_back(Plate(x, oy + v, z, {0, yaw + 90, 0}, plate, thickness));
        }
}

// A floor of plates in the root's xz plane; the thickness runs along y.
void AddFloorPlates(json& children, float ox, float oy, float oz, float w, float d, float plate, float thickness) {
    int nx = static_cast<int>(std::round(w / plate)), nz = static_cast<int>(std::round(d / plate));
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < nz; ++k)
            children.push_back(Plate(ox + (i + 0.5f) * plate, oy, oz + (k + 0.5f) * plate, {0, 0, 90}, plate, thickness));
}

json Structure(const std::string& name, const std::string& material, const json& position, float yaw, json plates) {
    return {{"name", name},
            {"tag", "QuadTreeParent"},
            {"position", position},
            {"rotation", {0, yaw, 0}},
            // DynamicStructure keeps the navigation mesh in step with the structure's holes in games with AI.
            {"components", {{{"type", "MeshRenderer"}, {"materials", {"Materials/" + material}}}, {{"type", "DynamicStructure"}}}},
            {"children", std::move(plates)}};
}

json Wall(const std::string& name, const std::string& material, float x, float z, float width, float height,
          float plate, float thickness, const std::vector<Opening>& openings = {}) {
    json plates = json::array();
    AddWallPlates(plates, -width / 2, 0, 0, 0, width, height, plate, thickness, openings);
    return Structure(name, material, {x, 0, z}, 0, plates);
}

// Two storeys with a door, windows and an upper floor; walls and floors are separate structures.
std::vector<json> House(float x, float z, const std::string& wallMat, const std::string& floorMat) {
    // Plates of the weapons' voxel sizes times a power of two (like Town's): splitting ends on exactly the voxel
    // size, so a small hole is as wide as the weapon's radius says instead of one level narrower.
    const float w = 6, d = 6, h = 3.2f, plate = 0.4f, t = 0.2f;
    std::vector<json> parts;
    for (int storey = 0; storey < 2; ++storey) {
        float y = storey * h;
        std::vector<Opening> front = {{1.0f, 2.0f - (storey ? 1.0f : 0), 2.0f, 2.5f}, {4.0f, 1.0f, 5.0f, 2.0f}};
        if (storey == 0) front[0] = {2.5f, 0.0f, 3.5f, 2.0f};  // the door
        std::vector<Opening> side = {{2.5f, 1.0f, 3.5f, 2.0f}};
        struct Side {
            const char* name;
            float ox, oz, yaw;
            std::vector<Opening> openings;
        };
        for (const Side& sd : {Side{"Front", 0, 0, 0, front}, Side{"Back", w, d, 180, {}}, Side{"Left", 0, d, 90, side},
                               Side{"Right", w, 0, -90, side}}) {
            json plates = json::array();
            AddWallPlates(plates, 0, 0, 0, sd.yaw, w, h, plate, t, sd.openings);
            parts.push_back(Structure(std::string("House ") + sd.name + " " + std::to_string(storey + 1), wallMat,
                                      {x + sd.ox, y, z + sd.oz}, 0, plates));
        }
        json floor = json::array();
        AddFloorPlates(floor, 0, 0, 0, w, d, plate, t);
        parts.push_back(Structure("House Floor " + std::to_string(storey + 1), floorMat, {x, y + (storey ? 0.0f : 0.01f), z}, 0, floor));
    }
    json roof = json::array();
    AddFloorPlates(roof, 0, 0, 0, w, d, plate, t);
    parts.push_back(Structure("House Roof", floorMat, {x, 2 * h, z}, 0, roof));
    return parts;
}

json Crate(const std::string& name, float x, float y, float z, float size) {
    return {{"name", name},
            {"position", {x, y, z}},
            {"scale", {size, size, size}},
            {"components",
             {{{"type", "MeshFilter"}, {"mesh", "Primitives/Cube"}},
              {{"type", "MeshRenderer"}, {"materials", {"Materials/Wood"}}},
              {{"type", "BoxCollider"}},
              {{"type", "Rigidbody"}, {"mass", 10}}}}};
}

// A small crate that breaks into loose boards the first time damage reaches it.
json BreakableCrate(const std::string& name, float x, float y, float z) {
    return {{"name", name},
            {"position", {x, y, z}},
            {"scale", {0.5, 0.5, 0.5}},
            {"components",
             {{{"type", "MeshFilter"}, {"mesh", "Primitives/Cube"}},
              {{"type", "MeshRenderer"}, {"materials", {"Materials/Wood"}}},
              {{"type", "BoxCollider"}},
              {{"type", "Damagable"}},
              {{"type", "PropBreakable"}, {"BrokenProp", "Props/BrokenCrate"}, {"BreakSound", "Break/Wood1"}}}}};
}

// The broken crate: six boards that fall apart and are cleared away after a while.
json BrokenCrate() {
    json boards = json::array();
    const float p[6][3] = {{0, 0.45f, 0}, {0, -0.45f, 0}, {0.45f, 0, 0}, {-0.45f, 0, 0}, {0, 0, 0.45f}, {0, 0, -0.45f}};
    const float sc[6][3] = {{1, 0.1f, 1}, {1, 0.1f, 1}, {0.1f, 1, 1}, {0.1f, 1, 1}, {1, 1, 0.1f}, {1, 1, 0.1f}};
    for (int i = 0; i < 6; ++i)
        boards.push_back({{"name", "Board"},
                          {"position", {p[i][0], p[i][1], p[i][2]}},
                          {"scale", {sc[i][0], sc[i][1], sc[i][2]}},
                          {"components",
                           {{{"type", "MeshFilter"}, {"mesh", "Primitives/Cube"}},
                            {{"type", "MeshRenderer"}, {"materials", {"Materials/Wood"}}},
                            {{"type", "BoxCollider"}},
                            {{"type", "Rigidbody"}, {"mass", 1}}}}});
    return {{"name", "BrokenCrate"}, {"components", {{{"type", "DestroyTimer"}, {"seconds", 20}}}}, {"children", boards}};
}

// A block of the building hammer: a small wooden structure of its own, so that it breaks like the walls.
json PlayerBuild() {
    const float size = 1, plate = 0.5f, t = 0.1f;
    json plates = json::array();
    AddWallPlates(plates, -size / 2, 0, -size / 2, 0, size, size, plate, t, {});
    AddWallPlates(plates, size / 2, 0, size / 2, 180, size, size, plate, t, {});
    AddWallPlates(plates, -size / 2, 0, size / 2, 90, size, size, plate, t, {});
    AddWallPlates(plates, size / 2, 0, -size / 2, -90, size, size, plate, t, {});
    AddFloorPlates(plates, -size / 2, 0, -size / 2, size, size, plate, t);
    AddFloorPlates(plates, -size / 2, size, -size / 2, size, size, plate, t);
    json block = Structure("PlayerBuild", "Wood", {0, 0, 0}, 0, plates);
    block["components"].push_back({{"type", "NetworkObject"}, {"TemplatePath", "PlayerBuild"}});
    return block;
}

// The spawn menu's wall: a wooden structure 3 m wide and 2.5 m high, its foot half a metre below its origin.
json WallSegment() {
    json plates = json::array();
    AddWallPlates(plates, -1.5f, -0.5f, 0, 0, 3, 2.5f, 0.5f, 0.2f, {});
    return Structure("Wall", "Wood", {0, 0, 0}, 0, plates);  // a DynamicStructure, as every structure
}

// The building hammer's preview: its first child carries the renderer whose material says whether it fits.
json PlayerBuildGhost() {
    return {{"name", "PlayerBuildGhost"},
            {"children",
             {{{"name", "Preview"},
               {"position", {0, 0.5, 0}},
               {"components",
                {{{"type", "MeshFilter"}, {"mesh", "Primitives/Cube"}},
                 {{"type", "MeshRenderer"}, {"materials", {"Materials/Build/Allow"}}, {"castShadows", false}}}}}}}};
}

// A closed concrete bunker with a supply crate inside, walls marked for the siege's breaching: the operators
// must blow their way in. Siege only.
std::vector<json> SiegeBunker(float cx, float cz) {
    const float half = 2.5f, h = 2.5f, plate = 0.5f, t = 0.2f;
    json plates = json::array();
    AddWallPlates(plates, -half, 0, -half, 0, 2 * half, h, plate, t, {});
    AddWallPlates(plates, half, 0, half, 180, 2 * half, h, plate, t, {});
    AddWallPlates(plates, -half, 0, half, 90, 2 * half, h, plate, t, {});
    AddWallPlates(plates, half, 0, -half, -90, 2 * half, h, plate, t, {});
    std::vector<json> out;
    out.push_back(mapgen::SiegeOnly(Structure("Siege Bunker", "Concrete", {cx, 0, cz}, 0, plates)));
    out.push_back(mapgen::WallMarker("Bunker Wall South", {cx, 0, cz - half}, 0, 2 * half, h, t));
    out.push_back(mapgen::WallMarker("Bunker Wall North", {cx, 0, cz + half}, 0, 2 * half, h, t));
    out.push_back(mapgen::WallMarker("Bunker Wall West", {cx - half, 0, cz}, 90, 2 * half, h, t));
    out.push_back(mapgen::WallMarker("Bunker Wall East", {cx + half, 0, cz}, 90, 2 * half, h, t));
    json crate = {{"name", "SupplyCrate Bunker"}, {"template", "Props/SupplyCrate"}, {"position", {cx, 0, cz}}};
    out.push_back(mapgen::SiegeOnly(crate));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mapgen CONTENT_DIR\n");
        return 2;
    }
    mapgen::Root() = argv[1];
    const fs::path& root = mapgen::Root();

    struct Mat {
        const char* name;
        const char* color;
        bool flammable;
        const char* mode;
    };
    const Mat mats[] = {{"Brick", "#9E4B36", false, "Opaque"},
                        {"Concrete", "#9A9A94", false, "Opaque"},
                        {"Wood", "#8A6238", true, "Opaque"},
                        {"Glass", "#A8D8F0A0", false, "Transparent"},
                        {"Metal", "#6E7780", false, "Opaque"}};
    json classes = json::array();
    for (const Mat& m : mats) {
        WriteJson(fs::path("Materials") / (std::string(m.name) + ".json"), {{"color", m.color}, {"renderMode", m.mode}});
        // The sounds themselves come from tools/soundgen.
        json sounds = json::array();
        for (int k = 0; k < 2; ++k) sounds.push_back("Break/" + std::string(m.name) + std::to_string(k + 1));
        classes.push_back({{"MaterialName", m.name},
                           {"Materials", {std::string("Materials/") + m.name}},
                           {"BreakSounds", sounds},
                           {"IsFlamable", m.flammable}});
    }
    WriteJson("Materials/Ground.json", {{"color", "#5C7A45"}});

    // Debris: a short burst of chips, removed by its own timer when copied outside the pool.
    json debris = {{"type", "ParticleSystem"}, {"looping", false},     {"playOnAwake", false},
                   {"duration", 0.5},          {"rateOverTime", 0},    {"bursts", {{0, 12}}},
                   {"startLifetime", {0.6, 1.2}}, {"startSpeed", {1.5, 4}}, {"startSize", {0.03, 0.08}},
                   {"gravityModifier", 1.0},   {"shape", 0},           {"shapeRadius", 0.05}};
    json chips = {{"type", "ParticleSystemRenderer"}};  // takes the broken structure's material
    WriteJson("resources/Effects/Debris.json", {{"name", "Debris"}, {"components", {debris, chips}}});
    WriteJson("resources/DebrisHQ.json",
              {{"name", "DebrisHQ"}, {"components", {debris, chips, {{"type", "DestroyTimer"}, {"seconds", 3}}}}});

    json objects = json::array();
    objects.push_back({{"name", "Sun"},
                       {"id", "Sun"},
                       {"rotation", {50, -30, 0}},
                       {"components", {{{"type", "Light"}, {"intensity", 1.1}, {"shadows", 1}}}}});
    // Day sky and light; in a siege the level settings turn it to a foggy night.
    // Below the horizon the sky takes the colour of the lit ground, so no seam shows where the ground ends.
    WriteJson("Materials/Sky/Day.json", {{"skyTop", "#4F86C9"}, {"skyHorizon", "#CFE3F2"}, {"skyBottom", "#7DA95E"}});
    WriteJson("Materials/Sky/Night.json", {{"skyTop", "#05070F"}, {"skyHorizon", "#1B2436"}, {"skyBottom", "#0C0F14"}});
    objects.push_back({{"name", "Lighting"},
                       {"components",
                        {{{"type", "SceneLighting"},
                          {"skybox", "Materials/Sky/Day"},
                          {"ambientLight", "#8A929C"},
                          {"fog", false},
                          {"fogColor", "#1B2436"},
                          {"fogMode", 2},
                          {"fogDensity", 0.045},
                          {"sun", {{"ref", "Sun"}}}},
                         {{"type", "LevelSettings"},
                          {"NightSkybox", "Materials/Sky/Night"},
                          {"NightLightingIntensity", 0.25},
                          {"NightlightinColor", "#8FA6D9"}}}}});
    objects.push_back({{"name", "Debug Camera"},
                       {"tag", "MainCamera"},
                       {"position", {-2, 1.6, -6}},
                       {"rotation", {4, 10, 0}},
                       {"components",
                        {{{"type", "Camera"}, {"fieldOfView", 65}},
                         {{"type", "AudioListener"}},
                         {{"type", "DebugCamera"}},
                         {{"type", "FreeFlyCamera"}}}}});
    objects.push_back({{"name", "DestructionManager"},
                       {"components",
                        {{{"type", "DestructionManager"}, {"cubeMesh", "Primitives/Cube"}, {"materials", classes}},
                         {{"type", "EffectPool"}, {"effects", {"Effects/Debris"}}},
                         // Networked: damage points travel to the host and back through its RPCs.
                         {{"type", "NetworkObject"}}}}});
    objects.push_back({{"name", "Ground"},
                       {"position", {0, -0.5, 10}},
                       {"scale", {80, 1, 80}},
                       {"components",
                        {{{"type", "MeshFilter"}, {"mesh", "Primitives/Cube"}},
                         {{"type", "MeshRenderer"}, {"materials", {"Materials/Ground"}}},
                         {{"type", "BoxCollider"}}}}});
    // Beyond the field the same grass, drawn only, runs out to the camera's far plane: the map never ends in a
    // corner against the sky. Just below the field, in the same material, so where both are drawn nothing shows.
    objects.push_back({{"name", "Far Ground"},
                       {"position", {0, -0.55, 10}},
                       {"scale", {1200, 1, 1200}},
                       {"components",
                        {{{"type", "MeshFilter"}, {"mesh", "Primitives/Cube"}},
                         {{"type", "MeshRenderer"}, {"materials", {"Materials/Ground"}}, {"castShadows", false}}}}});
    // Where the AI can walk: every collider of the map except players' bodies (layer 8, "Player"); --dev F3 draws it.
    objects.push_back({{"name", "Navigation"},
                       {"components", {{{"type", "NavMeshSurface"}, {"layerMask", ~(1u << 8)}}, {{"type", "NavMeshDebugView"}}}}});

    // Invisible walls round the playable area (the old 80 m field); shots and view rays pass them.
    {
        const float x0 = -40, x1 = 40, z0 = -30, z1 = 50, h = 30, t = 1;
        const struct {
            const char* name;
            float cx, cz, sx, sz;
        } bounds[] = {{"Bound West", x0 - t / 2, (z0 + z1) / 2, t, z1 - z0 + 2 * t},
                      {"Bound East", x1 + t / 2, (z0 + z1) / 2, t, z1 - z0 + 2 * t},
                      {"Bound South", (x0 + x1) / 2, z0 - t / 2, x1 - x0, t},
                      {"Bound North", (x0 + x1) / 2, z1 + t / 2, x1 - x0, t}};
        for (const auto& b : bounds)
            objects.push_back({{"name", b.name},
                               {"tag", "Bound"},
                               {"layer", "Ignore Raycast"},
                               {"position", {b.cx, h / 2, b.cz}},
                               {"components", {{{"type", "BoxCollider"}, {"size", {b.sx, h, b.sz}}}}}});
    }

    // A wall of each material in a row facing the camera.
    float x = -10;
    for (const Mat& m : mats) {
        bool glass = std::string(m.name) == "Glass";
        objects.push_back(Wall(std::string(m.name) + " Wall", m.name, x, 0, 3.2f, 3.2f, glass ? 0.4f : 0.8f, glass ? 0.03f : 0.2f));
        x += 4;
    }
    // One wall authored with plates that carry their own renderers and colliders: registration strips them.
    json authored = Wall("Authored Wall", "Concrete", 12, 0, 2, 2, 1, 0.2f);
    for (auto& p : authored["children"])
        p["components"] = {{{"type", "MeshFilter"}, {"mesh", "Primitives/Cube"}},
                           {{"type", "MeshRenderer"}, {"materials", {"Materials/Concrete"}}},
                           {{"type", "BoxCollider"}}};
    objects.push_back(authored);
    for (auto& part : House(-3, 6, "Brick", "Wood")) objects.push_back(part);
    for (int i = 0; i < 4; ++i) objects.push_back(Crate("Crate " + std::to_string(i + 1), -6.0f + i * 1.2f, 0.4f + i * 0.9f, 3, 0.8f));

    WriteJson("resources/Props/BrokenCrate.json", BrokenCrate());
    for (int i = 0; i < 5; ++i) objects.push_back(BreakableCrate("Breakable Crate " + std::to_string(i + 1), -9.0f + i * 4.0f, 0.25f, -1.5f));
    // Round targets on posts at both ends of the range, in front of the walls; each board turns to face whoever looks at it.
    WriteJson("Materials/Props/TargetRed.json", {{"color", "#C8322A"}});
    WriteJson("Materials/Props/TargetWhite.json", {{"color", "#F2EFE6"}});
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? -13.0f : 17.0f;
        const std::string name = side == 0 ? "Target West" : "Target East";
        objects.push_back(mapgen::Cube(name + " Post", {x, 0.75, -4}, {0.12, 1.5, 0.12}, "Materials/Wood"));
        json board = mapgen::Obj(name, {x, 1.9, -4});
        mapgen::AddComponent(board, {{"type", "CameraFacer"}});
        const char* rings[] = {"Materials/Props/TargetRed", "Materials/Props/TargetWhite", "Materials/Props/TargetRed"};
        for (int ring = 0; ring < 3; ++ring) {
            const double d = 1.0 - ring * 0.3;
            // The face looks along the board's forward axis, towards the camera; inner rings stand proud.
            mapgen::AddChild(board, mapgen::Sphere("Ring " + std::to_string(ring + 1), {0, 0, 0.02 * ring}, {d, d, 0.04}, rings[ring]));
        }
        objects.push_back(board);
    }

    // The player's side of the map: the rig, the networked body, ragdolls and the supply crate.
    mapgen::WriteModelMaterials();
    mapgen::WriteTextures();
    mapgen::WriteHouseAds();
    mapgen::WriteFireWeaponContent();
    WriteJson("animators/Player/HandsController.json", mapgen::HandsController());
    WriteJson("animators/Network/PlayerBody.json", mapgen::PlayerBodyController());
    WriteJson("animators/Ui/WeaponHudImg.json", mapgen::WeaponHudImgController());
    WriteJson("resources/Ui/WeaponHudImg.json", mapgen::WeaponHudImg());
    WriteJson("resources/Player/FirstPersonRig.json", mapgen::FirstPersonRig());
    json playerBody = mapgen::NetworkPlayerTemplate();
    mapgen::AddComponent(playerBody, {{"type", "AiTarget"}, {"IsPlayer", true}});  // the operators' quarry
    WriteJson("resources/Network/Player.json", playerBody);
    WriteJson("Models/Ragdoll/Body.json", mapgen::RagdollBodyMesh());
    WriteJson("resources/Ragdolls/Ragdoll.json", mapgen::Ragdoll(false));
    WriteJson("resources/Ragdolls/RagdollStatic.json", mapgen::Ragdoll(true));
    json supplyCrate = mapgen::SupplyCrate();
    mapgen::AddSiegeCrateParts(supplyCrate);
    WriteJson("resources/Props/SupplyCrate.json", supplyCrate);
    mapgen::WriteSiegeTemplates();

    WriteJson("Materials/Build/Allow.json", {{"color", "#4CD96480"}, {"renderMode", "Transparent"}, {"lit", false}});
    WriteJson("Materials/Build/Block.json", {{"color", "#E0483C80"}, {"renderMode", "Transparent"}, {"lit", false}});
    WriteJson("resources/PlayerBuild.json", PlayerBuild());
    WriteJson("resources/PlayerBuildGhost.json", PlayerBuildGhost());
    mapgen::WriteVehicleMaterials();
    WriteJson("resources/Vehicles/Car.json", mapgen::Car());
    mapgen::WriteItems(WallSegment(), mapgen::Ragdoll(false));
    objects.push_back({{"name", "Building"},
             {"components",
              {{{"type", "Building"}, {"BuildAllow", "Materials/Build/Allow"}, {"BuildBlock", "Materials/Build/Block"}},
               {{"type", "NetworkObject"}}}}});
    objects.push_back({{"name", "GamemodeManager"},
                       {"components", {{{"type", "GamemodeManager"}}, {{"type", "NetworkObject"}}}}});
    // The map offers a siege: its wave manager, with the supply crate below as the one to defend.
    objects.push_back(mapgen::SiegeManagerObject());
    objects.push_back(mapgen::SiegeEndTitleObject());
    for (auto& part : SiegeBunker(16, 18)) objects.push_back(part);
    objects.push_back(mapgen::OperatorSpawnArea("Operator Spawn North", {-12, 0, 42}, 4));
    objects.push_back(mapgen::OperatorSpawnArea("Operator Spawn East", {30, 0, 40}, 4));
    const float spawns[4][3] = {{-2, 1.05f, -7}, {-6, 1.05f, -7}, {2, 1.05f, -7}, {6, 1.05f, -8}};
    for (int i = 0; i < 4; ++i)
        objects.push_back({{"name", "Spawnpoint " + std::to_string(i + 1)},
                           {"tag", "Spawnpoint"},
                           {"position", {spawns[i][0], spawns[i][1], spawns[i][2]}}});
    objects.push_back({{"name", "SupplyCrate"}, {"template", "Props/SupplyCrate"}, {"position", {6, 0, -4}}, {"rotation", {0, -20, 0}}});
    // One lying on its back to shoot at, one posed with its hands up that stays.
    objects.push_back({{"name", "Ragdoll"}, {"template", "Ragdolls/Ragdoll"}, {"position", {0.5f, 0.15f, -3.8f}}, {"rotation", {-90, 70, 0}}});
    objects.push_back({{"name", "RagdollStatic"}, {"template", "Ragdolls/RagdollStatic"}, {"position", {10, 0, 1}}, {"rotation", {0, 200, 0}}});
    objects.push_back({{"name", "FirstPersonRig"}, {"template", "Player/FirstPersonRig"}, {"position", {-2, 0, -7}}});
    // A car on the open ground facing the wooden wall: drive it through.
    objects.push_back({{"name", "Car"}, {"template", "Vehicles/Car"}, {"position", {-9, 0, -10}}, {"rotation", {0, 35, 0}}});
    // The map's menus come from the front end's templates.
    objects.push_back({{"name", "PauseMenu"}, {"template", "Ui/PauseMenu"}});
    objects.push_back({{"name", "SettingsScreen"}, {"template", "Ui/SettingsScreen"}});
    objects.push_back({{"name", "Chat"}, {"template", "Ui/Chat"}});
    // The flying camera is for looking at structures without a player; with the rig in the map it stays off.
    for (auto& o : objects)
        if (o["name"] == "Debug Camera") o["active"] = false;

    WriteJson("scenes/ProvingGround.json", {{"clearColor", "#8FB5D9"}, {"objects", objects}});
    std::printf("mapgen: wrote %s\n", root.string().c_str());
    return 0;
}
