// A sphere collider; under non-uniform scale the radius follows the largest axis.
#pragma once

#include "platform/core/Vector3.h"
#include "platform/physics/Collider.h"

class SphereCollider final : public Collider {
public:
    Vector3 center;
    float radius = 0.5f;  // metres before scale

    void SetCenter(const Vector3& c);
    void SetRadius(float r);

    ColliderKind kind() const override { return ColliderKind::Sphere; }
    Bounds LocalBounds() const override { return Bounds(center, Vector3(2 * radius, 2 * radius, 2 * radius)); }
    uint64_t ShapeKey() const override;
};
