// The drivable car: body on four wheel colliders, its orbiting camera rig, exit point, engine and crash sounds,
// and the parts that share its motion in a network game. The body points along +z; its origin is on the ground.
#pragma once

#include <string>

#include "Common.h"

namespace mapgen {

// Builds the car as one JSON tree and writes the materials its parts name by path. Car puts the
// components on the root, calls CarWheel four times and then adds the body, camera rig and exit
// point. Components point at other objects through string ids: each RefTo needs an object carrying
// the same id, and several are written before the object they refer to is created.
inline void WriteVehicleMaterials() {
    WriteJson("Materials/Vehicles/Paint.json", {{"color", "#C23A2B"}});
    WriteJson("Materials/Vehicles/Glass.json", {{"color", "#26384ACC"}, {"renderMode", "Transparent"}});
    WriteJson("Materials/Vehicles/Tyre.json", {{"color", "#1A1A1A"}});
    WriteJson("Materials/Vehicles/Rim.json", {{"color", "#B8BEC4"}});
    WriteJson("Materials/Vehicles/Lamp.json", {{"color", "#FFF2B0"}, {"emission", "#FFF2B0"}});
}

// Track and axle are half distances from the car's centre: wheels sit at x = ±0.82 and z = ±1.32,
// so 1.64 apart across and 2.64 apart lengthwise.
constexpr double kCarWheelRadius = 0.36, kCarTrack = 0.82, kCarAxle = 1.32, kCarWheelY = 0.7;

// The name doubles as the id that Car refers to, so it must differ for each wheel.
inline json CarWheel(const std::string& name, double x, double z) {
    json w = WithId(Obj(name, {x, kCarWheelY, z}), name);
    AddComponent(w, {{"type", "WheelCollider"},
                     {"radius", kCarWheelRadius},
                     {"suspensionDistance", 0.25},
                     {"suspensionSpring", 40000},
                     {"suspensionDamper", 4500},
                     {"friction", 1.6}});
    // The model is the wheel's first child; the vehicle moves it to the collider's pose every frame.
    json model = Obj("WheelModel");
    // The diameter follows the collider's radius (0.36 * 2 = 0.72), so the visible tyre and the
    // physical one stay the same size.
    AddChild(model, Sphere("Tyre", {}, {0.26, kCarWheelRadius * 2, kCarWheelRadius * 2}, "Materials/Vehicles/Tyre"));
    // Shifted to the car's outer side, chosen by the sign of x. Its outer face lies at 0.1 + 0.04
    // = 0.14, just past the tyre's half width of 0.13, so the rim shows.
    AddChild(model, Cube("Rim", {x < 0 ? -0.1 : 0.1, 0, 0}, {0.08, 0.34, 0.34}, "Materials/Vehicles/Rim", {45, 0, 0}));
    AddChild(w, model);
    return w;
}

inline json Car() {
    json car = {{"name", "Car"}, {"tag", "Vehicle"}};
    AddComponent(car, {{"type", "Rigidbody"}, {"mass", 1200}, {"angularDrag", 0.5}, {"drag", 0.05}});
    // The same centre and size as the Chassis cube below; change both together.
    AddComponent(car, {{"type", "BoxCollider"}, {"center", {0, 0.8, 0}}, {"size", {1.8, 0.6, 4.1}}});
    AddComponent(car, {{"type", "NetworkObject"}, {"TemplatePath", "Vehicles/Car"}, {"DontDestroyWithOwner", true}});
    AddComponent(car, {{"type", "NetworkTransform"}, {"OwnerAuthoritative", true}, {"InterpolationDelay", 0.1}});
    AddComponent(car, {{"type", "VehicleSync"}});
    AddComponent(car, {{"type", "AudioSource"},
                       {"clip", "Vehicles/EngineLoop"},
                       {"loop", true},
                       {"playOnAwake", true},
                       {"volume", 0.5},
                       {"spatialBlend", 1},
                       {"minDistance", 3}});
    json wheels = json::array();
    // Front wheels have positive z, as the body points along +z. Only the rear pair drives.
    for (auto [name, x, z, drive] : {std::tuple{"WheelFL", -kCarTrack, kCarAxle, false}, std::tuple{"WheelFR", kCarTrack, kCarAxle, false},
                                     std::tuple{"WheelRL", -kCarTrack, -kCarAxle, true}, std::tuple{"WheelRR", kCarTrack, -kCarAxle, true}}) {
        AddChild(car, CarWheel(name, x, z));
        wheels.push_back({{"collider", RefTo(name)}, {"DriveWheel", drive}});
    }
    AddComponent(car, {{"type", "Vehicle"},
                       {"wheels", wheels},
                       {"Camera", RefTo("CarCamera")},
                       {"CameraOrbitCenter", RefTo("CarCameraPivot")},
                       {"ExitPos", RefTo("CarExit")},
                       {"CameraDistance", 5},
                       {"CamLerp", 0.08}});
    AddComponent(car, {{"type", "VehicleSounds"}, {"Engine", RefTo("Car")}, {"CrashSound", "Vehicles/Crash"}});
    // The id that the Engine reference above needs: it points back at this root, which holds the
    // engine's AudioSource.
    car["id"] = "Car";

    AddChild(car, Cube("Chassis", {0, 0.8, 0}, {1.8, 0.6, 4.1}, "Materials/Vehicles/Paint"));
    // The cabin spans y 1.10 to 1.66, above the root's box, which ends at 1.1. It therefore gets a
    // box and the Vehicle tag of its own.
    json cabin = Cube("Cabin", {0, 1.38, -0.35}, {1.6, 0.56, 2.1}, "Materials/Vehicles/Glass");
    cabin["tag"] = "Vehicle";
    AddComponent(cabin, {{"type", "BoxCollider"}});
    AddChild(car, cabin);
    AddChild(car, Cube("Roof", {0, 1.68, -0.4}, {1.5, 0.06, 1.8}, "Materials/Vehicles/Paint"));
    for (double x : {-0.6, 0.6}) AddChild(car, Cube(x < 0 ? "LampL" : "LampR", {x, 0.85, 2.06}, {0.36, 0.16, 0.03}, "Materials/Vehicles/Lamp"));
    AddChild(car, Cube("Bumper", {0, 0.55, 2.08}, {1.85, 0.18, 0.1}, "Materials/Weapons/Rubber"));
    AddChild(car, Cube("RearBumper", {0, 0.55, -2.08}, {1.85, 0.18, 0.1}, "Materials/Weapons/Rubber"));

    // The camera rests at its arm's origin; turning the pivot swings the arm, and the camera with it.
    json pivot = WithId(Obj("CameraPivot", {0, 1.9, 0}), "CarCameraPivot");
    // With the pivot at 1.9 this puts the camera 3.0 above the ground and 4.6 behind the pivot.
    json arm = Obj("CameraArm", {0, 1.1, -4.6}, {13, 0, 0});
    json cam = WithId(Obj("CarCamera"), "CarCamera");
    cam["tag"] = "MainCamera";
    AddComponent(cam, {{"type", "Camera"}, {"fieldOfView", 70}, {"nearClipPlane", 0.05}, {"farClipPlane", 400}});
    AddComponent(cam, {{"type", "AudioListener"}});
    AddChild(arm, cam);
    AddChild(pivot, arm);
    AddChild(car, pivot);
    // One unit out from the body's left side, which is at x = -0.9.
    AddChild(car, WithId(Obj("ExitPos", {-1.9, 1.0, 0.2}), "CarExit"));
    return car;
}

}  // namespace mapgen
