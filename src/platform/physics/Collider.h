// Base of every collider: trigger flag, the body it belongs to, world bounds and a stable per-peer id.
#pragma once

#include <cstdint>

#include "platform/core/Bounds.h"
#include "platform/scene/Component.h"

class Rigidbody;
class PhysicsWorld;
struct PhysicsProxy;

enum class ColliderKind { Box, Sphere, Capsule, Mesh, Wheel };

class Collider : public Component {
public:
    Collider();

    bool isTrigger = false;  // reports overlaps, takes no part in the solver

    // The first rigid body on this object or up its parents: the body whose compound this collider joins.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the collider, from its shape and its transform (world scale included).
    Bounds bounds() const;
    int layer() const;
    // Creation order within this peer; query results with equal distances are ordered by it.
    uint64_t id() const { return colliderId; }

    virtual ColliderKind kind() const = 0;
    // Box around the shape in the object's local space, before scale.
    virtual Bounds LocalBounds() const = 0;
    // Changes whenever a field that shapes the collider changes; the world rebuilds the shape then.
    virtual uint64_t ShapeKey() const = 0;

    // Backend bookkeeping: set by the physics world while the collider is in it.
    PhysicsProxy* physicsProxy = nullptr;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;
    // Tells the world at once that the shape changed (setters call it; direct field edits are seen next step).
    void NotifyShapeChanged();

    static uint64_t HashFloats(std::initializer_list<float> values);

private:
    uint64_t colliderId;
    PhysicsWorld* world = nullptr;
};
