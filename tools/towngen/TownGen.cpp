// Writes the Town map: a street of destructible houses for Demolition games.
// Usage: towngen CONTENT_DIR [--bare]. --bare leaves out the objects made from other people's templates and
// components (player rig, menus, ragdolls, supply crates, game mode manager), for working before they exist.
// Deterministic: the same program writes the same files.
//
// Sections: geometry helpers, plate fillers, structure roots, buildings, props, scene assembly, main.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../mapgen/Siege.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr float kPi = 3.14159265358979f;
// Plate sizes are the voxel sizes of the common weapons (0.2 m, 0.05 m) times a power of two, so splitting ends
// on exactly the voxel size instead of one level below it: a rocket then makes 2.5 times fewer pieces.
constexpr float kCell = 0.4f;        // every opening and plate edge lies on this grid
constexpr float kWallPlate = 0.8f;   // largest wall plate
constexpr float kFloorPlate = 1.6f;  // largest floor and roof plate
constexpr float kStorey = 3.2f;      // floor to floor
constexpr float kWallT = 0.2f;       // wall plate thickness
constexpr float kFloorT = 0.2f;
constexpr float kGlassT = 0.05f;
constexpr float kStreetEnd = 168;  // the street runs along +z from 0 to here

fs::path contentRoot;

void WriteJson(const fs::path& rel, const json& j) {
    fs::path p = contentRoot / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << j.dump(1) << "\n";
}

// Rounds to millimetres so the file stays readable and diff-friendly.
double R(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }
json V(float x, float y, float z) { return json::array({R(x), R(y), R(z)}); }

struct P3 {
    float x = 0, y = 0, z = 0;
};
P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 operator*(P3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// The direction a yaw (degrees about y, left-handed) turns local +x into.
P3 AlongX(float yawDeg) {
    float r = yawDeg * kPi / 180;
    return {std::cos(r), 0, -std::sin(r)};
}
// ... and local +z.
P3 AlongZ(float yawDeg) {
    float r = yawDeg * kPi / 180;
    return {std::sin(r), 0, std::cos(r)};
}

struct Totals {
    int structures = 0, plates = 0, largest = 0;
    std::string largestName;
} totals;

// --- plate fillers -----------------------------------------------------------------------------------------

// A rectangle in a surface's own plane (u along it, v up or across), metres from its corner.
struct Rect {
    float u0, v0, u1, v1;
};

struct Square {
    float u, v, size;  // centre and edge length
};

// Covers the solid cells of a surface with as few aligned squares as fit: large plates where the surface is
// whole, small ones around openings and slopes. Cells are kCell wide; squares are kCell * 2^k, at most maxSize.
class CellCover {
public:
    CellCover(float width, float height, float cellSize = kCell)
        : cell(cellSize), nu(Cells(width)), nv(Cells(height)), solid(nu * nv, 1) {}

    void Cut(const Rect& r) {
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j) {
                float u = (i + 0.5f) * cell, v = (j + 0.5f) * cell;
                if (u > r.u0 && u < r.u1 && v > r.v0 && v < r.v1) solid[i * nv + j] = 0;
            }
    }
    // Keeps only cells that stay under the roof line of a gable peaking in the middle (a cell may reach a
    // little above it, hidden in the roof's thickness).
    void Gable(float peak, float slack) {
        float half = nu * cell / 2;
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j) {
                float u = (i + 0.5f) * cell, top = (j + 1) * cell;
                float edge = std::fabs(u - half) + cell / 2;  // the cell's lower corner on the slope
                if (top > peak * (1 - edge / half) + slack) solid[i * nv + j] = 0;
            }
    }
    // Keeps every other run of `width` cells along u (pickets of a fence), joined by the top rail.
    void Pickets(int width) {
        for (int i = 0; i < nu; ++i)
            if ((i / width) % 2 == 1)
                for (int j = 0; j < nv - 1; ++j) solid[i * nv + j] = 0;
    }

    std::vector<Square> Squares(float maxSize) const {
        std::vector<uint8_t> left = solid;
        std::vector<Square> out;
        int maxCells = std::max(1, static_cast<int>(std::round(maxSize / cell)));
        for (int n = maxCells; n >= 1; n /= 2)
            for (int i = 0; i + n <= nu; i += n)
                for (int j = 0; j + n <= nv; j += n) {
                    bool whole = true;
                    for (int a = 0; a < n && whole; ++a)
                        for (int b = 0; b < n && whole; ++b) whole = left[(i + a) * nv + j + b] != 0;
                    if (!whole) continue;
                    for (int a = 0; a < n; ++a)
                        for (int b = 0; b < n; ++b) left[(i + a) * nv + j + b] = 0;
                    out.push_back({(i + n * 0.5f) * cell, (j + n * 0.5f) * cell, n * cell});
                }
        return out;
    }

private:
    int Cells(float m) const { return std::max(1, static_cast<int>(std::round(m / cell))); }
    float cell;
    int nu, nv;
    std::vector<uint8_t> solid;
};

json Plate(P3 p, float yaw, float roll, float size, float thickness) {
    return {{"name", "plate"},
            {"tag", "QuadTreePlate"},
            {"position", V(p.x, p.y, p.z)},
            {"rotation", V(0, yaw, roll)},
            {"scale", V(thickness, size, size)}};
}

// Upright plates of a surface starting at `start` (root space) and running along yaw `yaw`; the plate's
// thickness axis is the surface normal.
void UprightPlates(json& plates, P3 start, float yaw, const std::vector<Square>& squares, float thickness) {
    P3 dir = AlongX(yaw);
    for (const Square& s : squares)
        plates.push_back(Plate(start + dir * s.u + P3{0, s.v, 0}, yaw + 90, 0, s.size, thickness));
}

