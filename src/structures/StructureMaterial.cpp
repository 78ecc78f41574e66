/*
 * Picks a random break sound for a structure material and reads such a material from its JSON
 * object, field by field.
 */
#include "structures/StructureMaterial.h"

#include "platform/core/Random.h"

std::shared_ptr<AudioClip> StructureMaterial::GetRandomSound() const {
    if (BreakSounds.empty()) return nullptr;
    return BreakSounds[Random::Range(0, static_cast<int>(BreakSounds.size()))];
}

void FieldCodec<StructureMaterial>::Read(const nlohmann::json& j, StructureMaterial& v, LoadContext& ctx) {
    if (!j.is_object()) return ctx.Fail("expected a material class object");
    std::string field = ctx.field;
    for (auto it = j.begin(); it != j.end(); ++it) {
        // Extends the path for the field being read, so an error names its place: key "Materials"
        // under "Wall" reports as "Wall.Materials". A key that is absent leaves its member as it
        // was.
        ctx.field = field + "." + it.key();
        if (it.key() == "MaterialName")
            FieldCodec<std::string>::Read(it.value(), v.MaterialName, ctx);
        else if (it.key() == "Materials")
            FieldCodec<std::vector<std::shared_ptr<Material>>>::Read(it.value(), v.Materials, ctx);
        else if (it.key() == "BreakSounds")
            FieldCodec<std::vector<std::shared_ptr<AudioClip>>>::Read(it.value(), v.BreakSounds, ctx);
        else if (it.key() == "IsFlamable")
            FieldCodec<bool>::Read(it.value(), v.IsFlamable, ctx);
        else
            ctx.Fail("unknown field");
    }
    // The caller's path goes back, or later errors would carry the last key read here.
    ctx.field = field;
}
