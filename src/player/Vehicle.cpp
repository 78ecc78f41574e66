#include "player/Vehicle.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/scene/SceneObject.h"

static const auto reg = ComponentType<Vehicle>("Vehicle")
                            .Field("Torque", &Vehicle::Torque)
                            .Field("BrakeTorque", &Vehicle::BrakeTorque)
                            .Field("MaxSteerAngle", &Vehicle::MaxSteerAngle)
                            .Field("DamageMagnitude", &Vehicle::DamageMagnitude)
                            .Field("DamageRadius", &Vehicle::DamageRadius)
                            .Field("DamageDepth", &Vehicle::DamageDepth)
                            .Field("Camera", &Vehicle::Camera)
                            .Field("CameraOrbitCenter", &Vehicle::CameraOrbitCenter)
                            .Field("ExitPos", &Vehicle::ExitPos)
                            .Field("CameraDistance", &Vehicle::CameraDistance)
                            .Field("CamLerp", &Vehicle::CamLerp)
                            .Field("x", &Vehicle::x)
                            .Field("y", &Vehicle::y);

void Vehicle::Awake() {
    rb = GetComponent<Rigidbody>();
    // The vehicle's view stays off until the player gets in.
    if (Camera) Camera->gameObject()->SetActive(false);
}
