/*
 * Registers the component's fields for content and turns its bone list into the world matrices of
 * the current frame.
 */
#include "platform/render/SkinnedMeshRenderer.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/Transform.h"

static const auto reg = ComponentType<SkinnedMeshRenderer>("SkinnedMeshRenderer")
                            .Field("mesh", &SkinnedMeshRenderer::sharedMesh)
                            .Field("bones", &SkinnedMeshRenderer::bones)
                            .Field("rootBone", &SkinnedMeshRenderer::rootBone)
                            .Field<std::vector<std::shared_ptr<Material>>>("materials", &SkinnedMeshRenderer::sharedMaterials)
                            .Field<bool>("castShadows", &SkinnedMeshRenderer::castShadows)
                            .Field<bool>("receiveShadows", &SkinnedMeshRenderer::receiveShadows);

std::vector<Matrix4x4> SkinnedMeshRenderer::BoneMatrices() const {
    std::vector<Matrix4x4> out;
    // A mesh without bones still gets one matrix, this object's own. A list of 40 bones is cut to
    // 32.
    size_t n = bones.empty() ? 1 : std::min(bones.size(), kMaxBones);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // An empty entry is filled with this object's transform rather than skipped, so matrix i
        // still belongs to bone index i.
        const Transform* b = i < bones.size() && bones[i] ? bones[i].get() : transform();
        out.push_back(b->localToWorldMatrix());
    }
    return out;
}
