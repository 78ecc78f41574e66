// Low-poly models built from cubes: materials, the first-person forearms and hands, and the five weapons.
#pragma once

#include <string>
#include <vector>

#include "Common.h"

namespace mapgen {

// Colours chosen to tell the weapons apart at a glance on a small screen.
struct ModelMaterial {
    const char* path;
    const char* color;
};
inline const std::vector<ModelMaterial>& ModelMaterials() {
    static const std::vector<ModelMaterial> mats = {
        {"Materials/Characters/Skin", "#E0AC85"},     {"Materials/Characters/Sleeve", "#34506E"},
        {"Materials/Characters/Cuff", "#23364A"},     {"Materials/Characters/Shirt", "#B5452F"},
        {"Materials/Characters/Pants", "#3A3F4A"},    {"Materials/Characters/Boots", "#2A2420"},
        {"Materials/Characters/Hair", "#3B2A1E"},     {"Materials/Characters/Bone", "#EDE6D6"},
        {"Materials/Characters/Flesh", "#8E1B14"},    {"Materials/Weapons/GunMetal", "#3A3D42"},
        {"Materials/Weapons/Polymer", "#1F2124"},     {"Materials/Weapons/TanPolymer", "#A08C5E"},
        {"Materials/Weapons/Walnut", "#6B3E1F"},      {"Materials/Weapons/Steel", "#9AA1A9"},
        {"Materials/Weapons/Rubber", "#151515"},      {"Materials/Weapons/Fiberglass", "#E8B21E"},
        {"Materials/Weapons/Brass", "#C8A040"},       {"Materials/Props/CrateOlive", "#556B2F"},
        {"Materials/Props/CrateStripe", "#D9B310"},
        // White, for meshes that carry their colours in their vertices.
        {"Materials/Characters/VertexColored", "#FFFFFF"},
    };
    return mats;
}

// A material's colour as RGBA from 0 to 1, for baking into vertex colours; white when it is not listed.
inline json MaterialRgba(const std::string& path) {
    for (const ModelMaterial& m : ModelMaterials())
        if (path == m.path) {
            const unsigned long v = std::stoul(std::string(m.color + 1), nullptr, 16);
            return json::array({((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, 1.0});
        }
    return json::array({1.0, 1.0, 1.0, 1.0});
}

inline void WriteModelMaterials() {
    for (const ModelMaterial& m : ModelMaterials()) WriteJson(std::string(m.path) + ".json", {{"color", m.color}});
    // A lost hand's place in the body's material list: drawn fully clear.
    WriteJson("Materials/Characters/Transparent.json", {{"color", "#00000000"}, {"renderMode", "Transparent"}});
}

const std::string kSkin = "Materials/Characters/Skin", kSleeve = "Materials/Characters/Sleeve",
                  kCuff = "Materials/Characters/Cuff", kMetal = "Materials/Weapons/GunMetal",
                  kPolymer = "Materials/Weapons/Polymer", kTan = "Materials/Weapons/TanPolymer",
                  kWalnut = "Materials/Weapons/Walnut", kSteel = "Materials/Weapons/Steel",
                  kRubber = "Materials/Weapons/Rubber", kFiberglass = "Materials/Weapons/Fiberglass",
                  kBrass = "Materials/Weapons/Brass";

// A model whose parts never move, hide or change colour on their own, drawn as one mesh per material.
inline json Rigid(json model) {
    AddComponent(model, {{"type", "StaticMeshBatch"}});
    return model;
}

// Weapons point along +z with the grip at the origin, in the hand's space; `id` prefixes the ids of the
// muzzle so that several copies can live in one file.
inline json Muzzle(const std::string& id, const V3& pos) {
    json m = Obj("Muzzle", pos);
    m["id"] = id + "Muzzle";
    return m;
}

inline json PistolModel(const std::string& id) {
    json w = Obj("Pistol");
    AddChild(w, Cube("Slide", {0, 0.062, 0.055}, {0.034, 0.034, 0.175}, kMetal));
    AddChild(w, Cube("Frame", {0, 0.036, 0.045}, {0.032, 0.022, 0.15}, kPolymer));
    AddChild(w, Cube("Grip", {0, -0.005, -0.012}, {0.031, 0.095, 0.045}, kPolymer, {-14, 0, 0}));
    AddChild(w, Cube("TriggerGuard", {0, 0.018, 0.03}, {0.01, 0.012, 0.04}, kPolymer));
    AddChild(w, Cube("Sight", {0, 0.083, 0.13}, {0.008, 0.01, 0.01}, kBrass));
    AddChild(w, Muzzle(id, {0, 0.062, 0.15}));
    return Rigid(w);
}

inline json RifleModel(const std::string& id) {
    json w = Obj("Rifle");
    AddChild(w, Cube("Receiver", {0, 0.06, 0.1}, {0.05, 0.07, 0.3}, kMetal));
    AddChild(w, Cube("Handguard", {0, 0.058, 0.33}, {0.056, 0.056, 0.2}, kTan));
    AddChild(w, Cube("Barrel", {0, 0.066, 0.5}, {0.02, 0.02, 0.18}, kMetal));
    AddChild(w, Cube("Magazine", {0, -0.015, 0.17}, {0.034, 0.13, 0.06}, kTan, {12, 0, 0}));
    AddChild(w, Cube("Stock", {0, 0.04, -0.11}, {0.042, 0.085, 0.15}, kTan));
    AddChild(w, Cube("Grip", {0, -0.005, 0}, {0.03, 0.085, 0.04}, kPolymer, {-14, 0, 0}));
    AddChild(w, Cube("Sight", {0, 0.108, 0.08}, {0.016, 0.03, 0.05}, kPolymer));
    AddChild(w, Muzzle(id, {0, 0.066, 0.6}));
    return Rigid(w);
}

inline json ShotgunModel(const std::string& id) {
    json w = Obj("Shotgun");
    AddChild(w, Cube("Barrel", {0, 0.075, 0.33}, {0.03, 0.03, 0.56}, kMetal));
    AddChild(w, Cube("Tube", {0, 0.045, 0.3}, {0.026, 0.026, 0.46}, kMetal));
    AddChild(w, Cube("Pump", {0, 0.045, 0.36}, {0.05, 0.048, 0.15}, kWalnut));
    AddChild(w, Cube("Receiver", {0, 0.06, 0.04}, {0.052, 0.072, 0.17}, kMetal));
    AddChild(w, Cube("Stock", {0, 0.03, -0.13}, {0.046, 0.09, 0.19}, kWalnut, {-6, 0, 0}));
    AddChild(w, Cube("Grip", {0, -0.005, -0.02}, {0.032, 0.08, 0.045}, kWalnut, {-18, 0, 0}));
    AddChild(w, Cube("Bead", {0, 0.094, 0.6}, {0.008, 0.008, 0.008}, kBrass));
    AddChild(w, Muzzle(id, {0, 0.075, 0.62}));
    return Rigid(w);
}

// Hammers are held by the lower end of the handle, head up and tipped forward.
inline json SledgeHammerModel() {
    json w = Obj("SledgeHammer", {0, 0, 0}, {50, 0, 0});
    AddChild(w, Cube("Handle", {0, 0.27, 0}, {0.036, 0.7, 0.036}, kWalnut));
    AddChild(w, Cube("Wrap", {0, 0.02, 0}, {0.045, 0.16, 0.045}, kRubber));
    AddChild(w, Cube("Head", {0, 0.6, 0}, {0.1, 0.1, 0.25}, kMetal));
    AddChild(w, Cube("Face", {0, 0.6, 0.13}, {0.085, 0.085, 0.02}, kSteel));
    return Rigid(w);
}

inline json BuildingHammerModel() {
    json w = Obj("BuildingHammer", {0, 0, 0}, {45, 0, 0});
    AddChild(w, Cube("Handle", {0, 0.16, 0}, {0.03, 0.42, 0.03}, kFiberglass));
    AddChild(w, Cube("Grip", {0, 0.02, 0}, {0.038, 0.13, 0.038}, kRubber));
    AddChild(w, Cube("Head", {0, 0.38, 0.025}, {0.04, 0.05, 0.1}, kSteel));
    AddChild(w, Cube("Face", {0, 0.38, 0.085}, {0.05, 0.05, 0.025}, kSteel));
    AddChild(w, Cube("Claw", {0, 0.39, -0.055}, {0.03, 0.028, 0.07}, kSteel, {-28, 0, 0}));
    return Rigid(w);
}

// A forearm with its hand, grip point at the origin, the elbow off screen behind and below. The clips move only
// the arm as a whole, so its parts are drawn as one mesh per material (held weapons batch on their own).
inline json Arm(const std::string& name, double side) {
    json a = Obj(name);
    AddChild(a, Cube("Hand", {0, 0, 0}, {0.075, 0.056, 0.09}, kSkin));
    AddChild(a, Cube("Fingers", {-side * 0.025, 0.016, 0.04}, {0.028, 0.046, 0.055}, kSkin));
    AddChild(a, Cube("Wrist", {side * 0.004, -0.01, -0.065}, {0.062, 0.058, 0.05}, kSkin));
    AddChild(a, Cube("Cuff", {side * 0.008, -0.016, -0.105}, {0.08, 0.078, 0.05}, kCuff, {8, 0, 0}));
    AddChild(a, Cube("Forearm", {side * 0.018, -0.042, -0.3}, {0.082, 0.082, 0.34}, kSleeve, {8, 0, 0}));
    return Rigid(a);
}

}  // namespace mapgen
