/*
 * Each frame Update asks once whether the local player drives and passes the answer to both the
 * wheel and the camera step, so they agree within the frame. Throttle and brakes come from the
 * HUD, steering from its joystick or, in development, from an input axis. FixedUpdate records the
 * body's velocities and structure contacts write them back after dealing their damage, so the two
 * belong together. Both do nothing until Awake has found the rigidbody.
 */
#include "player/Vehicle.h"

#include <algorithm>

#include "frontend/SettingsManager.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Mathf.h"
#include "platform/core/Quaternion.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Joystick.h"
#include "player/PlayerController.h"
#include "player/TouchLook.h"
#include "player/UiButtons.h"
#include "structures/DestructionManager.h"

namespace {
const auto wheelReg = RecordType<VehicleWheel>("VehicleWheel")
                          .Field("collider", &VehicleWheel::collider)
                          .Field("DriveWheel", &VehicleWheel::DriveWheel);

const auto reg = ComponentType<Vehicle>("Vehicle")
                     .Field("wheels", &Vehicle::wheels)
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

// Upper limit on the contact points one collision hands to DoDamage; further contacts are dropped.
constexpr size_t kMaxRamPoints = 4;
constexpr float kCameraWallGap = 0.5f;  // metres the camera keeps in front of what blocks its view
}  // namespace

void Vehicle::Awake() {
    rb = GetComponent<Rigidbody>();
    // The vehicle's view stays off until the player gets in.
    if (Camera) Camera->gameObject()->SetActive(false);
}

bool Vehicle::DrivenLocally() const {
    PlayerController* pc = PlayerController::instance.get();
    return pc && pc->vehicleIn.get() == this;
}

// An object that is not networked, or not spawned, counts as simulated here, so ramming also works
// outside a network game.
bool Vehicle::SimulatedHere() const {
    const NetworkObject* no = GetComponent<NetworkObject>();
    return !no || !no->IsSpawned() || no->IsOwner();
}

void Vehicle::FixedUpdate() {
    if (!rb) return;
    // OnStructureContact puts these values back, so they must date from before the contact changed
    // the motion.
    LastVelocity = rb->velocity();
    LastAngVelocity = rb->angularVelocity();
}

void Vehicle::Update() {
    const bool driven = DrivenLocally();
    UpdateWheels(driven);
    UpdateCamera(driven);
}

float Vehicle::SteeringInput() {
    if (Engine::current()->IsDevelopment()) return Input::GetAxis("Horizontal");
    // The joystick is looked up once and kept; while none is found, the search repeats on the next
    // call and steering stays 0.
    if (!stick)
        if (UiButtons* hud = UiButtons::instance.get())
            if (SceneObject* o = hud->Joystick.get()) stick = o->GetComponentInChildren<::Joystick>(true);
    return stick ? stick->Horizontal() : 0.0f;
}

void Vehicle::UpdateWheels(bool driven) {
    UiButtons* hud = UiButtons::instance.get();
    const float throttle = driven && hud ? hud->GetAcceleration() : 0.0f;
    const float brakes = driven && hud ? hud->CarBrakes : 0.0f;
    const float steer = driven ? SteeringInput() : 0.0f;
    for (const VehicleWheel& w : wheels) {
        WheelCollider* c = w.collider.get();
        if (!c) continue;
        if (Transform* t = c->transform(); t->childCount() > 0) {
            Vector3 pos;
            Quaternion rot;
            c->GetWorldPose(pos, rot);
            t->GetChild(0)->SetPositionAndRotation(pos, rot);
        }
        // Without a driver the wheels keep what they were last given.
        if (!driven) continue;
        // A wheel is either powered or steered, while the brake acts on both kinds. With the
        // defaults, a stick at 0.5 gives 15 degrees and a pressed brake 1200 newton metres per
        // wheel.
        if (w.DriveWheel) c->motorTorque = throttle * Torque;
        else c->steerAngle = steer * MaxSteerAngle;
        c->brakeTorque = BrakeTorque * brakes;
    }
}

void Vehicle::UpdateCamera(bool driven) {
    ::Camera* cam = Camera.get();
    Transform* pivot = CameraOrbitCenter.get();
    if (!cam || !pivot) return;
    Transform* ct = cam->transform();
    // Runs with or without a driver and gradually undoes the shift made by the wall test below.
    // With CamLerp 0.05, a camera 1 m from its rest is 0.95 m away after one frame and about 0.90
    // m after two.
    ct->SetLocalPosition(Vector3::Lerp(ct->localPosition(), Vector3::zero, Mathf::Clamp(CamLerp, 0.0f, 1.0f)));
    ct->SetLocalRotation(Quaternion::Lerp(ct->localRotation(), Quaternion::identity, CamLerp));

    if (!driven) return;
    const float m = SettingsManager::SensetivityMultip;
    // Vertical drag changes pitch and horizontal drag yaw. At a multiplier of 1, a drag of 10
    // along y lowers the pitch by 5 degrees.
    x += TouchLook::TouchDist.y * -0.5f * m;
    y += TouchLook::TouchDist.x * 0.5f * m;
    if (Input::GetKey(KeyCode::LeftShift)) {
        x -= Input::GetAxis("Mouse Y") * m;
        y += Input::GetAxis("Mouse X") * m;
    }
    x = Mathf::Clamp(x, -90.0f, 90.0f);
    pivot->SetLocalRotation(Quaternion::Euler(x, y, 0));

    // Keep the view clear of walls; the vehicle's own body does not count.
    Vector3 from = pivot->position();
    Vector3 toCam = ct->position() - from;
    // Pivot and camera practically coincide (less than 0.1 mm apart), which leaves no direction to
    // cast along.
    if (toCam.sqrMagnitude() < 1e-8f) return;
    Vector3 dir = toCam.normalized();
    for (const RaycastHit& hit : Physics::RaycastAll(from, dir, CameraDistance)) {
        if (rb && hit.rigidbody == rb.get()) continue;
        if (hit.collider && hit.collider->isTrigger) continue;
        // A wall 3 m from the pivot puts the camera 2.5 m from it.
        ct->SetPosition(hit.point - dir * kCameraWallGap);
        break;
    }
}

// Runs when a contact begins and while it lasts. The speed test compares squares: with
// DamageMagnitude 3, a contact at 2 m/s (4) does damage and one at 1.5 m/s (2.25) does not.
void Vehicle::OnStructureContact(const Collision& c) {
    if (!c.collider || !c.collider->CompareTag("QuadTreeParent")) return;
    // In a network game the peer that moves the vehicle raises the damage; it reaches the others as usual.
    if (c.relativeVelocity.sqrMagnitude() > DamageMagnitude && SimulatedHere() && !c.contacts.empty())
        if (DestructionManager* dm = DestructionManager::instance.get()) {
            std::vector<RaycastHit> hits;
            for (size_t i = 0; i < c.contacts.size() && i < kMaxRamPoints; ++i) {
                RaycastHit h;
                h.point = c.contacts[i].point;
                hits.push_back(h);
            }
            dm->DoDamage(hits.front(), DamageDepth, DamageRadius, &hits, false, false);
        }
    // The structure neither stops nor deflects the vehicle.
    if (rb && !rb->isKinematic) {
        // Done for structure contacts below the damage threshold too, so a slow push also passes
        // through without losing speed.
        rb->SetVelocity(LastVelocity);
        rb->SetAngularVelocity(LastAngVelocity);
    }
}
