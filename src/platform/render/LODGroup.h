// Hides renderers by how tall their group appears on screen: each level shows down to a screen-relative height.
#pragma once

#include <vector>

#include "platform/content/FieldCodec.h"
#include "platform/core/Vector3.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

struct LOD {
    LOD() = default;
    LOD(float height, std::vector<Ref<Renderer>> list) : screenRelativeTransitionHeight(height), renderers(std::move(list)) {}
    // The level is used while the group's height on screen, as a fraction of the screen height, is at least this.
    float screenRelativeTransitionHeight = 0.1f;
    std::vector<Ref<Renderer>> renderers;
};

class LODGroup final : public Component {
public:
    std::vector<LOD> lods;  // from the most detailed (largest height) to the least
    Vector3 localReferencePoint;
    float size = 1;  // size of the group's largest axis in its own space (times its scale on screen)

    void SetLODs(std::vector<LOD> levels) { lods = std::move(levels); }
    const std::vector<LOD>& GetLODs() const { return lods; }
    int lodCount() const { return static_cast<int>(lods.size()); }
    // Fits the reference point and size to the current bounds of all renderers of all levels.
    void RecalculateBounds();
    // The level shown for a screen-relative height; -1 when below the last level (nothing drawn).
    int LevelFor(float relativeHeight) const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    bool registered = false;
};

// {"height": 0.1, "renderers": [{"ref": "id"}]}
template <>
struct FieldCodec<LOD> {
    static void Read(const nlohmann::json& j, LOD& v, LoadContext& ctx) {
        if (!j.is_object()) return ctx.Fail("expected a level like {\"height\": 0.1, \"renderers\": []}");
        if (j.contains("height")) FieldCodec<float>::Read(j["height"], v.screenRelativeTransitionHeight, ctx);
        if (j.contains("renderers")) FieldCodec<std::vector<Ref<Renderer>>>::Read(j["renderers"], v.renderers, ctx);
    }
    static void Copy(LOD& dst, const LOD& src, const CopyContext& copy) {
        dst.screenRelativeTransitionHeight = src.screenRelativeTransitionHeight;
        FieldCodec<std::vector<Ref<Renderer>>>::Copy(dst.renderers, src.renderers, copy);
    }
};
