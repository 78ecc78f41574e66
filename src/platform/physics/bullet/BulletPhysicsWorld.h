// The physics world on Bullet: one discrete dynamics world per engine, stepped once per physics step.
#pragma once

#include <memory>

#include "platform/physics/PhysicsWorld.h"

class BulletPhysicsWorld final : public PhysicsWorld {
public:
    // Null when Bullet cannot be set up; the caller falls back to the null world.
    static std::unique_ptr<BulletPhysicsWorld> Create();
    ~BulletPhysicsWorld() override;

    bool IsSimulated() const override { return true; }
    void AddCollider(Collider& collider) override;
    void RemoveCollider(Collider& collider) override;
    void ColliderChanged(Collider& collider) override;
    void AddBody(Rigidbody& rb) override;
    void RemoveBody(Rigidbody& rb) override;
    void BodyChanged(Rigidbody& rb) override;
    void AddJoint(Joint& joint) override;
    void RemoveJoint(Joint& joint) override;

    void SetVelocity(Rigidbody& rb, const Vector3& linear, const Vector3& angular) override;
    void ApplyForce(Rigidbody& rb, const Vector3& force, ForceMode mode, const Vector3* atPoint) override;
    void ApplyTorque(Rigidbody& rb, const Vector3& torque, ForceMode mode) override;
    bool IsSleeping(const Rigidbody& rb) const override;
    void SetSleeping(Rigidbody& rb, bool sleeping) override;

    void Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                 bool hitTriggers, bool allHits, std::vector<RaycastHit>& out) override;
    void OverlapCapsule(const Vector3& a, const Vector3& b, float radius, uint32_t layerMask, bool hitTriggers,
                        std::vector<Collider*>& out) override;

    void PhysicsStep(float dt) override;
    // Brings the Bullet world in line with transforms, shapes and settings; queries and steps do it first.
    void SyncTransforms() override;

    struct State;

protected:
    void LayerMatrixChanged() override;
    void GravityChanged() override;

private:
    BulletPhysicsWorld();
    std::unique_ptr<State> state;
};
