// The physics service of one engine: owns the simulated world; components report to it, queries go through it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/Vector3.h"
#include "platform/physics/ForceMode.h"
#include "platform/physics/QueryTriggerInteraction.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/EngineService.h"

class Collider;
class Joint;
class Rigidbody;

class PhysicsWorld : public EngineService {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    // The physics world of this thread's engine; null when there is no engine or no physics service.
    static PhysicsWorld* Get();

    // False for the null world: it keeps components and answers queries with nothing.
    virtual bool IsSimulated() const = 0;

    virtual void AddCollider(Collider& c) = 0;
    virtual void RemoveCollider(Collider& c) = 0;  // idempotent
    virtual void ColliderChanged(Collider& c) = 0;
    virtual void AddBody(Rigidbody& rb) = 0;
    virtual void RemoveBody(Rigidbody& rb) = 0;    // idempotent
    virtual void BodyChanged(Rigidbody& rb) = 0;   // mass, kinematic, drag, gravity, constraints, centre of mass
    virtual void AddJoint(Joint& j) = 0;
    virtual void RemoveJoint(Joint& j) = 0;

    // Inputs are finite (the components check); velocities are written back to the component.
    virtual void SetVelocity(Rigidbody& rb, const Vector3& linear, const Vector3& angular) = 0;
    virtual void ApplyForce(Rigidbody& rb, const Vector3& force, ForceMode mode, const Vector3* atPoint) = 0;
    virtual void ApplyTorque(Rigidbody& rb, const Vector3& torque, ForceMode mode) = 0;
    virtual bool IsSleeping(const Rigidbody& rb) const = 0;
    virtual void SetSleeping(Rigidbody& rb, bool sleeping) = 0;

    // Directions are unit length and distances finite and positive. Hits are appended unsorted.
    virtual void Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                         bool hitTriggers, bool allHits, std::vector<RaycastHit>& out) = 0;
    // Colliders touching a sphere (a = b) or a capsule, appended unsorted and without duplicates.
    virtual void OverlapCapsule(const Vector3& a, const Vector3& b, float radius, uint32_t layerMask,
                                bool hitTriggers, std::vector<Collider*>& out) = 0;

    // Brings the simulation in line with transforms and fields changed since the last step (queries do it first).
    virtual void SyncTransforms() {}

    // Layer collision matrix (symmetric); by default every layer collides with every layer.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    uint32_t CollisionMaskOf(int layer) const { return layer >= 0 && layer < 32 ? layerMasks[layer] : 0; }

    Vector3 gravity() const { return gravityValue; }
    void SetGravity(const Vector3& g);
    bool queriesHitTriggers = true;

protected:
    virtual void LayerMatrixChanged() {}
    virtual void GravityChanged() {}

private:
    std::array<uint32_t, 32> layerMasks;
    Vector3 gravityValue{0, -9.81f, 0};
};