// Flat plates in the root's xz plane from `start`: u along x, v along z; the thickness axis is up.
void FlatPlates(json& plates, P3 start, const std::vector<Square>& squares, float thickness) {
    for (const Square& s : squares) plates.push_back(Plate(start + P3{s.u, 0, s.v}, 0, 90, s.size, thickness));
}

// --- structure roots ---------------------------------------------------------------------------------------

// Pose of a root in the world; roots keep unit scale.
struct Pose {
    P3 pos;
    float yaw = 0, pitch = 0;
};

void Track(const std::string& name, const json& plates) {
    int n = static_cast<int>(plates.size());
    ++totals.structures;
    totals.plates += n;
    if (n > totals.largest) {
        totals.largest = n;
        totals.largestName = name;
    }
}

// `shadows` is cleared for parts whose shadow nobody sees (ground floors, inner walls): the shadow pass draws
// every caster once more.
json Structure(const std::string& name, const std::string& material, const Pose& pose, json plates,
               bool shadows = true) {
    Track(name, plates);
    json renderer = {{"type", "MeshRenderer"}, {"materials", {material}}};
    if (!shadows) renderer["castShadows"] = false;
    // DynamicStructure keeps the navigation mesh in step with the structure's holes in games with AI.
    return {{"name", name},
            {"tag", "QuadTreeParent"},
            {"position", V(pose.pos.x, pose.pos.y, pose.pos.z)},
            {"rotation", V(pose.pitch, pose.yaw, 0)},
            {"components", {renderer, {{"type", "DynamicStructure"}}}},
            {"children", std::move(plates)}};
}

// A plain box: a renderer with or without a collider (ramps, road, kerbs, posts). Flat boxes on the ground
// cast no shadow worth a draw call.
json Box(const std::string& name, const std::string& material, P3 centre, P3 size, float pitch, float yaw,
         bool collider) {
    json renderer = {{"type", "MeshRenderer"}, {"materials", {material}}};
    if (centre.y <= 0.05f) renderer["castShadows"] = false;
    json comps = {{{"type", "MeshFilter"}, {"mesh", "Primitives/Cube"}}, renderer};
    if (collider) comps.push_back({{"type", "BoxCollider"}});
    return {{"name", name},
            {"position", V(centre.x, centre.y, centre.z)},
            {"rotation", V(pitch, yaw, 0)},
            {"scale", V(size.x, size.y, size.z)},
            {"components", comps}};
}

// Where the AI can walk: every collider of the map except players' bodies, built when the map loads; with --dev
// F3 draws it.
json NavigationSurface() {
    const uint32_t allButPlayers = ~(1u << 8);  // layer 8 is "Player"
    return {{"name", "Navigation"},
            {"components", {{{"type", "NavMeshSurface"}, {"layerMask", allButPlayers}}, {{"type", "NavMeshDebugView"}}}}};
}

// --- materials ---------------------------------------------------------------------------------------------

// The shared classes come from content/Materials; the town adds its own tints, each filed under a class so
// damage sounds and fire behave as the base material does.
struct Tint {
    const char* name;
    const char* color;
    const char* klass;
};
const Tint kTints[] = {
    {"TownBrickRed", "#A4503A", "Brick"},        {"TownBrickDark", "#6E3A2E", "Brick"},
    {"TownBrickYellow", "#C9A66B", "Brick"},     {"TownRoofTile", "#8C3B2A", "Brick"},
    {"TownPlasterWhite", "#E4DED2", "Concrete"}, {"TownPlasterBlue", "#8FA9C4", "Concrete"},
    {"TownPlasterPeach", "#E0A782", "Concrete"}, {"TownConcreteDark", "#5F6266", "Concrete"},
    {"TownWoodGreen", "#5E7F55", "Wood"},        {"TownWoodWhite", "#D8D2C0", "Wood"},
    {"TownWoodRed", "#8E3B32", "Wood"},          {"TownWoodBlue", "#7C9BBE", "Wood"},
    {"TownMetalGreen", "#4C6B5A", "Metal"},
    {"TownMetalRust", "#8A5A3C", "Metal"},
};

// The town's own materials are named Town...; the rest are the shared ones.
std::string M(const std::string& name) {
    return name.rfind("Town", 0) == 0 ? "resources/Maps/" + name : "Materials/" + name;
}

json MaterialClasses() {
    const struct {
        const char* name;
        bool flammable;
    } classes[] = {{"Brick", false}, {"Concrete", false}, {"Wood", true}, {"Glass", false}, {"Metal", false}};
    json out = json::array();
    for (const auto& c : classes) {
        json mats = json::array({std::string("Materials/") + c.name});
        for (const Tint& t : kTints)
            if (std::string(t.klass) == c.name) mats.push_back(M(t.name));
        json sounds = json::array();
        for (int k = 1; k <= 2; ++k) sounds.push_back(std::string("Break/") + c.name + std::to_string(k));
        out.push_back(
            {{"MaterialName", c.name}, {"Materials", mats}, {"BreakSounds", sounds}, {"IsFlamable", c.flammable}});
    }
    return out;
}

