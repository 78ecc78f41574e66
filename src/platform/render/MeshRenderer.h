// Draws the mesh of the object's MeshFilter with its materials: one draw call per sub-mesh.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/render/Renderer.h"

class MeshRenderer final : public Renderer {
public:
    const Mesh* DrawnMesh() const override;

    // A mesh that shows the same surface as `from` with fewer triangles, drawn instead of the filter's mesh while
    // the filter holds `from` unchanged since this call: any edit of it draws the filter's own mesh again, until
    // whoever made the stand-in makes a new one. Null clears it.
    void SetStandIn(std::shared_ptr<const Mesh> standIn, const Mesh* from);
    const Mesh* standIn() const { return standInMesh.get(); }

private:
    std::shared_ptr<const Mesh> standInMesh;
    const Mesh* standInFrom = nullptr;
    uint64_t standInVersion = 0;
};
