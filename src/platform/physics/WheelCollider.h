// A wheel on a vehicle body: a suspension ray with a tyre, driven by motor and brake torque and steered.
#pragma once

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"
#include "platform/physics/Collider.h"

class WheelCollider final : public Collider {
public:
    Vector3 center;                    // top of the suspension in the object's local space
    float radius = 0.5f;               // metres
    float suspensionDistance = 0.3f;   // metres of travel below the centre
    float suspensionSpring = 35000;    // newtons per metre
    float suspensionDamper = 4500;     // newton seconds per metre
    float friction = 10.5f;            // tyre grip: largest ratio of friction to load
    float motorTorque = 0;             // newton metres, positive drives forwards
    float brakeTorque = 0;             // newton metres, not negative
    float steerAngle = 0;              // degrees about the body's up axis, positive to the right

    // Filled by the physics world after each step.
    bool isGrounded() const { return grounded; }
    float rpm() const { return revolutionsPerMinute; }
    // The wheel's centre and rotation (steering and spin) in world space, for placing its model.
    void GetWorldPose(Vector3& position, Quaternion& rotation) const;

    ColliderKind kind() const override { return ColliderKind::Wheel; }
    Bounds LocalBounds() const override;
    uint64_t ShapeKey() const override;

    // Backend side: written by the physics world.
    void SetSimulatedState(bool isGrounded, float rpmValue, const Vector3& position, const Quaternion& rotation);
    void ClearSimulatedState() { poseValid = false; grounded = false; revolutionsPerMinute = 0; }

private:
    bool grounded = false;
    float revolutionsPerMinute = 0;
    bool poseValid = false;
    Vector3 posePosition;
    Quaternion poseRotation;
};
