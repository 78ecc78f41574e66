// Velocities, forces, torques and sleep, applied to a body's Bullet object at once.
#include "platform/physics/bullet/BulletEntryKeeper.h"

using namespace bulletworld;

// Applies velocities, forces, torques and sleep changes straight to a body's Bullet object. The
// setters that push or turn first run Prepare, so that mass and shape match the component, then
// leave kinematic bodies alone and wake the rest. Forces and torques wait for the next step, while
// impulses change the velocity at once and are therefore copied back to the component. A body
// without an entry is ignored.
void BulletPhysicsWorld::SetVelocity(Rigidbody& rb, const Vector3& linear, const Vector3& angular) {
    auto* entry = static_cast<ObjectEntry*>(rb.physicsProxy);
    if (!entry) return;
    EntryKeeper{*this, *state}.Prepare(*entry);
    if (entry->applied.kinematic) return;
    btRigidBody* body = entry->body();
    body->setLinearVelocity(ToBt(linear));
    body->setAngularVelocity(ToBt(angular));
    body->activate(true);
}

void BulletPhysicsWorld::ApplyForce(Rigidbody& rb, const Vector3& force, ForceMode mode, const Vector3* atPoint) {
    auto* entry = static_cast<ObjectEntry*>(rb.physicsProxy);
    if (!entry) return;
    EntryKeeper{*this, *state}.Prepare(*entry);
    if (entry->applied.kinematic) return;
    btRigidBody* body = entry->body();
    // Bullet stores the inverse mass, where zero means immovable; the mass then counts as zero too
    // and the mass-independent modes add nothing.
    float mass = body->getInvMass() > 0 ? 1.0f / float(body->getInvMass()) : 0.0f;
    btVector3 f = ToBt(force);
    // These modes ask for a change regardless of mass, so the mass is multiplied in: 3 on a body
    // of mass 4 becomes 12.
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) f *= mass;
    btVector3 rel(0, 0, 0);
    // Bullet wants the offset from the centre of mass, not a point in the world.
    if (atPoint) rel = ToBt(*atPoint) - body->getCenterOfMassPosition();
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
        if (atPoint)
            body->applyForce(f, rel);
        else
            body->applyCentralForce(f);
    } else {
        if (atPoint)
            body->applyImpulse(f, rel);
        else
            body->applyCentralImpulse(f);
        // Keeps the velocity stored in the component in step with the impulse just applied.
        rb.StoreSimulatedVelocity(FromBt(body->getLinearVelocity()), FromBt(body->getAngularVelocity()));
    }
    body->activate(true);
}

void BulletPhysicsWorld::ApplyTorque(Rigidbody& rb, const Vector3& torque, ForceMode mode) {
    auto* entry = static_cast<ObjectEntry*>(rb.physicsProxy);
    if (!entry) return;
    EntryKeeper{*this, *state}.Prepare(*entry);
    if (entry->applied.kinematic) return;
    btRigidBody* body = entry->body();
    btVector3 t = ToBt(torque);
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
        // Scaled by the inertia about the axis, so the angular change does not depend on mass.
        btVector3 local = body->getWorldTransform().getBasis().transpose() * t;
        btVector3 inv = body->getInvInertiaDiagLocal();
        // Dividing by the inverse inertia multiplies by the inertia: 3 with an inverse of 0.5
        // gives 6. An axis with an inverse of zero cannot turn and gets none.
        for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
        t = body->getWorldTransform().getBasis() * local;
    }
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
        body->applyTorque(t);
    else {
        body->applyTorqueImpulse(t);
        rb.StoreSimulatedVelocity(FromBt(body->getLinearVelocity()), FromBt(body->getAngularVelocity()));
    }
    body->activate(true);
}

bool BulletPhysicsWorld::IsSleeping(const Rigidbody& rb) const {
    auto* entry = static_cast<ObjectEntry*>(rb.physicsProxy);
    return entry && entry->object && entry->body()->getActivationState() == ISLAND_SLEEPING;
}

void BulletPhysicsWorld::SetSleeping(Rigidbody& rb, bool sleeping) {
    auto* entry = static_cast<ObjectEntry*>(rb.physicsProxy);
    if (!entry || !entry->object || entry->applied.kinematic) return;
    btRigidBody* body = entry->body();
    if (sleeping) {
        // A body with wheels is not put to sleep on request.
        if (!entry->wheels.empty()) return;
        // Velocities are cleared first, so the body does not carry on with its old motion when it
        // wakes.
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        rb.StoreSimulatedVelocity(Vector3(), Vector3());
        body->setActivationState(ISLAND_SLEEPING);
    } else {
        body->activate(true);
    }
}
