/*
 * Builds materials from JSON files and hands the loader to Assets during static initialisation.
 * LoadMaterial fills a fresh Material step by step and returns it only when the colours, texture
 * and render mode present in the file are valid; otherwise it returns null with an error naming
 * the file. Keys left out keep the defaults of Material.
 */
#include "platform/render/Material.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/content/Assets.h"
#include "platform/content/ContentPaths.h"
#include "platform/content/SceneLoader.h"

namespace {
constexpr size_t kMaxMaterialFileBytes = 1u << 20;

// Returns true for a missing key, leaving out untouched, and false only when the key is present
// but unusable. The error names the key alone; the caller puts the file in front.
bool ReadColor(const nlohmann::json& j, const char* key, Color& out, std::string& error) {
    if (!j.contains(key)) return true;
    const auto& v = j[key];
    if (v.is_string()) {
        auto c = Color::FromHex(v.get<std::string>());
        if (c) {
            out = *c;
            return true;
        }
    } else if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // Alpha starts at 1 for three-element arrays: [1, 0.5, 0] becomes (1, 0.5, 0, 1).
        float f[4] = {0, 0, 0, 1};
        bool ok = true;
        for (size_t i = 0; i < v.size(); ++i) {
            // One non-number rejects the whole array, and ok then stays false, so get is not
            // called on later elements either.
            ok = ok && v[i].is_number();
            if (ok) f[i] = v[i].get<float>();
        }
        if (ok) {
            out = Color(f[0], f[1], f[2], f[3]);
            return true;
        }
    }
    error = std::string("\"") + key + "\" is not a colour";
    return false;
}

// content/<path>.json: {"color": "#RRGGBB", "texture": "Textures/Brick", "renderMode": "Transparent", ...}
std::shared_ptr<Material> LoadMaterial(const std::string& path, std::string& error) {
    std::string file = ContentPaths::Resolve(path + ".json");
    nlohmann::json j;
    if (!SceneLoader::ReadJson(file, j, error, kMaxMaterialFileBytes)) return nullptr;
    if (!j.is_object()) {
        error = file + ": not a JSON object";
        return nullptr;
    }
    auto m = std::make_shared<Material>();
    m->name = path;
    std::string why;
    // Evaluation stops at the first bad colour, so the message is about that one.
    if (!ReadColor(j, "color", m->color, why) || !ReadColor(j, "emission", m->emission, why) ||
        !ReadColor(j, "skyTop", m->skyTop, why) || !ReadColor(j, "skyHorizon", m->skyHorizon, why) ||
        !ReadColor(j, "skyBottom", m->skyBottom, why)) {
        error = file + ": " + why;
        return nullptr;
    }
    if (j.contains("texture")) {
        if (!j["texture"].is_string()) {
            error = file + ": \"texture\" is not a path";
            return nullptr;
        }
        std::string texError;
        // The texture loads as part of the material, and its failure fails the material too, with
        // the texture's own error appended.
        m->mainTexture = Assets::Load<Texture>(j["texture"].get<std::string>(), &texError);
        if (!m->mainTexture) {
            error = file + ": texture: " + texError;
            return nullptr;
        }
    }
    if (j.contains("renderMode")) {
        std::string mode = j["renderMode"].is_string() ? j["renderMode"].get<std::string>() : "";
        if (mode == "Opaque") m->renderMode = RenderMode::Opaque;
        else if (mode == "Cutout") m->renderMode = RenderMode::Cutout;
        else if (mode == "Transparent") m->renderMode = RenderMode::Transparent;
        else {
            error = file + ": \"renderMode\" must be Opaque, Cutout or Transparent";
            return nullptr;
        }
    }
    // Unlike the keys above, these three are ignored when their type is wrong, and the default
    // stays.
    if (j.contains("lit") && j["lit"].is_boolean()) m->lit = j["lit"].get<bool>();
    if (j.contains("renderQueue") && j["renderQueue"].is_number_integer()) m->renderQueue = j["renderQueue"].get<int>();
    if (j.contains("alphaCutoff") && j["alphaCutoff"].is_number()) m->alphaCutoff = j["alphaCutoff"].get<float>();
    return m;
}

// The comma expression runs the registration and then yields true, which gives the constant a
// value to hold.
const bool registered = (Assets::RegisterLoader<Material>(LoadMaterial), true);
}  // namespace

// Copies the material so that changes to the copy's own fields leave the original alone. The
// suffix accumulates: cloning a clone of "Brick" gives "Brick (Instance) (Instance)".
std::shared_ptr<Material> Material::Clone() const {
    auto m = std::make_shared<Material>(*this);
    m->name = name + " (Instance)";
    return m;
}