void WriteMaterials() {
    for (const Tint& t : kTints)
        WriteJson(fs::path("resources/Maps") / (std::string(t.name) + ".json"), {{"color", t.color}});
    WriteJson("resources/Maps/TownAsphalt.json", {{"color", "#3B3D40"}});
    WriteJson("resources/Maps/TownPavement.json", {{"color", "#A8A49A"}});
    WriteJson("resources/Maps/TownGrass.json", {{"color", "#5F8A46"}});
    WriteJson("resources/Maps/TownLine.json", {{"color", "#E8E2C8"}});
    WriteJson("resources/Maps/TownSky.json",
              {{"skyTop", "#4F86C9"}, {"skyHorizon", "#CFE3F2"}, {"skyBottom", "#7DA95E"}});  // below: lit grass
}

// --- buildings ---------------------------------------------------------------------------------------------

// A wall in a house: where it stands in the house's frame and what is cut from it (doors, windows).
struct WallPlan {
    const char* name;
    float a, b, yaw;  // start corner in the house frame and direction relative to the house
    float length;
    std::vector<Rect> windows, doors;
};

struct HousePlan {
    std::string name;
    float width, depth;  // along the street and away from it, metres on the grid
    int storeys;
    std::string walls, inner, floors, roof;
    bool pitched;
    bool shopFront;  // a wide glass front on the ground floor
};

// Places one house: its front corner at `origin`, the facade running along the house's +x (yaw `yaw`) and its
// depth along +z. Every wall, floor, roof plane and the glass of each storey is a structure of its own.
class HouseBuilder {
public:
    HouseBuilder(const HousePlan& s, P3 origin, float yaw, json& out) : s(s), origin(origin), yaw(yaw), out(out) {}

    void Build() {
        for (int k = 0; k < s.storeys; ++k) Storey(k);
        if (s.pitched)
            PitchedRoof();
        else
            FlatRoof();
    }

private:
    P3 World(float a, float y, float b) const { return origin + AlongX(yaw) * a + AlongZ(yaw) * b + P3{0, y, 0}; }
    std::string Name(const std::string& part, int storey) const {
        return s.name + " " + part + (storey >= 0 ? " " + std::to_string(storey + 1) : "");
    }
    bool HasStairs(int k) const { return k + 1 < s.storeys; }
    // Interior wall position: a smaller room on the far side, the ramp in the larger one.
    float Split() const { return s.width - 3.6f; }
    float RampStart() const { return 0.6f; }  // clear of the side wall
    float RampRun() const { return 5.6f; }

    std::vector<Rect> Windows(float length, float sill, float w, float h, float spacing, float skipU0 = -1,
                              float skipU1 = -1) {
        std::vector<Rect> r;
        int n = static_cast<int>((length - 1) / spacing);
        float first = std::round((length - (n - 1) * spacing - w) / 2 / kCell) * kCell;
        for (int i = 0; i < n; ++i) {
            float u0 = first + i * spacing;
            if (u0 < kCell || u0 + w > length - kCell) continue;
            if (u0 + w > skipU0 && u0 < skipU1) continue;
            r.push_back({u0, sill, u0 + w, sill + h});
        }
        return r;
    }

    void Storey(int k) {
        const float y = k * kStorey;
        const float W = s.width, D = s.depth;
        float door0 = std::round(W * 0.35f / kCell) * kCell;
        const float doorW = 1.6f, doorH = 2.4f, sill = 0.8f, winW = 1.6f, winH = 1.6f;
        std::vector<WallPlan> walls;
        WallPlan front{"Front", 0, 0, 0, W, {}, {}};
        if (k == 0) {
            if (s.shopFront) {
                front.windows.push_back({0.8f, 0.4f, door0 - 0.4f, 2.4f});
                front.windows.push_back({door0 + doorW + 0.4f, 0.4f, W - 0.8f, 2.4f});
            } else {
                front.windows = Windows(W, sill, winW, winH, 2.8f, door0 - 0.4f, door0 + doorW + 0.4f);
            }
            front.doors.push_back({door0, 0, door0 + doorW, doorH});
            // An empty marker in the doorway, facing in: where the way in is, for tests and tools.
            P3 at = World(door0 + doorW / 2, 0, 0);
            out.push_back({{"name", s.name + " Door"}, {"position", V(at.x, at.y, at.z)}, {"rotation", V(0, yaw, 0)}});
        } else {
            front.windows = Windows(W, sill, winW, winH, 2.8f);
        }
        WallPlan back{"Back", W, D, 180, W, Windows(W, sill, 1.2f, winH, 3.6f, W - RampStart() - RampRun() - 0.8f, W),
                      {}};
        if (k == 0) back.doors.push_back({1.6f, 0, 1.6f + doorW, doorH});  // u runs from the far corner
        // The side walls run half a cell past both corners, so the corners close without a notch.
        const float sideLen = D + kCell;
        WallPlan left{"Left", 0, D + kCell / 2, 90, sideLen, Windows(sideLen, sill, winW, winH, 3.6f), {}};
        WallPlan right{"Right", W, -kCell / 2, -90, sideLen, Windows(sideLen, sill, winW, winH, 3.6f), {}};
        walls = {front, back, left, right};

        json glass = json::array();
        for (const WallPlan& w : walls) {
            CellCover cover(w.length, kStorey);
            for (const Rect& r : w.windows) cover.Cut(r);
            for (const Rect& r : w.doors) cover.Cut(r);
            json plates = json::array();
            UprightPlates(plates, {}, 0, cover.Squares(kWallPlate), kWallT);
            out.push_back(Structure(Name(w.name, k), M(s.walls), {World(w.a, y, w.b), yaw + w.yaw}, plates));
            // Panes sit in the wall's plane, in the house's frame, so one glass structure holds a storey.
            for (const Rect& r : w.windows) {
                CellCover pane(r.u1 - r.u0, r.v1 - r.v0);
                std::vector<Square> sq = pane.Squares(kCell);
                for (Square& q : sq) {
                    q.u += r.u0;
                    q.v += r.v0;
                }
                UprightPlates(glass, {w.a, 0, w.b}, w.yaw, sq, kGlassT);
            }
        }
        if (!glass.empty()) out.push_back(Structure(Name("Windows", k), M("Glass"), {World(0, y, 0), yaw}, glass));

        // The inner wall parts the storey into two rooms, with a door near the front.
        {
            CellCover cover(D, kStorey);
            cover.Cut({0.8f, 0, 0.8f + doorW, doorH});
            json plates = json::array();
            UprightPlates(plates, {}, 0, cover.Squares(kWallPlate), kWallT);
            out.push_back(
                Structure(Name("Inner Wall", k), M(s.inner), {World(Split(), y, 0), yaw - 90}, plates, false));
        }

        // The floor of this storey (the ground floor sits just proud of the ground), with a stairwell when a
        // ramp from the storey below arrives here.
        {
            CellCover cover(W, D);
            // Head room: a 2 m body on the ramp clears the stairwell's edge.
            if (k > 0) cover.Cut({RampStart() + 0.8f, D - 2.0f, RampStart() + RampRun() + 0.01f, D});
            json plates = json::array();
            FlatPlates(plates, {}, cover.Squares(kFloorPlate), kFloorT);
            float fy = k == 0 ? -kFloorT / 2 + 0.03f : y;
            out.push_back(Structure(Name("Floor", k), M(s.floors), {World(0, fy, 0), yaw}, plates, k > 0));
        }

        if (HasStairs(k)) Ramp(k);
    }

