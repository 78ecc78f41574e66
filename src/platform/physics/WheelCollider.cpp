/*
 * Registers the wheel's fields, describes its geometry and passes simulated results back to
 * callers. The physics world writes ground contact, speed and pose through SetSimulatedState, and
 * GetWorldPose returns that pose until ClearSimulatedState drops it. Before the first result, the
 * pose is derived from the transform and the settings.
 */
#include "platform/physics/WheelCollider.h"

#include <cmath>

#include "platform/physics/ColliderFields.h"
#include "platform/scene/Transform.h"

namespace {
const bool reg = [] {
    ComponentType<WheelCollider> t("WheelCollider");
    AddColliderFields(t)
        .Field("center", &WheelCollider::center)
        .Field("radius", &WheelCollider::radius)
        .Field("suspensionDistance", &WheelCollider::suspensionDistance)
        .Field("suspensionSpring", &WheelCollider::suspensionSpring)
        .Field("suspensionDamper", &WheelCollider::suspensionDamper)
        .Field("friction", &WheelCollider::friction)
        .Field("motorTorque", &WheelCollider::motorTorque)
        .Field("brakeTorque", &WheelCollider::brakeTorque)
        .Field("steerAngle", &WheelCollider::steerAngle);
    return true;
}();
}

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
    if (poseValid) {
        position = posePosition;
        rotation = poseRotation;
        return;
    }
    // Not simulated yet: the wheel hangs at the end of its travel.
    position = transform()->TransformPoint(center) - transform()->up() * suspensionDistance;
    // This fallback includes steering but no spin, since no rotation has been simulated.
    rotation = transform()->rotation() * Quaternion::AngleAxis(steerAngle, Vector3::up);
}

Bounds WheelCollider::LocalBounds() const {
    float r = std::fabs(radius);
    // The box covers the wheel from the top to the bottom of its travel. With centre 0, radius 0.5
    // and travel 0.3 it is 1.3 high around y = -0.15, reaching from 0.5 down to -0.8.
    Bounds b(center - Vector3(0, suspensionDistance * 0.5f, 0), Vector3(2 * r, 2 * r + std::fabs(suspensionDistance), 2 * r));
    return b;
}

uint64_t WheelCollider::ShapeKey() const {
    // Torques and steering change every frame and are read directly; only the geometry rebuilds the wheel.
    return HashFloats({center.x, center.y, center.z, radius, suspensionDistance, suspensionSpring, suspensionDamper,
                       friction});
}

void WheelCollider::SetSimulatedState(bool isGrounded, float rpmValue, const Vector3& position,
                                      const Quaternion& rotation) {
    grounded = isGrounded;
    revolutionsPerMinute = rpmValue;
    // From here on GetWorldPose uses the stored pose instead of the hanging one.
    poseValid = true;
    posePosition = position;
    poseRotation = rotation;
}
