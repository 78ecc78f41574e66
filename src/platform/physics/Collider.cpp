/*
 * Ties a collider to the physics world and derives what the world and scene queries need from it.
 * Enabling stores the current world and registers the collider there; disabling, killing and shape
 * changes then go to that stored world. The owning body is looked up through the parents on each
 * call, and world bounds come from the subclass's local box.
 */
#include "platform/physics/Collider.h"

#include <cstring>

#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"

namespace {
// Starts at 1, which leaves 0 free for a hit without a collider in HitBefore.
thread_local uint64_t nextColliderId = 1;
}

Collider::Collider() : colliderId(nextColliderId++) {}

Rigidbody* Collider::attachedRigidbody() const {
    // The search starts at the collider's own object, so a body there wins over one on a parent.
    for (const Transform* t = transform(); t; t = t->parent())
        if (auto* rb = t->gameObject()->GetComponent<Rigidbody>()) return rb;
    return nullptr;
}

int Collider::layer() const { return gameObject() ? gameObject()->layer : 0; }

Bounds Collider::bounds() const {
    Bounds local = LocalBounds();
    const Matrix4x4& m = transform()->localToWorldMatrix();
    Vector3 c = m.MultiplyPoint3x4(local.center);
    Vector3 e = local.extents;
    // Extent of a transformed box: the absolute matrix applied to the half-size.
    Vector3 out;
    // Absolute values keep the box from shrinking when an axis turns: half-size (1, 2, 3) turned
    // 90 degrees about z gives (2, 1, 3).
    for (int row = 0; row < 3; ++row)
        out[row] = std::fabs(m(row, 0)) * e.x + std::fabs(m(row, 1)) * e.y + std::fabs(m(row, 2)) * e.z;
    Bounds b;
    b.center = c;
    b.extents = out;
    return b;
}

void Collider::OnEnable() {
    world = PhysicsWorld::Get();
    if (world) world->AddCollider(*this);
}

void Collider::OnDisable() {
    if (world) world->RemoveCollider(*this);
}

void Collider::OnKilled() {
    if (world) world->RemoveCollider(*this);
}

void Collider::NotifyShapeChanged() {
    // Without a proxy there is no built shape to replace, so the call does nothing.
    if (world && physicsProxy) world->ColliderChanged(*this);
}

uint64_t Collider::HashFloats(std::initializer_list<float> values) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the bit patterns
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        // Shifting takes the low byte first on any machine, so the byte order in memory doesn't
        // alter the key. As bits are hashed, 0.0 and -0.0 give different keys.
        for (int i = 0; i < 4; ++i) {
            h ^= (bits >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    return h;
}