    // A ramp along the back wall up to the stairwell of the storey above: a tilted box, not a structure.
    void Ramp(int k) {
        const float rise = kStorey + kFloorT / 2, run = RampRun();
        const float len = std::sqrt(rise * rise + run * run), pitch = std::atan2(rise, run) * 180 / kPi;
        const float b = s.depth - 1.0f;
        P3 mid = World(RampStart() + run / 2, k * kStorey + rise / 2 - 0.1f, b);
        out.push_back(Box(Name("Ramp", k), M("Wood"), mid, {1.4f, 0.2f, len}, -pitch, yaw + 90, true));
    }

    void FlatRoof() {
        CellCover cover(s.width, s.depth);
        json plates = json::array();
        FlatPlates(plates, {}, cover.Squares(kFloorPlate), kFloorT);
        out.push_back(Structure(Name("Roof", -1), M(s.roof), {World(0, s.storeys * kStorey, 0), yaw}, plates));
        // A low parapet all round, one structure: it reads as a flat roof from the street.
        json parapet = json::array();
        struct Edge {
            float a, b, yaw, len;
        };
        const Edge edges[] = {{0, 0, 0, s.width},
                              {s.width, s.depth, 180, s.width},
                              {0, s.depth, 90, s.depth},
                              {s.width, 0, -90, s.depth}};
        for (const Edge& e : edges) {
            CellCover c(e.len, kCell);
            UprightPlates(parapet, {e.a, 0, e.b}, e.yaw, c.Squares(kCell), kWallT);
        }
        out.push_back(
            Structure(Name("Parapet", -1), M(s.walls), {World(0, s.storeys * kStorey + 0.1f, 0), yaw}, parapet, false));
    }

    void PitchedRoof() {
        const float top = s.storeys * kStorey, overhang = kCell;
        const float run = s.depth / 2 + overhang;
        // Slope length on the grid; the rise follows from it.
        float slope = std::ceil(run * 1.2f / kCell) * kCell;
        float rise = std::sqrt(slope * slope - run * run);
        float width = s.width + 2 * overhang;
        float pitch = std::atan2(rise, run) * 180 / kPi;
        CellCover cover(width, slope);
        std::vector<Square> sq = cover.Squares(kWallPlate);
        // The eave hangs over the wall; each plane tilts up towards the ridge.
        const float eaveY = top - overhang * rise / run;
        json frontPlates = json::array(), backPlates = json::array();
        FlatPlates(frontPlates, {}, sq, 0.15f);
        FlatPlates(backPlates, {}, sq, 0.15f);
        out.push_back(Structure(Name("Roof Front", -1), M(s.roof), {World(-overhang, eaveY, -overhang), yaw, -pitch},
                                frontPlates));
        out.push_back(Structure(Name("Roof Back", -1), M(s.roof),
                                {World(s.width + overhang, eaveY, s.depth + overhang), yaw + 180, -pitch}, backPlates));
        // Stepped gables close the ends under the ridge.
        const float peak = rise * (s.depth / 2) / run;
        struct End {
            const char* name;
            float a, b, yaw;
        };
        for (const End& e : {End{"Gable Left", 0, s.depth, 90}, End{"Gable Right", s.width, 0, -90}}) {
            CellCover g(s.depth, std::ceil(peak / kCell) * kCell, kCell / 2);
            g.Gable(peak, 0.1f);
            json plates = json::array();
            UprightPlates(plates, {}, 0, g.Squares(kWallPlate), kWallT);
            if (!plates.empty())
                out.push_back(Structure(Name(e.name, -1), M(s.walls), {World(e.a, top, e.b), yaw + e.yaw}, plates));
        }
    }

    const HousePlan& s;
    P3 origin;
    float yaw;
    json& out;
};

