// One physics step: bring the world in line, simulate, write the poses back, then report joints and contacts.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/physics/bullet/BulletContacts.h"
#include "platform/physics/bullet/BulletEntryKeeper.h"

using namespace bulletworld;

namespace {
// Velocities before the step, for the contacts' relative velocity; wheel torques and joint strengths for this step.
void PrepareStep(EntryKeeper& keeper, float dt) {
    keeper.SyncAll(true);
    for (auto& o : keeper.state.objects) {
        if (!o->rb || !o->object) continue;
        o->preVelocity = o->body()->getLinearVelocity();
        keeper.DriveWheels(*o, dt);
    }
    for (auto& j : keeper.state.joints)
        if (j->constraint && j->joint->breakForce > 0) j->constraint->setBreakingImpulseThreshold(j->joint->breakForce * dt);
}

// The simulated bodies, parents before children: a ragdoll's bones are bodies nested in one hierarchy, and
// writing a parent moves its children's transforms.
std::vector<ObjectEntry*> BodiesParentsFirst(BulletPhysicsWorld::State& state) {
    std::vector<std::pair<int, ObjectEntry*>> bodies;
    for (auto& o : state.objects) {
        if (!o->rb || !o->object || !o->rb->IsAlive()) continue;
        int depth = 0;
        for (Transform* t = o->rb->transform()->parent(); t; t = t->parent()) ++depth;
        bodies.push_back({depth, o.get()});
    }
    std::stable_sort(bodies.begin(), bodies.end(), [](auto& x, auto& y) { return x.first < y.first; });
    std::vector<ObjectEntry*> ordered;
    ordered.reserve(bodies.size());
    for (auto& [depth, o] : bodies) ordered.push_back(o);
    return ordered;
}

// False, after putting the body back at rest where its transform is, for a body the step threw out of range.
bool KeepFinite(ObjectEntry& o) {
    btRigidBody* body = o.body();
    Rigidbody& rb = *o.rb;
    const btTransform& t = body->getWorldTransform();
    btVector3 v = body->getLinearVelocity(), w = body->getAngularVelocity();
    bool finite = std::isfinite(t.getOrigin().x()) && std::isfinite(t.getOrigin().y()) &&
                  std::isfinite(t.getOrigin().z()) && std::isfinite(t.getRotation().w()) && std::isfinite(v.x()) &&
                  std::isfinite(v.y()) && std::isfinite(v.z()) && std::isfinite(w.length2());
    if (finite) return true;
    Log::Warning("Physics: a body left the finite range and was put back at rest", rb.gameObject());
    btTransform frame = PoseOf(*rb.transform()) * btTransform(btQuaternion::getIdentity(), o.comOffset);
    body->setWorldTransform(frame);
    body->setInterpolationWorldTransform(frame);
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    rb.StoreSimulatedVelocity(Vector3(), Vector3());
    return false;
}

// A body's simulated velocity and, while it moves, its pose and wheels, written to its components.
void WriteBack(EntryKeeper& keeper, ObjectEntry& o, float dt) {
    if (!KeepFinite(o)) return;
    btRigidBody* body = o.body();
    Rigidbody& rb = *o.rb;
    btTransform t = body->getWorldTransform();
    btVector3 v = body->getLinearVelocity(), w = body->getAngularVelocity();
    float maxW = rb.maxAngularVelocity > 0 ? rb.maxAngularVelocity : 0.0f;
    if (!o.applied.kinematic && w.length() > maxW) {
        w = w.normalized() * maxW;
        body->setAngularVelocity(w);
    }
    rb.StoreSimulatedVelocity(FromBt(v), FromBt(w));
    if (o.applied.kinematic || !body->isActive()) return;
    Quaternion rot = FromBt(t.getRotation());
    Vector3 pos = FromBt(t.getOrigin() - t.getBasis() * o.comOffset);
    rb.transform()->SetPositionAndRotation(pos, rot);
    o.version = rb.transform()->worldVersion();
    for (ColliderEntry* e : o.colliders) e->version = e->collider->transform()->worldVersion();
    keeper.ReadWheels(o, dt);
}

void WriteBackBodies(EntryKeeper& keeper, float dt) {
    for (ObjectEntry* o : BodiesParentsFirst(keeper.state)) WriteBack(keeper, *o, dt);
    // Resting bodies' wheels still report their contact and pose.
    for (auto& o : keeper.state.objects)
        if (o->rb && o->object && (o->applied.kinematic || !o->body()->isActive())) keeper.ReadWheels(*o, dt);
}

void ReleaseBrokenJoints(EntryKeeper& keeper) {
    for (auto& j : keeper.state.joints)
        if (j->constraint && !j->constraint->isEnabled()) {
            keeper.DropJoint(*j);
            j->dirty = false;
            j->joint->MarkBroken();
        }
}
}  // namespace

void BulletPhysicsWorld::PhysicsStep(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    EntryKeeper keeper{*this, *state};
    PrepareStep(keeper, dt);
    state->world.stepSimulation(dt, 0, dt);
    WriteBackBodies(keeper, dt);
    ReleaseBrokenJoints(keeper);
    ReportContacts(*state, GatherTouchingPairs(*state));
}
