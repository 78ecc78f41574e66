// Holds the mesh a MeshRenderer on the same object draws.
#pragma once

#include <memory>

#include "platform/render/Mesh.h"
#include "platform/scene/Component.h"

class MeshFilter final : public Component {
public:
    std::shared_ptr<Mesh> sharedMesh;

    // This filter's own mesh, made on first access (a copy of the shared mesh, or empty), so edits stay private.
    std::shared_ptr<Mesh> mesh();
    void SetMesh(std::shared_ptr<Mesh> m);

private:
    std::shared_ptr<Mesh> ownMesh;
};
