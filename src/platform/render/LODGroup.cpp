/*
 * Measures a group of renderers in its own space and picks a detail level from its height on
 * screen, while the enable and disable hooks keep the group listed with the current RenderService.
 */
#include "platform/render/LODGroup.h"

#include <cmath>

#include "platform/content/ComponentRegistry.h"
#include "platform/render/RenderService.h"
#include "platform/scene/Transform.h"

static const auto reg = ComponentType<LODGroup>("LODGroup")
                            .Field("lods", &LODGroup::lods)
                            .Field("localReferencePoint", &LODGroup::localReferencePoint)
                            .Field("size", &LODGroup::size);

void LODGroup::RecalculateBounds() {
    bool any = false;
    Bounds all;
    for (const LOD& l : lods)
        for (const auto& r : l.renderers) {
            if (!r) continue;
            Bounds b = r->bounds();
            // The first bounds replace the default box; encapsulating into that box would stretch
            // the result towards its initial position.
            if (!any) all = b;
            else all.Encapsulate(b);
            any = true;
        }
    // Without a live renderer the previous reference point and size stay.
    if (!any) return;
    localReferencePoint = transform()->InverseTransformPoint(all.center);
    Vector3 s = all.size();
    // Kept in the group's own space, as the renderer scales it by the object's scale each frame.
    Vector3 ls = transform()->lossyScale();
    float scale = std::max(std::fabs(ls.x), std::max(std::fabs(ls.y), std::fabs(ls.z)));
    // Divides by the largest absolute scale, so a world size of 6 under scale (1, -2, 1) stores 3.
    // A near-zero scale counts as 1.
    size = std::max(s.x, std::max(s.y, s.z)) / (scale > 1e-6f ? scale : 1.0f);
}

// The first match wins, so levels must run from largest height to smallest: with 0.5 and 0.1, a
// height of 0.3 gives level 1 and 0.05 gives -1.
int LODGroup::LevelFor(float relativeHeight) const {
    for (size_t i = 0; i < lods.size(); ++i)
        if (relativeHeight >= lods[i].screenRelativeTransitionHeight) return static_cast<int>(i);
    return -1;
}

void LODGroup::OnEnable() {
    if (auto* s = RenderService::Current(); s && !registered) {
        s->Add(this);
        registered = true;
    }
}

void LODGroup::OnDisable() {
    if (auto* s = RenderService::Current(); s && registered) s->Remove(this);
    registered = false;
}

void LODGroup::OnKilled() { OnDisable(); }
