// Draws a mesh whose parts follow bones rigidly: each vertex moves with the bone its bone index names.
#pragma once

#include <memory>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/scene/Ref.h"

class Transform;

class SkinnedMeshRenderer final : public Renderer {
public:
    static constexpr size_t kMaxBones = 32;  // the size of the shader's bone palette

    std::shared_ptr<Mesh> sharedMesh;
    // A vertex with bone index i is given in bone i's local space (no bind poses); missing bones use this object.
    std::vector<Ref<Transform>> bones;
    Ref<Transform> rootBone;

    const Mesh* DrawnMesh() const override { return sharedMesh.get(); }
    // World matrices of the bones this frame, at most kMaxBones.
    std::vector<Matrix4x4> BoneMatrices() const;
};
