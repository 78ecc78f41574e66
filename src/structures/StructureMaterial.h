// A class of structure material: the render materials that belong to it, its break sounds and whether it burns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/content/FieldCodec.h"
#include "platform/render/Material.h"

struct StructureMaterial {
    std::string MaterialName;  // a label for map makers
    std::vector<std::shared_ptr<Material>> Materials;
    std::vector<std::shared_ptr<AudioClip>> BreakSounds;
    bool IsFlamable = false;

    // A uniformly drawn break sound, or none when there are none.
    std::shared_ptr<AudioClip> GetRandomSound() const;
};

// Content form: {"MaterialName": "Brick", "Materials": ["Materials/Brick"], "BreakSounds": [...], "IsFlamable": false}
template <>
struct FieldCodec<StructureMaterial> : PlainCopy<StructureMaterial> {
    static void Read(const nlohmann::json& j, StructureMaterial& v, LoadContext& ctx);
};
