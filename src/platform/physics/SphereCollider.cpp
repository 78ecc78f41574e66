/*
 * Registers the sphere collider's fields and guards its setters: a non-finite value is refused
 * with a warning and leaves the old shape, while an accepted one is stored before the change is
 * announced.
 */
#include "platform/physics/SphereCollider.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/ColliderFields.h"

namespace {
const bool reg = [] {
    ComponentType<SphereCollider> t("SphereCollider");
    AddColliderFields(t).Field("center", &SphereCollider::center).Field("radius", &SphereCollider::radius);
    return true;
}();
}

void SphereCollider::SetCenter(const Vector3& c) {
    if (!IsFinite(c)) return Log::Warning("SphereCollider center must be finite", gameObject());
    center = c;
    NotifyShapeChanged();
}

void SphereCollider::SetRadius(float r) {
    if (!std::isfinite(r)) return Log::Warning("SphereCollider radius must be finite", gameObject());
    radius = r;
    NotifyShapeChanged();
}

uint64_t SphereCollider::ShapeKey() const {
    // The trigger flag is hashed as 1 or 0, so switching it changes the key even though the
    // geometry stays the same.
    return HashFloats({center.x, center.y, center.z, radius, isTrigger ? 1.0f : 0.0f});
}
