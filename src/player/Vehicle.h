// A drivable vehicle: for now the camera rig and exit point that the player switches to and from.
#pragma once

#include "platform/core/Vector3.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Camera;
class Rigidbody;
class Transform;

class Vehicle final : public Behaviour {
public:
    float Torque = 1200;           // newton metres per driven wheel at full throttle
    float BrakeTorque = 1200;      // newton metres per wheel while braking
    float MaxSteerAngle = 30;      // degrees at full joystick deflection
    float DamageMagnitude = 3;     // squared contact speed above which a structure is damaged
    float DamageRadius = 1.5f;     // metres
    float DamageDepth = 0.4f;      // voxel size of a ramming hit, metres
    Ref<::Camera> Camera;          // the vehicle's own camera, hidden until the player enters
    Ref<Transform> CameraOrbitCenter;
    Ref<Transform> ExitPos;        // where the player is put on leaving
    float CameraDistance = 5;      // metres
    float CamLerp = 0.05f;
    Ref<Rigidbody> rb;
    Vector3 LastVelocity;
    Vector3 LastAngVelocity;
    float x = 0;                   // orbit pitch, degrees
    float y = 0;                   // orbit yaw, degrees

protected:
    void Awake() override;
};
