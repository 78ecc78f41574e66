/*
 * Keeps a body's settings and last known velocities on the component and passes changes to the
 * physics world. Setters store the value first and tell the world only when the body has a world
 * and a proxy, so values set earlier stay on the component. Forces are not stored: without a world
 * or proxy they are dropped. In the other direction, the backend writes velocities and the
 * automatic centre of mass back through the Store methods.
 */
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"

namespace {
const auto reg = ComponentType<Rigidbody>("Rigidbody")
                     .Field("mass", &Rigidbody::mass)
                     .Field("drag", &Rigidbody::drag)
                     .Field("angularDrag", &Rigidbody::angularDrag)
                     .Field("useGravity", &Rigidbody::useGravity)
                     .Field("isKinematic", &Rigidbody::isKinematic)
                     .Field("constraints", &Rigidbody::constraints)
                     .Field("maxAngularVelocity", &Rigidbody::maxAngularVelocity);
}

void Rigidbody::OnEnable() {
    // The world found here is kept for later calls, so removal goes to the same world that took
    // the body. RemoveBody is idempotent, which lets OnDisable and OnKilled both call it.
    world = PhysicsWorld::Get();
    if (world) world->AddBody(*this);
}

void Rigidbody::OnDisable() {
    if (world) world->RemoveBody(*this);
}

void Rigidbody::OnKilled() {
    if (world) world->RemoveBody(*this);
}

// Gate for the force methods: a non-finite vector is refused with a warning, while a missing world
// or proxy gives false silently.
bool Rigidbody::Usable(const char* what, const Vector3& v) const {
    if (!IsFinite(v)) {
        Log::Warning(std::string("Rigidbody.") + what + ": non-finite value refused", gameObject());
        return false;
    }
    return world != nullptr && physicsProxy != nullptr;
}

void Rigidbody::SetVelocity(const Vector3& v) {
    if (!IsFinite(v)) return Log::Warning("Rigidbody.velocity: non-finite value refused", gameObject());
    linearVelocity = v;
    // SetVelocity on the world takes both velocities, so the unchanged one is sent along from the
    // component.
    if (world && physicsProxy) world->SetVelocity(*this, v, angularVel);
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    if (!IsFinite(w)) return Log::Warning("Rigidbody.angularVelocity: non-finite value refused", gameObject());
    angularVel = w;
    if (world && physicsProxy) world->SetVelocity(*this, linearVelocity, w);
}

void Rigidbody::SetKinematic(bool kinematic) {
    isKinematic = kinematic;
    if (world && physicsProxy) world->BodyChanged(*this);
}

void Rigidbody::MovePosition(const Vector3& position) {
    if (!IsFinite(position)) return Log::Warning("Rigidbody.MovePosition: non-finite value refused", gameObject());
    // The move goes through the transform, not through a velocity or force on the proxy.
    transform()->SetPosition(position);
}

void Rigidbody::MoveRotation(const Quaternion& rotation) {
    if (!IsFinite(rotation)) return Log::Warning("Rigidbody.MoveRotation: non-finite value refused", gameObject());
    transform()->SetRotation(rotation);
}

void Rigidbody::SetFreezeRotation(bool freeze) {
    constraints = freeze ? (constraints | FreezeRotation) : (constraints & ~uint32_t(FreezeRotation));
    if (world && physicsProxy) world->BodyChanged(*this);
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (Usable("AddForce", force)) world->ApplyForce(*this, force, mode, nullptr);
}

void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) {
    // Turns the local force into world axes; AddForce then checks the turned vector, so a
    // non-finite input is still refused.
    AddForce(transform()->TransformDirection(force), mode);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (Usable("AddTorque", torque)) world->ApplyTorque(*this, torque, mode);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
    if (!IsFinite(position)) return Log::Warning("Rigidbody.AddForceAtPosition: non-finite value refused", gameObject());
    if (Usable("AddForceAtPosition", force)) world->ApplyForce(*this, force, mode, &position);
}

void Rigidbody::AddExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) || !IsFinite(position))
        return Log::Warning("Rigidbody.AddExplosionForce: non-finite value refused", gameObject());
    if (!world || !physicsProxy) return;
    // The push acts at the body's point nearest the explosion: the nearest point of its collider bounds.
    Vector3 com = worldCenterOfMass();
    // Stands in as the point of attack when no collider qualifies below.
    Vector3 nearest = com;
    float best = -1;
    for (Collider* c : gameObject()->GetComponentsInChildren<Collider>()) {
        // Child objects may carry a body of their own, so only colliders attached to this one
        // count. Disabled colliders and triggers are skipped too.
        if (c->attachedRigidbody() != this || !c->isActiveAndEnabled() || c->isTrigger) continue;
        Bounds b = c->bounds();
        Vector3 p = b.ClosestPoint(position);
        float d = (p - position).sqrMagnitude();
        // A negative best means nothing was found yet; on equal distances the first collider
        // stays.
        if (best < 0 || d < best) { best = d; nearest = p; }
    }
    float distance = Vector3::Distance(nearest, position);
    if (radius > 0 && distance >= radius) return;
    // With radius 10 and distance 4 the scale is 0.6, so a force of 100 pushes with 60. A radius
    // of zero or less skips both the cut-off and the fall-off.
    float scale = radius > 0 ? 1.0f - distance / radius : 1.0f;
    // Only the direction uses the lowered centre; the fall-off above was measured from the real
    // position.
    Vector3 centre = position - Vector3::up * upwardsModifier;
    Vector3 dir = (nearest - centre).normalized();
    // An explosion inside the bounds has itself as nearest point, which leaves no direction when
    // the modifier is 0. The centre of mass then gives one, and straight up is the last resort.
    if (dir == Vector3::zero) dir = (com - centre).normalized();
    if (dir == Vector3::zero) dir = Vector3::up;
    Vector3 push = dir * (force * scale);
    world->ApplyForce(*this, push, mode, &nearest);
}

Vector3 Rigidbody::centerOfMass() const {
    if (customCenterOfMass) return customCenter;
    // Colliders added or changed since the last step are taken into account first.
    if (world && physicsProxy) world->BodyChanged(const_cast<Rigidbody&>(*this));
    // Without a proxy this is the value last stored by the backend, or the initial one.
    return automaticCenterOfMass;
}

void Rigidbody::SetCenterOfMass(const Vector3& local) {
    if (!IsFinite(local)) return Log::Warning("Rigidbody.centerOfMass: non-finite value refused", gameObject());
    customCenter = local;
    // The flag decides, not the value, so a zero vector is a valid custom centre.
    customCenterOfMass = true;
    if (world && physicsProxy) world->BodyChanged(*this);
}

void Rigidbody::ResetCenterOfMass() {
    customCenterOfMass = false;
    if (world && physicsProxy) world->BodyChanged(*this);
}

Vector3 Rigidbody::worldCenterOfMass() const { return transform()->TransformPoint(centerOfMass()); }

bool Rigidbody::IsSleeping() const { return world && physicsProxy && world->IsSleeping(*this); }

void Rigidbody::WakeUp() {
    if (world && physicsProxy) world->SetSleeping(*this, false);
}

void Rigidbody::Sleep() {
    if (world && physicsProxy) world->SetSleeping(*this, true);
}
