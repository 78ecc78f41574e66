/*
 * Registers the box collider's fields by name and implements its checked setters and shape key.
 * The setters keep the old value when given a non-finite one; otherwise they store it and announce
 * the change.
 */
#include "platform/physics/BoxCollider.h"

#include "platform/core/Log.h"
#include "platform/physics/ColliderFields.h"

namespace {
const bool reg = [] {
    ComponentType<BoxCollider> t("BoxCollider");
    AddColliderFields(t).Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
    return true;
}();
}

void BoxCollider::SetCenter(const Vector3& c) {
    if (!IsFinite(c)) return Log::Warning("BoxCollider center must be finite", gameObject());
    center = c;
    NotifyShapeChanged();
}

void BoxCollider::SetSize(const Vector3& s) {
    if (!IsFinite(s)) return Log::Warning("BoxCollider size must be finite", gameObject());
    size = s;
    NotifyShapeChanged();
}

// The trigger flag is hashed too, so switching it gives equal boxes different key input.
uint64_t BoxCollider::ShapeKey() const {
    return HashFloats({center.x, center.y, center.z, size.x, size.y, size.z, isTrigger ? 1.0f : 0.0f});
}
