/*
 * Gives a mesh-drawing component its materials, world box and mesh check, and keeps it entered
 * with the render service while it is enabled. The box and the mesh check are cached against
 * version numbers, so a change that does not raise the version keeps the old result. The material
 * list is public, so the renderer's own copy counts only while it still sits in slot 0.
 */
#include "platform/render/Renderer.h"

#include <cmath>
#include <string>

#include "platform/core/Log.h"

#include "platform/render/RenderService.h"
#include "platform/scene/Engine.h"

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty()) sharedMaterials.push_back(std::move(m));
    else sharedMaterials[0] = std::move(m);
    // Lets go of the old copy, so that the next material() clones the new material.
    ownMaterial.reset();
}

std::shared_ptr<Material> Renderer::material() {
    if (ownMaterial && !sharedMaterials.empty() && sharedMaterials[0] == ownMaterial) return ownMaterial;
    auto shared = sharedMaterial();
    // The clone takes slot 0, so a batch that compares this slot with its own material stops
    // covering this renderer.
    ownMaterial = shared ? shared->Clone() : std::make_shared<Material>();
    if (sharedMaterials.empty()) sharedMaterials.push_back(ownMaterial);
    else sharedMaterials[0] = ownMaterial;
    return ownMaterial;
}

// With two materials, sub-mesh 5 gets the second and a negative index the first.
std::shared_ptr<Material> Renderer::MaterialFor(int subMesh) const {
    if (sharedMaterials.empty()) return nullptr;
    size_t i = subMesh < 0 ? 0 : static_cast<size_t>(subMesh);
    return sharedMaterials[i < sharedMaterials.size() ? i : sharedMaterials.size() - 1];
}

Bounds Renderer::bounds() const {
    const Mesh* mesh = DrawnMesh();
    const Transform* t = transform();
    if (mesh == boundsMesh && boundsTransformVersion == t->worldVersion() &&
        (!mesh || boundsMeshVersion == mesh->version()))
        return cachedBounds;
    boundsMesh = mesh;
    boundsTransformVersion = t->worldVersion();
    boundsMeshVersion = mesh ? mesh->version() : 0;
    if (!mesh) return cachedBounds = Bounds(t->position(), Vector3::zero);
    // The box of a transformed box: centre moves with the matrix, extents grow by the absolute matrix.
    const Matrix4x4& m = t->localToWorldMatrix();
    Bounds local = mesh->bounds();
    Vector3 c = m.MultiplyPoint3x4(local.center);
    Vector3 e = local.extents;
    // Absolute values keep negative matrix entries from shrinking the box: extents (1, 2, 3)
    // turned 90 degrees about y become (3, 2, 1).
    Vector3 ext(std::fabs(m(0, 0)) * e.x + std::fabs(m(0, 1)) * e.y + std::fabs(m(0, 2)) * e.z,
                std::fabs(m(1, 0)) * e.x + std::fabs(m(1, 1)) * e.y + std::fabs(m(1, 2)) * e.z,
                std::fabs(m(2, 0)) * e.x + std::fabs(m(2, 1)) * e.y + std::fabs(m(2, 2)) * e.z);
    cachedBounds.center = c;
    cachedBounds.extents = ext;
    return cachedBounds;
}

bool Renderer::Drawable(const Mesh* mesh) {
    if (!mesh || mesh->indices.empty()) return false;
    if (mesh != checkedMesh || mesh->version() != checkedVersion) {
        checkedMesh = mesh;
        checkedVersion = mesh->version();
        std::string why;
        checkedValid = mesh->IsValid(&why);
        if (!checkedValid) Log::Warning("Renderer: mesh '" + mesh->name + "' is not drawn: " + why, gameObject());
    }
    return checkedValid;
}

void Renderer::OnEnable() {
    if (registered) return;
    if (auto* s = RenderService::Current()) {
        s->Add(this);
        registered = true;
    }
}

void Renderer::Unregister() {
    if (!registered) return;
    // Cleared before the removal, so a kill that follows a disable finds nothing left to do.
    registered = false;
    visibleLastFrame = false;
    if (auto* s = RenderService::Current()) s->Remove(this);
}

void Renderer::OnDisable() { Unregister(); }
void Renderer::OnKilled() { Unregister(); }
