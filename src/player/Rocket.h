// A projectile that flies as a rigid body and explodes on contact or when its fuse runs out; the host's alone.
#pragma once

#include "platform/physics/CollisionListener.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Rigidbody;
class Transform;

class Rocket final : public Behaviour, public CollisionListener {
public:
    Ref<Transform> thruster;      // the exhaust, shown 0.1 s after launch; its first child is the smoke trail
    Ref<Transform> CenterOfMass;  // when set, the body's centre of mass is moved to its local position
    float Velocity = 0;           // size of the launch impulse
    float Fuse = 6;               // seconds after creation at which it explodes by itself
    float explosionForce = 500;   // push given to rigid bodies in reach
    float ExplosionRadius = 10;   // metres: reach of the push; half of it is the structure damage radius
    float VoxelSize = 0.2f;       // metres: voxel size of the structure damage
    bool ExplodeOnlyWithFuse = false;
    bool StaticFromStart = false;  // stays kinematic where it was put
    float elapsed = 0;
    bool exploded = false;

    // Points of structure damage of one explosion.
    static constexpr int kDamagePoints = 6;

    void StartRocket();
    void Explode();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnCollisionEnter(const Collision& collision) override;

private:
    Coroutine ShowThruster();
    void LeaveTrail();
    void KeepTrailOnImage();

    Ref<Rigidbody> body;
};
