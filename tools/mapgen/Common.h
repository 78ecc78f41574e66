// Shared helpers of the content generator: file output and small builders for objects, components and references.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mapgen {

using nlohmann::json;
namespace fs = std::filesystem;

// Holds the output directory and the small builders that the generator's JSON is put together
// from. Root returns a reference to one static path, empty until a caller assigns it; WriteJson
// and WriteBytes join their relative path to it, so it must be set before the first write. The
// builders return plain values, while AddComponent and AddChild extend an object in place.
inline fs::path& Root() {
    static fs::path root;
    return root;
}

inline void WriteJson(const fs::path& rel, const json& j) {
    fs::path p = Root() / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << j.dump(1) << "\n";
}

inline void WriteBytes(const fs::path& rel, const std::vector<uint8_t>& bytes) {
    fs::path p = Root() / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

// Rounded to a millimetre (or a thousandth), so files read cleanly and stay identical between runs.
inline double R(double v) {
    double r = std::round(v * 1000.0) / 1000.0;
    // Negative zero also compares equal to 0, so -0.0004, which rounds to -0.0, is written as 0.0.
    return r == 0 ? 0.0 : r;
}

struct V3 {
    double x = 0, y = 0, z = 0;
};
inline json J(const V3& v) { return json::array({R(v.x), R(v.y), R(v.z)}); }
inline V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator*(const V3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }

inline json RefTo(const std::string& id) { return {{"ref", id}}; }

inline json Obj(const std::string& name, const V3& pos = {}, const V3& rot = {}) {
    json o = {{"name", name}};
    // A zero position or rotation is left out of the object. The test uses the unrounded values,
    // so 0.0002 still writes a position of zeros.
    if (pos.x != 0 || pos.y != 0 || pos.z != 0) o["position"] = J(pos);
    if (rot.x != 0 || rot.y != 0 || rot.z != 0) o["rotation"] = J(rot);
    return o;
}

inline json WithId(json o, const std::string& id) {
    o["id"] = id;
    return o;
}

inline void AddComponent(json& o, json c) {
    // The array is created on first use, so an object without components has no such key. Order of
    // insertion is kept.
    if (!o.contains("components")) o["components"] = json::array();
    o["components"].push_back(std::move(c));
}

inline void AddChild(json& o, json c) {
    if (!o.contains("children")) o["children"] = json::array();
    o["children"].push_back(std::move(c));
}

// A visible box: the built-in cube scaled to `size`.
inline json Cube(const std::string& name, const V3& pos, const V3& size, const std::string& material, const V3& rot = {}) {
    json o = Obj(name, pos, rot);
    o["scale"] = J(size);
    AddComponent(o, {{"type", "MeshFilter"}, {"mesh", "Primitives/Cube"}});
    AddComponent(o, {{"type", "MeshRenderer"}, {"materials", {material}}});
    return o;
}

inline json Sphere(const std::string& name, const V3& pos, const V3& size, const std::string& material) {
    json o = Obj(name, pos);
    o["scale"] = J(size);
    AddComponent(o, {{"type", "MeshFilter"}, {"mesh", "Primitives/Sphere"}});
    AddComponent(o, {{"type", "MeshRenderer"}, {"materials", {material}}});
    return o;
}

}  // namespace mapgen