// A metal shed: four thin walls, a wide door and a flat roof.
void Shed(const std::string& name, const std::string& mat, P3 origin, float yaw, float w, float d, json& out) {
    const float h = 2.4f;
    struct Side {
        const char* part;
        float a, b, yaw, len;
    };
    const Side sides[] = {
        {"Front", 0, 0, 0, w}, {"Back", w, d, 180, w}, {"Left", 0, d, 90, d}, {"Right", w, 0, -90, d}};
    for (const Side& sd : sides) {
        CellCover c(sd.len, h);
        if (std::string(sd.part) == "Front") c.Cut({kCell, 0, w - kCell, 2.0f});
        json plates = json::array();
        UprightPlates(plates, {}, 0, c.Squares(kWallPlate), 0.08f);
        P3 at = origin + AlongX(yaw) * sd.a + AlongZ(yaw) * sd.b;
        out.push_back(Structure(name + " " + sd.part, M(mat), {at, yaw + sd.yaw}, plates));
    }
    CellCover roof(w, d);
    json plates = json::array();
    FlatPlates(plates, {}, roof.Squares(kFloorPlate), 0.08f);
    out.push_back(Structure(name + " Roof", M(mat), {origin + P3{0, h, 0}, yaw}, plates));
}

// A picket fence along yaw from `start`.
void Fence(const std::string& name, const std::string& mat, P3 start, float yaw, float len, json& out) {
    CellCover c(len, 1.2f);
    c.Pickets(1);
    json plates = json::array();
    UprightPlates(plates, {}, 0, c.Squares(kCell), 0.06f);
    out.push_back(Structure(name, M(mat), {start, yaw}, plates));
}

// --- props -------------------------------------------------------------------------------------------------

json BreakableCrate(const std::string& name, P3 p, float yaw) {
    return {{"name", name},
            {"position", V(p.x, p.y + 0.25f, p.z)},
            {"rotation", V(0, yaw, 0)},
            {"scale", V(0.5f, 0.5f, 0.5f)},
            {"components",
             {{{"type", "MeshFilter"}, {"mesh", "Primitives/Cube"}},
              {{"type", "MeshRenderer"}, {"materials", {"Materials/Wood"}}},
              {{"type", "BoxCollider"}},
              {{"type", "Damagable"}},
              {{"type", "PropBreakable"}, {"BrokenProp", "Props/BrokenCrate"}, {"BreakSound", "Break/Wood1"}}}}};
}

json LooseBox(const std::string& name, const std::string& mat, P3 p, float size, float mass) {
    return {{"name", name},
            {"position", V(p.x, p.y + size / 2, p.z)},
            {"scale", V(size, size, size)},
            {"components",
             {{{"type", "MeshFilter"}, {"mesh", "Primitives/Cube"}},
              {{"type", "MeshRenderer"}, {"materials", {mat}}},
              {{"type", "BoxCollider"}},
              {{"type", "Rigidbody"}, {"mass", mass}}}}};
}

json LooseBall(const std::string& name, const std::string& mat, P3 p, float size, float mass) {
    return {{"name", name},
            {"position", V(p.x, p.y + size / 2, p.z)},
            {"scale", V(size, size, size)},
            {"components",
             {{{"type", "MeshFilter"}, {"mesh", "Primitives/Sphere"}},
              {{"type", "MeshRenderer"}, {"materials", {mat}}},
              {{"type", "SphereCollider"}},
              {{"type", "Rigidbody"}, {"mass", mass}}}}};
}

json FromTemplate(const std::string& name, const std::string& tpl, P3 p, float yaw, const std::string& tag = "") {
    json o = {{"name", name}, {"template", tpl}, {"position", V(p.x, p.y, p.z)}, {"rotation", V(0, yaw, 0)}};
    if (!tag.empty()) o["tag"] = tag;
    return o;
}

// --- siege -------------------------------------------------------------------------------------------------

// A walled yard round a candidate supply crate, its walls marked for breaching: with no gate, the operators
// must blow their way in (and the defenders may build or hammer their own). Siege only.
void SupplyYard(const std::string& name, P3 centre, json& out) {
    const float half = 2.2f, h = 2.4f;
    const float x0 = centre.x - half, x1 = centre.x + half, z0 = centre.z - half, z1 = centre.z + half;
    struct Side {
        const char* part;
        P3 start;
        float yaw;
        P3 middle;
        float markerYaw;
    };
    const Side sides[] = {{"South", {x0, 0, z0}, 0, {centre.x, 0, z0}, 0},
                          {"North", {x1, 0, z1}, 180, {centre.x, 0, z1}, 0},
                          {"West", {x0, 0, z1}, 90, {x0, 0, centre.z}, 90},
                          {"East", {x1, 0, z0}, -90, {x1, 0, centre.z}, 90}};
    for (const Side& sd : sides) {
        CellCover cover(2 * half, h);
        json plates = json::array();
        UprightPlates(plates, {}, 0, cover.Squares(kWallPlate), kWallT);
        const std::string wall = name + " " + sd.part;
        out.push_back(mapgen::SiegeOnly(Structure(wall, M("TownConcreteDark"), {sd.start, sd.yaw}, plates)));
        out.push_back(mapgen::WallMarker(wall + " Marker", {sd.middle.x, 0, sd.middle.z}, sd.markerYaw, 2 * half, h, kWallT));
    }
}

