// The registry's record of one structure: its root, its material and the components that show its combined mesh.
#pragma once

#include <memory>

#include "platform/physics/MeshCollider.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/Ref.h"
#include "platform/scene/SceneObject.h"

class DynamicStructure;
struct StructureMaterial;

class structureData {
public:
    structureData() = default;
    // Takes (adding when missing) the root's mesh renderer, filter and collider and gives the collider the filter's own mesh.
    structureData(SceneObject* root, std::shared_ptr<Material> material);

    Ref<SceneObject> structure;
    std::shared_ptr<Material> mat;
    Ref<MeshFilter> meshFilter;
    Ref<MeshCollider> meshCollider;
    Ref<MeshRenderer> meshRenderer;
    Ref<::DynamicStructure> DynamicStructure;

    // The first material class of the manager that lists `mat`; none when no class does.
    const StructureMaterial* GetStructureMaterial() const;
    bool Flamable() const;
};
