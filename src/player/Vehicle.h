// A drivable vehicle: wheels that follow their colliders, throttle, steering and brakes from the HUD, an orbiting
// camera that glides to its rest and keeps clear of walls, and ramming damage to structures that never slows it.
#pragma once

#include <vector>

#include "platform/content/RecordType.h"
#include "platform/core/Vector3.h"
#include "platform/physics/CollisionListener.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Camera;
class Joystick;
class Rigidbody;
class Transform;
class WheelCollider;

struct VehicleWheel : ContentRecord {
    Ref<WheelCollider> collider;   // its object's first child is the visible wheel
    bool DriveWheel = false;       // driven by the motor; a wheel that is not driven is steered
};

class Vehicle final : public Behaviour, public CollisionListener {
public:
    std::vector<VehicleWheel> wheels;
    float Torque = 1200;           // newton metres per driven wheel at full throttle
    float BrakeTorque = 1200;      // newton metres per wheel while braking
    float MaxSteerAngle = 30;      // degrees at full joystick deflection
    float DamageMagnitude = 3;     // squared contact speed (m^2/s^2) above which a structure is damaged
    float DamageRadius = 1.5f;     // metres
    float DamageDepth = 0.4f;      // voxel size of a ramming hit, metres
    Ref<::Camera> Camera;          // the vehicle's own camera, hidden until the player enters
    Ref<Transform> CameraOrbitCenter;
    Ref<Transform> ExitPos;        // where the player is put on leaving
    float CameraDistance = 5;      // metres of the camera's obstruction test
    float CamLerp = 0.05f;         // fraction of the way to its rest the camera goes each frame
    Ref<Rigidbody> rb;
    Vector3 LastVelocity;
    Vector3 LastAngVelocity;
    float x = 0;                   // orbit pitch, degrees
    float y = 0;                   // orbit yaw, degrees

    // The local player drives this vehicle.
    bool DrivenLocally() const;
    // Whether this peer raises ramming damage: the peer that simulates the vehicle (its owner in a network game).
    bool SimulatedHere() const;

    void OnCollisionEnter(const Collision& c) override { OnStructureContact(c); }
    void OnCollisionStay(const Collision& c) override { OnStructureContact(c); }

protected:
    void Awake() override;
    void FixedUpdate() override;
    void Update() override;

private:
    Ref<Joystick> stick;
    void OnStructureContact(const Collision& c);
    void UpdateWheels(bool driven);
    void UpdateCamera(bool driven);
    float SteeringInput();
};