void SiegeParts(const std::vector<P3>& supplies, json& out) {
    out.push_back(mapgen::SiegeManagerObject());
    out.push_back(mapgen::SiegeEndTitleObject());
    int n = 0;
    for (const P3& s : supplies) SupplyYard("Supply Yard " + std::to_string(++n), s, out);
    // Operators come down the street from either side of the yards and through the gap behind the east row,
    // a short walk from the nearest yard: the round reaches the crates within a minute of the countdown.
    out.push_back(mapgen::OperatorSpawnArea("Operator Spawn South", {0, 0, 12}, 3));
    out.push_back(mapgen::OperatorSpawnArea("Operator Spawn North", {0, 0, 74}, 3));
    out.push_back(mapgen::OperatorSpawnArea("Operator Spawn East", {16, 0, 50}, 3));
}

// --- scene assembly ----------------------------------------------------------------------------------------

struct Lot {
    HousePlan house;
    float z0;  // the lot's start along the street
};

HousePlan Plan(const std::string& name, float w, float d, int storeys, const char* walls, const char* inner,
               const char* floors, const char* roof, bool pitched, bool shop) {
    return {name, w, d, storeys, walls, inner, floors, roof, pitched, shop};
}

json BuildScene(bool bare) {
    json objects = json::array();
    const float frontX = 8;  // house fronts stand this far from the street's centre line

    objects.push_back(
        {{"name", "Sun"},
         {"id", "Sun"},
         {"rotation", V(48, -35, 0)},
         {"components", {{{"type", "Light"}, {"intensity", 1.15}, {"color", "#FFF4E0"}, {"shadows", 2}}}}});
    objects.push_back({{"name", "Lighting"},
                       {"components",
                        {{{"type", "SceneLighting"},
                          {"skybox", "resources/Maps/TownSky"},
                          {"ambientLight", "#8A929C"},
                          {"fog", false},
                          {"fogColor", "#1B2436"},
                          {"fogMode", 2},
                          {"fogDensity", 0.03},
                          {"sun", {{"ref", "Sun"}}}},
                         // In a siege: a foggy night.
                         {{"type", "LevelSettings"},
                          {"NightSkybox", "Materials/Sky/Night"},
                          {"NightLightingIntensity", 0.3},
                          {"NightlightinColor", "#8FA6D9"}}}}});
    // The free-fly debug camera; off when the player's rig brings its own camera.
    objects.push_back({{"name", "Debug Camera"},
                       {"tag", "MainCamera"},
                       {"active", bare},
                       {"position", V(0, 1.7f, -6)},
                       {"rotation", V(6, 0, 0)},
                       {"components",
                        {{{"type", "Camera"}, {"fieldOfView", 65}, {"farClipPlane", 400}},
                         {{"type", "AudioListener"}},
                         {{"type", "DebugCamera"}},
                         {{"type", "FreeFlyCamera"}}}}});
    objects.push_back({{"name", "DestructionManager"},
                       {"components",
                        {{{"type", "DestructionManager"},
                          {"cubeMesh", "Primitives/Cube"},
                          {"materials", MaterialClasses()},
                          {"Structurelod", 0.015}},  // a long street: keep far houses drawn
                         {{"type", "EffectPool"}, {"effects", {"Effects/Debris"}}},
                         // Networked: damage points travel to the host and back through its calls.
                         {{"type", "NetworkObject"}}}}});
    if (!bare) {
        objects.push_back({{"name", "GamemodeManager"},
                           {"components", {{{"type", "GamemodeManager"}}, {{"type", "NetworkObject"}}}}});
        objects.push_back(
            {{"name", "Building"},
             {"components",
              {{{"type", "Building"}, {"BuildAllow", "Materials/Build/Allow"}, {"BuildBlock", "Materials/Build/Block"}},
               {{"type", "NetworkObject"}}}}});
        objects.push_back({{"name", "PauseMenu"}, {"template", "Ui/PauseMenu"}});
        objects.push_back({{"name", "SettingsScreen"}, {"template", "Ui/SettingsScreen"}});
        objects.push_back({{"name", "Chat"}, {"template", "Ui/Chat"}});
    }

    // Ground, road, pavements and the centre line: renderers and one large collider, drawn as one mesh per
    // material.
    const float mid = kStreetEnd / 2;
    json street = {{"name", "Street"}, {"components", {{{"type", "StaticMeshBatch"}}}}, {"children", json::array()}};
    street["children"].push_back(Box("Ground", M("TownGrass"), {0, -0.5f, mid}, {240, 1, kStreetEnd + 80}, 0, 0, true));
    // Beyond the field the same grass, drawn only, runs out to the camera's far plane: the map never ends in a
    // corner against the sky. Just below the field, in the same material, so where both are drawn nothing shows.
    street["children"].push_back(Box("Far Ground", M("TownGrass"), {0, -0.55f, mid}, {1200, 1, 1200}, 0, 0, false));
    street["children"].push_back(
        Box("Road", M("TownAsphalt"), {0, 0.005f, mid}, {8, 0.01f, kStreetEnd + 40}, 0, 0, false));
    for (float side : {-1.0f, 1.0f})
        street["children"].push_back(Box(side < 0 ? "Pavement West" : "Pavement East", M("TownPavement"),
                                         {side * 5.5f, 0.01f, mid}, {3, 0.02f, kStreetEnd + 40}, 0, 0, false));
    street["children"].push_back(
        Box("Centre Line", M("TownLine"), {0, 0.012f, mid}, {0.15f, 0.005f, kStreetEnd + 40}, 0, 0, false));
    objects.push_back(std::move(street));
    // Invisible walls round the playable area; shots and view rays pass them ("Ignore Raycast").
    {
        const float x0 = -120, x1 = 120, z0 = -40, z1 = kStreetEnd + 40, h = 30, t = 1;
        const struct {
            const char* name;
            P3 centre, size;
        } walls[] = {{"Bound West", {x0 - t / 2, h / 2, (z0 + z1) / 2}, {t, h, z1 - z0 + 2 * t}},
                     {"Bound East", {x1 + t / 2, h / 2, (z0 + z1) / 2}, {t, h, z1 - z0 + 2 * t}},
                     {"Bound South", {(x0 + x1) / 2, h / 2, z0 - t / 2}, {x1 - x0, h, t}},
                     {"Bound North", {(x0 + x1) / 2, h / 2, z1 + t / 2}, {x1 - x0, h, t}}};
        for (const auto& w : walls)
            objects.push_back({{"name", w.name},
                               {"tag", "Bound"},
                               {"layer", "Ignore Raycast"},
                               {"position", V(w.centre.x, w.centre.y, w.centre.z)},
                               {"components", {{{"type", "BoxCollider"}, {"size", V(w.size.x, w.size.y, w.size.z)}}}}});
    }
    objects.push_back(NavigationSurface());

    // Houses on both sides; the west row faces east, the east row faces west.
    const std::vector<Lot> west = {
        {Plan("Red House", 10.4f, 8, 2, "TownBrickRed", "TownPlasterWhite", "Wood", "TownRoofTile", true, false), 2},
        {Plan("Green Cottage", 10.4f, 7.2f, 1, "TownWoodGreen", "TownWoodWhite", "Wood", "Metal", true, false), 18},
        {Plan("Apartments", 13.6f, 8.8f, 3, "TownConcreteDark", "TownPlasterWhite", "Concrete", "Concrete", false,
              false),
         34},
        {Plan("Corner Shop", 12, 8, 1, "TownBrickYellow", "TownPlasterPeach", "Concrete", "TownConcreteDark", false,
              true),
         62},
        {Plan("Garden Cottage", 10.4f, 7.2f, 1, "TownWoodWhite", "TownPlasterWhite", "Wood", "TownBrickDark", true,
              false),
         77},
        // Painted boards: with the garden cottage beside it, the pair of wooden houses a fire can cross between.
        {Plan("Blue House", 10.4f, 8, 2, "TownWoodBlue", "TownPlasterWhite", "Wood", "TownRoofTile", true, false),
         92},
        {Plan("Old Barn", 12, 8.8f, 2, "TownWoodRed", "Wood", "Wood", "TownMetalRust", true, false), 122},
        {Plan("Dark Terrace", 10.4f, 8, 3, "TownBrickDark", "TownPlasterWhite", "Wood", "TownConcreteDark", false,
              false),
         150},
    };
    const std::vector<Lot> east = {
        {Plan("Peach Villa", 12, 8, 2, "TownPlasterPeach", "TownPlasterWhite", "Wood", "TownRoofTile", true, false), 4},
        {Plan("Brick Block", 12, 8.8f, 3, "Brick", "TownPlasterWhite", "Concrete", "Concrete", false, false), 30},
        {Plan("Cafe", 12, 8, 1, "TownPlasterWhite", "TownWoodWhite", "Wood", "TownMetalGreen", false, true), 58},
        {Plan("White Cottage", 10.4f, 7.2f, 2, "TownWoodWhite", "TownWoodGreen", "Wood", "TownBrickDark", true, false),
         84},
        {Plan("Office", 13.6f, 8.8f, 2, "Concrete", "TownPlasterBlue", "Concrete", "TownConcreteDark", false, true),
         112},
        {Plan("Bakery", 12, 8, 1, "TownBrickYellow", "TownPlasterWhite", "Concrete", "TownMetalGreen", false, true),
         130},
        {Plan("Yellow House", 10.4f, 8, 2, "TownBrickYellow", "TownPlasterWhite", "Wood", "TownRoofTile", true, false),
         146},
    };
    for (const Lot& l : west) {
        // Facing +x: the facade runs along +z, the depth goes west.
        HouseBuilder(l.house, {-frontX, 0, l.z0}, -90, objects).Build();
    }
    for (const Lot& l : east) {
        // Facing -x: the facade runs along -z from the lot's far end, the depth goes east.
        HouseBuilder(l.house, {frontX, 0, l.z0 + l.house.width}, 90, objects).Build();
    }

    // The stair ramps are plain wooden boxes that nothing moves: gathered under one object, drawn as one mesh.
    json ramps = {{"name", "Ramps"}, {"components", {{{"type", "StaticMeshBatch"}}}}, {"children", json::array()}};
    json rest = json::array();
    for (auto& o : objects) {
        if (o.value("name", "").find(" Ramp ") != std::string::npos) ramps["children"].push_back(std::move(o));
        else rest.push_back(std::move(o));
    }
    objects = std::move(rest);
    if (!ramps["children"].empty()) objects.push_back(std::move(ramps));

    // Sheds and fences in the gaps, pickets along the pavement edge.
    Shed("Tool Shed", "TownMetalGreen", {-frontX - 1, 0, 50}, -90, 4, 4, objects);
    Shed("Garage", "Metal", {frontX + 1, 0, 78}, 90, 4.8f, 6.4f, objects);
    Shed("Rusty Shed", "TownMetalRust", {-frontX - 1, 0, 110}, -90, 4, 4.8f, objects);
    Fence("Fence West 1", "TownWoodWhite", {-frontX + 0.5f, 0, 13}, -90, 4, objects);
    Fence("Fence West 2", "Metal", {-frontX + 0.5f, 0, 105}, -90, 6.4f, objects);
    Fence("Fence West 3", "TownWoodWhite", {-frontX + 0.5f, 0, 135}, -90, 6.4f, objects);
    Fence("Fence East 1", "TownWoodWhite", {frontX - 0.5f, 0, 23}, 90, 6.4f, objects);
    Fence("Fence East 2", "Metal", {frontX - 0.5f, 0, 104}, 90, 6.4f, objects);
    Fence("Fence East 3", "TownWoodGreen", {frontX - 0.5f, 0, 52}, 90, 6.4f, objects);
    // Short sections from the garden cottage to the blue house, each within a fire's reach of the next: flames
    // walk along it from one house to the other.
    for (int k = 0; k < 3; ++k)
        Fence("Garden Fence " + std::to_string(k + 1), "TownWoodWhite", {-frontX + 0.5f, 0, 87.6f + 1.4f * k}, -90, 1.2f,
              objects);

    // Props: crates to smash on the pavements and in rooms, loose boxes and balls to knock about.
    const P3 crates[] = {{-5.5f, 0, 8},   {-5.0f, 0, 8.8f}, {5.6f, 0, 20}, {-5.8f, 0, 60}, {5.4f, 0, 70},
                         {-5.2f, 0, 100}, {-11, 0, 6},      {13, 0, 35},   {13, 0, 152}};
    int n = 0;
    for (const P3& c : crates) {
        ++n;
        objects.push_back(BreakableCrate("Breakable Crate " + std::to_string(n), c, n * 23.0f));
    }
    objects.push_back(LooseBox("Loose Box 1", M("Wood"), {2.5f, 0, 40}, 0.8f, 10));
    objects.push_back(LooseBox("Loose Box 2", M("Wood"), {2.5f, 0.8f, 40.1f}, 0.7f, 8));
    objects.push_back(LooseBox("Loose Box 3", M("TownMetalGreen"), {-3.0f, 0, 95}, 1.0f, 25));
    objects.push_back(LooseBall("Loose Ball 1", M("TownBrickRed"), {1.5f, 0, 65}, 0.6f, 3));
    objects.push_back(LooseBall("Loose Ball 2", M("TownPlasterBlue"), {-1.0f, 0, 132}, 0.8f, 5));
    objects.push_back(LooseBox("Loose Box 4", M("TownWoodRed"), {3.0f, 0, 118}, 0.6f, 6));

    // Spawn points along the street at the body's centre height, the first where the player's rig stands.
    // Every spawn looks up the street (the rig faces +z): none so near its end that the view is the field beyond.
    const P3 spawns[] = {{0, 1.05f, 3}, {2, 1.05f, 45}, {-2, 1.05f, 85}, {2, 1.05f, 125}, {0, 1.05f, 105}};
    n = 0;
    for (const P3& s : spawns)
        objects.push_back(
            {{"name", "Spawnpoint " + std::to_string(++n)}, {"tag", "Spawnpoint"}, {"position", V(s.x, s.y, s.z)}});

    if (!bare) {
        objects.push_back(FromTemplate("FirstPersonRig", "Player/FirstPersonRig", {spawns[0].x, 0, spawns[0].z}, 0));
        // Close together on the near half of the street, so that a search from one to the next is short.
        const P3 supplies[] = {{-5.5f, 0, 30}, {5.5f, 0, 43}, {-5.5f, 0, 56}};
        n = 0;
        for (const P3& s : supplies)
            objects.push_back(
                FromTemplate("SupplyCrate " + std::to_string(++n), "Props/SupplyCrate", s, 90, "SupplyCrate"));
        SiegeParts(std::vector<P3>(std::begin(supplies), std::end(supplies)), objects);
        // Bodies lying on the road.
        for (json body : {FromTemplate("Ragdoll 1", "Ragdolls/Ragdoll", {1.5f, 0.15f, 55}, 30),
                          FromTemplate("Ragdoll 2", "Ragdolls/Ragdoll", {-2.5f, 0.15f, 108}, 200)}) {
            body["rotation"][0] = -90;
            objects.push_back(body);
        }
        // A car on the road facing the green cottage's wooden front: drive it through the wall.
        objects.push_back(FromTemplate("Car", "Vehicles/Car", {2, 0, 24.1f}, -90));
        // A posed figure in the red house's front room; one only, a figure costs some twenty draw calls.
        objects.push_back(FromTemplate("Figure 1", "Ragdolls/RagdollStatic", {-11, 0.03f, 7}, 90));
    }
    return {{"clearColor", "#9EC3E6"}, {"objects", objects}};
}

}  // namespace

int main(int argc, char** argv) {
    bool bare = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--bare")
            bare = true;
        else
            args.push_back(a);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: towngen CONTENT_DIR [--bare]\n");
        return 2;
    }
    contentRoot = args[0];
    WriteMaterials();
    // One object per line: a third of the size of an indented file, and a changed house still shows as a few lines.
    {
        json scene = BuildScene(bare);
        fs::path p = contentRoot / "scenes/Town.json";
        fs::create_directories(p.parent_path());
        std::ofstream out(p);
        out << "{\"clearColor\": " << scene["clearColor"].dump() << ",\n \"objects\": [\n";
        const json& objects = scene["objects"];
        for (size_t i = 0; i < objects.size(); ++i)
            out << "  " << objects[i].dump() << (i + 1 < objects.size() ? ",\n" : "\n");
        out << " ]\n}\n";
    }
    std::printf("towngen: wrote %s/scenes/Town.json%s: %d structures, %d plates, largest %s with %d plates\n",
                contentRoot.string().c_str(), bare ? " (bare)" : "", totals.structures, totals.plates,
                totals.largestName.c_str(), totals.largest);
    return 0;
}
