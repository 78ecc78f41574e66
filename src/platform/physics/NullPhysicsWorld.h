// Physics that simulates nothing: bodies keep their velocities, queries find nothing (tests, a broken backend).
#pragma once

#include "platform/physics/PhysicsWorld.h"

// Stands in for a real backend, so callers need no special case. The add calls leave physicsProxy
// unset, so colliders registered here don't report shape changes.
class NullPhysicsWorld final : public PhysicsWorld {
public:
    bool IsSimulated() const override { return false; }
    void AddCollider(Collider&) override {}
    void RemoveCollider(Collider&) override {}
    void ColliderChanged(Collider&) override {}
    void AddBody(Rigidbody&) override {}
    void RemoveBody(Rigidbody&) override {}
    void BodyChanged(Rigidbody&) override {}
    void AddJoint(Joint&) override {}
    void RemoveJoint(Joint&) override {}
    // The one call with an effect: the velocity must reach the body, or reading it back would give
    // the old value.
    void SetVelocity(Rigidbody& rb, const Vector3& linear, const Vector3& angular) override;
    void ApplyForce(Rigidbody&, const Vector3&, ForceMode, const Vector3*) override {}
    void ApplyTorque(Rigidbody&, const Vector3&, ForceMode) override {}
    bool IsSleeping(const Rigidbody&) const override { return false; }
    void SetSleeping(Rigidbody&, bool) override {}
    // Leaves the hit list as it was; Physics passes an empty one and so reports a miss.
    void Raycast(const Vector3&, const Vector3&, float, uint32_t, bool, bool, std::vector<RaycastHit>&) override {}
    void OverlapCapsule(const Vector3&, const Vector3&, float, uint32_t, bool, std::vector<Collider*>&) override {}
};
