/*
 * Registers the capsule's fields by name, checks changes made through its setters and derives its
 * bounds and shape key. A refused value leaves the capsule as it was and announces nothing.
 */
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/ColliderFields.h"

namespace {
const bool reg = [] {
    ComponentType<CapsuleCollider> t("CapsuleCollider");
    AddColliderFields(t)
        .Field("center", &CapsuleCollider::center)
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
    return true;
}();
}

void CapsuleCollider::SetCenter(const Vector3& c) {
    if (!IsFinite(c)) return Log::Warning("CapsuleCollider center must be finite", gameObject());
    center = c;
    NotifyShapeChanged();
}

void CapsuleCollider::SetRadius(float r) {
    if (!std::isfinite(r)) return Log::Warning("CapsuleCollider radius must be finite", gameObject());
    radius = r;
    NotifyShapeChanged();
}

void CapsuleCollider::SetHeight(float h) {
    if (!std::isfinite(h)) return Log::Warning("CapsuleCollider height must be finite", gameObject());
    height = h;
    NotifyShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    if (axis < 0 || axis > 2) return Log::Warning("CapsuleCollider direction must be 0, 1 or 2", gameObject());
    direction = axis;
    NotifyShapeChanged();
}

// Radius 0.5, height 2 and direction 1 give a size of (1, 2, 1). With height 0.5 the diameter wins
// and the box is (1, 1, 1), the sphere's bounds.
Bounds CapsuleCollider::LocalBounds() const {
    float r = std::fabs(radius);
    Vector3 size(2 * r, 2 * r, 2 * r);
    // The field is public and can be set without SetDirection, so it is clamped before it is used
    // as an index.
    int axis = std::clamp(direction, 0, 2);
    size[axis] = std::max(std::fabs(height), 2 * r);
    return Bounds(center, size);
}

uint64_t CapsuleCollider::ShapeKey() const {
    return HashFloats({center.x, center.y, center.z, radius, height, float(direction), isTrigger ? 1.0f : 0.0f});
}
