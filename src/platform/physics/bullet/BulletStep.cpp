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
    for (auto& entry : keeper.state.objects) {
        if (!entry->rb || !entry->object) continue;
        entry->preVelocity = entry->body()->getLinearVelocity();
        keeper.DriveWheels(*entry, dt);
    }
    for (auto& jointEntry : keeper.state.joints)
        if (jointEntry->constraint && jointEntry->joint->breakForce > 0)
            jointEntry->constraint->setBreakingImpulseThreshold(jointEntry->joint->breakForce * dt);
}

// The simulated bodies, parents before children: a ragdoll's bones are bodies nested in one hierarchy, and
// writing a parent moves its children's transforms.
std::vector<ObjectEntry*> BodiesParentsFirst(BulletPhysicsWorld::State& state) {
    std::vector<std::pair<int, ObjectEntry*>> bodies;
    for (auto& entry : state.objects) {
        if (!entry->rb || !entry->object || !entry->rb->IsAlive()) continue;
        int depth = 0;
        for (Transform* t = entry->rb->transform()->parent(); t; t = t->parent()) ++depth;
        bodies.push_back({depth, entry.get()});
    }
    std::stable_sort(bodies.begin(), bodies.end(), [](auto& x, auto& y) { return x.first < y.first; });
    std::vector<ObjectEntry*> ordered;
    ordered.reserve(bodies.size());
    for (auto& [depth, entry] : bodies) ordered.push_back(entry);
    return ordered;
}

// False, after putting the body back at rest where its transform is, for a body the step threw out of range.
bool KeepFinite(ObjectEntry& entry) {
    btRigidBody* body = entry.body();
    Rigidbody& rb = *entry.rb;
    const btTransform& t = body->getWorldTransform();
    btVector3 v = body->getLinearVelocity(), w = body->getAngularVelocity();
    bool finite = std::isfinite(t.getOrigin().x()) && std::isfinite(t.getOrigin().y()) &&
                  std::isfinite(t.getOrigin().z()) && std::isfinite(t.getRotation().w()) && std::isfinite(v.x()) &&
                  std::isfinite(v.y()) && std::isfinite(v.z()) && std::isfinite(w.length2());
    if (finite) return true;
    Log::Warning("Physics: a body left the finite range and was put back at rest", rb.gameObject());
    btTransform frame = PoseOf(*rb.transform()) * btTransform(btQuaternion::getIdentity(), entry.comOffset);
    body->setWorldTransform(frame);
    body->setInterpolationWorldTransform(frame);
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    rb.StoreSimulatedVelocity(Vector3(), Vector3());
    return false;
}

// A body's simulated velocity and, while it moves, its pose and wheels, written to its components.
void WriteBack(EntryKeeper& keeper, ObjectEntry& entry, float dt) {
    if (!KeepFinite(entry)) return;
    btRigidBody* body = entry.body();
    Rigidbody& rb = *entry.rb;
    btTransform t = body->getWorldTransform();
    btVector3 v = body->getLinearVelocity(), w = body->getAngularVelocity();
    float maxW = rb.maxAngularVelocity > 0 ? rb.maxAngularVelocity : 0.0f;
    if (!entry.applied.kinematic && w.length() > maxW) {
        w = w.normalized() * maxW;
        body->setAngularVelocity(w);
    }
    rb.StoreSimulatedVelocity(FromBt(v), FromBt(w));
    if (entry.applied.kinematic || !body->isActive()) return;
    Quaternion rot = FromBt(t.getRotation());
    Vector3 pos = FromBt(t.getOrigin() - t.getBasis() * entry.comOffset);
    rb.transform()->SetPositionAndRotation(pos, rot);
    entry.version = rb.transform()->worldVersion();
    for (ColliderEntry* member : entry.colliders) member->version = member->collider->transform()->worldVersion();
    keeper.ReadWheels(entry, dt);
}

void WriteBackBodies(EntryKeeper& keeper, float dt) {
    for (ObjectEntry* entry : BodiesParentsFirst(keeper.state)) WriteBack(keeper, *entry, dt);
    // Resting bodies' wheels still report their contact and pose.
    for (auto& entry : keeper.state.objects)
        if (entry->rb && entry->object && (entry->applied.kinematic || !entry->body()->isActive()))
            keeper.ReadWheels(*entry, dt);
}

void ReleaseBrokenJoints(EntryKeeper& keeper) {
    for (auto& entry : keeper.state.joints)
        if (entry->constraint && !entry->constraint->isEnabled()) {
            keeper.DropJoint(*entry);
            entry->dirty = false;
            entry->joint->MarkBroken();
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
