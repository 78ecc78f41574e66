/*
 * Holds the mesh of a collider and reports each replacement to the world, with a key that shows
 * shape changes.
 */
#include "platform/physics/MeshCollider.h"

#include "platform/physics/ColliderFields.h"

namespace {
// The mesh itself is handed over in code (SetMesh); content sets only the flags.
const bool reg = [] {
    ComponentType<MeshCollider> t("MeshCollider");
    AddColliderFields(t).Field("convex", &MeshCollider::convex);
    return true;
}();
}

void MeshCollider::SetMesh(std::shared_ptr<const CollisionMesh> newMesh) {
    mesh = std::move(newMesh);
    ++meshSerial;
    NotifyShapeChanged();
}

void MeshCollider::SetConvex(bool value) {
    convex = value;
    NotifyShapeChanged();
}

Bounds MeshCollider::LocalBounds() const { return mesh ? mesh->bounds() : Bounds(); }

uint64_t MeshCollider::ShapeKey() const {
    // A float holds whole numbers exactly up to 2^24, so the serial is split: 16777217 becomes 1
    // and 1.
    return HashFloats({float(meshSerial & 0xFFFFFF), float(meshSerial >> 24), convex ? 1.0f : 0.0f,
                       isTrigger ? 1.0f : 0.0f});
}
