// A simulated body: mass, kinematic switch, velocities, forces and impulses; colliders on its object and below join it.
#pragma once

#include <cstdint>

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"
#include "platform/physics/ForceMode.h"
#include "platform/scene/Component.h"

class PhysicsWorld;
struct PhysicsProxy;

// Bits of Rigidbody::constraints.
enum RigidbodyConstraints : uint32_t {
    FreezeNone = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};

class Rigidbody final : public Component {
public:
    float mass = 1;              // kilograms, above 0
    float drag = 0;              // linear damping per second
    float angularDrag = 0.05f;   // angular damping per second
    bool useGravity = true;
    bool isKinematic = false;    // moved by its transform only; pushes others, is not pushed
    uint32_t constraints = FreezeNone;
    float maxAngularVelocity = 7;  // radians per second

    Vector3 velocity() const { return linearVelocity; }                // metres per second
    Vector3 angularVelocity() const { return angularVel; }             // radians per second, world axes
    void SetVelocity(const Vector3& v);
    void SetAngularVelocity(const Vector3& w);
    void SetKinematic(bool kinematic);
    // Moves the body to a world pose before the next step; a kinematic body pushes what lies in its way.
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);
    bool freezeRotation() const { return (constraints & FreezeRotation) == FreezeRotation; }
    void SetFreezeRotation(bool freeze);

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
    // Pushes away from `position` with `force` falling off linearly to zero at `radius` (0: no fall-off), acting
    // at the body's point nearest the explosion; `upwardsModifier` lowers the centre to lift bodies more.
    void AddExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    // In the object's local space. Computed from the colliders until set.
    Vector3 centerOfMass() const;
    void SetCenterOfMass(const Vector3& local);
    void ResetCenterOfMass();
    bool hasCustomCenterOfMass() const { return customCenterOfMass; }
    Vector3 worldCenterOfMass() const;

    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    // Backend side: velocities read back after each step, and the centre of mass the colliders give.
    PhysicsProxy* physicsProxy = nullptr;
    void StoreSimulatedVelocity(const Vector3& v, const Vector3& w) { linearVelocity = v; angularVel = w; }
    void StoreAutomaticCenterOfMass(const Vector3& local) { automaticCenterOfMass = local; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    PhysicsWorld* world = nullptr;
    Vector3 linearVelocity;
    Vector3 angularVel;
    Vector3 customCenter;
    Vector3 automaticCenterOfMass;
    bool customCenterOfMass = false;

    bool Usable(const char* what, const Vector3& v) const;
};
