// A collider made from a mesh: triangles (concave, static or kinematic only), their hull when convex, or a
// compound of boxes when the mesh was combined from box-shaped parts.
#pragma once

#include <memory>

#include "platform/physics/Collider.h"
#include "platform/physics/CollisionMesh.h"

class MeshCollider final : public Collider {
public:
    // Hull of the vertices for triangle meshes; a box-part mesh stays a compound, which moving bodies can use.
    bool convex = false;

    const std::shared_ptr<const CollisionMesh>& sharedMesh() const { return mesh; }
    // Takes the new shape at once; assign again after the mesh was rebuilt.
    void SetMesh(std::shared_ptr<const CollisionMesh> newMesh);
    void SetConvex(bool value);

    ColliderKind kind() const override { return ColliderKind::Mesh; }
    Bounds LocalBounds() const override;
    uint64_t ShapeKey() const override;

private:
    std::shared_ptr<const CollisionMesh> mesh;
    uint64_t meshSerial = 0;  // grows with every SetMesh, so that the same pointer given again still rebuilds
};
