// A capsule collider: a segment along one local axis with hemispherical ends; height includes the ends.
#pragma once

#include "platform/core/Vector3.h"
#include "platform/physics/Collider.h"

class CapsuleCollider final : public Collider {
public:
    Vector3 center;
    float radius = 0.5f;  // metres before scale
    float height = 2.0f;  // metres end to end before scale; below 2 * radius it is a sphere
    int direction = 1;    // 0 = x, 1 = y, 2 = z

    void SetCenter(const Vector3& c);
    void SetRadius(float r);
    void SetHeight(float h);
    void SetDirection(int axis);

    ColliderKind kind() const override { return ColliderKind::Capsule; }
    Bounds LocalBounds() const override;
    uint64_t ShapeKey() const override;
};
