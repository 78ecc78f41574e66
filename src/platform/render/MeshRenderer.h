// Draws the mesh of the object's MeshFilter with its materials: one draw call per sub-mesh.
#pragma once

#include "platform/render/Renderer.h"

class MeshRenderer final : public Renderer {
public:
    const Mesh* DrawnMesh() const override;
};
