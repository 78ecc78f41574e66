// Base of the components that draw a mesh: materials, shadow flags, world bounds and visibility.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Bounds.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/scene/Component.h"

class RendererBatch;

class Renderer : public Component {
public:
    std::vector<std::shared_ptr<Material>> sharedMaterials;  // one per sub-mesh; the last repeats for the rest
    bool castShadows = true;
    bool receiveShadows = true;

    std::shared_ptr<Material> sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0]; }
    void SetSharedMaterial(std::shared_ptr<Material> m);
    // A copy of the first shared material owned by this renderer, made on first access, so that changing it
    // changes only this renderer.
    std::shared_ptr<Material> material();
    std::shared_ptr<Material> MaterialFor(int subMesh) const;

    // The mesh this renderer draws, or null; its vertices are in the object's local space.
    virtual const Mesh* DrawnMesh() const = 0;
    // World-space box around the drawn mesh (empty at the object's position without a mesh).
    Bounds bounds() const;
    // Drawn in the last rendered frame: not culled by the camera frustum or its LOD group.
    bool isVisible() const { return visibleLastFrame; }
    // False for a sub-mesh that is not to be drawn this frame (a batch leaves out members that changed).
    virtual bool DrawsSubMesh(int) const { return true; }
    // The batch that holds a copy of this renderer's mesh, or null. While the batch covers it (see
    // RendererBatch::Covers), the batch draws it and this renderer draws nothing.
    const RendererBatch* batch() const { return batchedIn; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    friend class RenderService;
    friend class RendererBatch;
    const RendererBatch* batchedIn = nullptr;  // cleared by the batch when it lets go or dies
    int batchSlot = -1;
    std::shared_ptr<Material> ownMaterial;
    bool registered = false;
    bool visibleLastFrame = false;
    bool lodCulled = false;  // set each frame by the LOD pass
    mutable Bounds cachedBounds;
    mutable uint64_t boundsTransformVersion = 0;
    mutable uint64_t boundsMeshVersion = 0;
    mutable const Mesh* boundsMesh = nullptr;
    // Mesh checks are a pass over every index: done once per mesh version, not per frame.
    const Mesh* checkedMesh = nullptr;
    uint64_t checkedVersion = 0;
    bool checkedValid = false;
    bool Drawable(const Mesh* mesh);

    void Unregister();
};
