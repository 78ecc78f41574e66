// The local player's body: walking, jumping, health, spawning and the switch to and from a vehicle.
#pragma once

#include "platform/core/Vector3.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Animator;
class Camera;
class CapsuleCollider;
class Collider;
class Joystick;
class NetworkPlayer;
class Rigidbody;
class Vehicle;

class PlayerController final : public Behaviour {
public:
    static thread_local Ref<PlayerController> instance;

    Ref<Rigidbody> rb;                  // taken from this object at creation
    Ref<::Camera> Camera;               // the first camera among the children, taken at creation
    float WalkingSpeed = 3;             // metres per second at full joystick deflection
    float JumpForce = 3;                // upward speed of a jump, metres per second
    Ref<CapsuleCollider> PlayerCollider;
    Ref<Animator> HandParent;           // receives the "Walking" flag
    bool InVehicle = false;
    Ref<Vehicle> vehicleIn;
    float Health = 100;                 // 100 is full; only damage changes it
    Ref<NetworkPlayer> nply;            // the local client's networked player

    void Jump();
    bool isGrounded() const;
    // Signature of the damage event; only the force is used.
    void Damage(const RaycastHit& hit, float rad, float force, Collider* collider);
    void EnterVehicle(Vehicle* vehicle);
    void OnExitVehicle();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    Ref<Joystick> stick;
    float nextStickSearch = 0;          // Time::time of the next search for a stick
    Ref<Component> damageSource;        // the Damagable whose event calls Damage
    uint64_t damageSubscription = 0;

    // A client's rig is a scene-placed network object: the host's spawn message puts it where the host's own
    // player stands. The spawn point this peer chose is put back once, when that message has arrived.
    bool hasSpawnPose = false;
    bool spawnPoseKept = false;
    Vector3 spawnPosition;

    Joystick* FindJoystick();
    void BindNetworkPlayer();
    void KeepSpawnPose();
};
