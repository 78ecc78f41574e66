// A box collider: centre and size in the object's local space.
#pragma once

#include "platform/core/Vector3.h"
#include "platform/physics/Collider.h"

class BoxCollider final : public Collider {
public:
    Vector3 center;
    Vector3 size{1, 1, 1};  // metres before scale, all components positive

    void SetCenter(const Vector3& c);
    void SetSize(const Vector3& s);

    ColliderKind kind() const override { return ColliderKind::Box; }
    Bounds LocalBounds() const override { return Bounds(center, size); }
    uint64_t ShapeKey() const override;
};
