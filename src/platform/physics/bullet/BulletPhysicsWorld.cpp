// The Bullet world's installer, life and entry points for colliders, bodies and joints.
#include "platform/physics/bullet/BulletEntryKeeper.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "platform/physics/NullPhysicsWorld.h"
#include "platform/scene/Engine.h"

using namespace bulletworld;

namespace {
const bool reg = (Engine::RegisterServiceInstaller(300, "physics",
                                                   [](Engine& e) {
                                                       const char* choice = std::getenv("SHATTERBOX_PHYSICS");
                                                       if (choice && std::string(choice) == "null") {
                                                           e.AddService(std::make_unique<NullPhysicsWorld>());
                                                           return;
                                                       }
                                                       auto world = BulletPhysicsWorld::Create();
                                                       if (world) {
                                                           e.AddService(std::move(world));
                                                       } else {
                                                           Log::Error("Physics could not start; the world is not simulated");
                                                           e.AddService(std::make_unique<NullPhysicsWorld>());
                                                       }
                                                   }),
                  true);
}  // namespace

std::unique_ptr<BulletPhysicsWorld> BulletPhysicsWorld::Create() {
    try {
        return std::unique_ptr<BulletPhysicsWorld>(new BulletPhysicsWorld());
    } catch (const std::exception& e) {
        Log::Error(std::string("Bullet world: ") + e.what());
    } catch (...) {
    }
    return nullptr;
}

BulletPhysicsWorld::BulletPhysicsWorld() : state(std::make_unique<State>()) {
    state->world.setGravity(ToBt(gravity()));
    state->world.getSolverInfo().m_numIterations = 10;
    // Statics are updated when they move; refreshing every box each step would cost more than the step.
    state->world.setForceUpdateAllAabbs(false);
}

BulletPhysicsWorld::~BulletPhysicsWorld() {
    auto& w = state->world;
    for (auto& j : state->joints) {
        if (j->constraint) w.removeConstraint(j->constraint.get());
        j->joint->physicsProxy = nullptr;
    }
    for (auto& o : state->objects) {
        if (o->vehicle) w.removeAction(o->vehicle.get());
        if (o->inWorld) {
            if (o->rb)
                w.removeRigidBody(o->body());
            else
                w.removeCollisionObject(o->object.get());
        }
        if (o->rb) o->rb->physicsProxy = nullptr;
    }
    for (auto& c : state->colliders) c->collider->physicsProxy = nullptr;
}

void BulletPhysicsWorld::AddCollider(Collider& c) {
    if (c.physicsProxy) return;
    auto e = std::make_unique<ColliderEntry>();
    e->collider = &c;
    e->index = state->colliders.size();
    ColliderEntry* raw = e.get();
    state->colliders.push_back(std::move(e));
    c.physicsProxy = raw;
    state->fresh.push_back(&c);
    EntryKeeper{*this, *state}.Attach(*raw);
}

void BulletPhysicsWorld::RemoveCollider(Collider& c) {
    auto* e = static_cast<ColliderEntry*>(c.physicsProxy);
    if (!e) return;
    EntryKeeper{*this, *state}.Detach(*e);
    c.physicsProxy = nullptr;
    SwapRemove(state->colliders, e);
}

void BulletPhysicsWorld::ColliderChanged(Collider& c) {
    auto* e = static_cast<ColliderEntry*>(c.physicsProxy);
    if (!e) return;
    if (e->owner && e->owner->single == e) {
        // Built at the next query or step: a structure rebuild moves its root away and back around the new mesh.
        e->stale = true;
    } else if (e->owner) {
        if (c.kind() == ColliderKind::Wheel) {
            e->owner->vehicleDirty = true;
        } else {
            e->stale = true;
            e->owner->dirty = true;
        }
    }
}

void BulletPhysicsWorld::AddBody(Rigidbody& rb) {
    if (rb.physicsProxy) return;
    EntryKeeper keeper{*this, *state};
    ObjectEntry* o = keeper.NewObject();
    o->rb = &rb;
    rb.physicsProxy = o;
    // Colliders already in the world that now belong to this body move into its compound.
    for (Collider* c : rb.gameObject()->GetComponentsInChildren<Collider>(true)) {
        auto* e = static_cast<ColliderEntry*>(c->physicsProxy);
        if (!e || c->attachedRigidbody() != &rb) continue;
        keeper.Detach(*e);
        keeper.Attach(*e);
    }
    keeper.RebuildBody(*o);
    for (auto& j : state->joints) j->dirty = true;
}

void BulletPhysicsWorld::RemoveBody(Rigidbody& rb) {
    auto* o = static_cast<ObjectEntry*>(rb.physicsProxy);
    if (!o) return;
    EntryKeeper keeper{*this, *state};
    for (auto& j : state->joints)
        if (j->body == o || j->connected == o) keeper.DropJoint(*j);
    if (o->vehicle) state->world.removeAction(o->vehicle.get());
    o->vehicle.reset();
    keeper.RemoveFromWorld(*o);
    auto colliders = o->colliders;
    auto wheels = o->wheels;
    o->colliders.clear();
    o->wheels.clear();
    rb.physicsProxy = nullptr;
    keeper.DeleteObject(o);
    // Its colliders fall back to a parent body or become static, unless they are going too.
    for (ColliderEntry* e : colliders) {
        e->owner = nullptr;
        if (e->collider->IsAlive() && e->collider->gameObject()->IsAlive()) keeper.Attach(*e);
    }
    for (WheelCollider* w : wheels) {
        auto* e = static_cast<ColliderEntry*>(w->physicsProxy);
        if (!e) continue;
        e->owner = nullptr;
        w->ClearSimulatedState();
        if (w->IsAlive() && w->gameObject()->IsAlive()) keeper.Attach(*e);
    }
    // Triggers riding on this body were standalone; they stay so.
}

void BulletPhysicsWorld::BodyChanged(Rigidbody& rb) {
    if (auto* o = static_cast<ObjectEntry*>(rb.physicsProxy)) EntryKeeper{*this, *state}.Prepare(*o);
}

void BulletPhysicsWorld::AddJoint(Joint& j) {
    if (j.physicsProxy) return;
    auto e = std::make_unique<JointEntry>();
    e->joint = &j;
    j.physicsProxy = e.get();
    state->joints.push_back(std::move(e));
}

void BulletPhysicsWorld::RemoveJoint(Joint& j) {
    auto* e = static_cast<JointEntry*>(j.physicsProxy);
    if (!e) return;
    EntryKeeper{*this, *state}.DropJoint(*e);
    j.physicsProxy = nullptr;
    std::erase_if(state->joints, [e](const std::unique_ptr<JointEntry>& p) { return p.get() == e; });
}

void BulletPhysicsWorld::LayerMatrixChanged() {
    EntryKeeper keeper{*this, *state};
    for (auto& o : state->objects)
        if (o->inWorld) {
            keeper.RemoveFromWorld(*o);
            keeper.AddToWorld(*o);
        }
}

void BulletPhysicsWorld::GravityChanged() {
    state->world.setGravity(ToBt(gravity()));
    for (auto& o : state->objects)
        if (o->rb && o->object) {
            o->body()->setGravity(o->applied.useGravity ? ToBt(gravity()) : btVector3(0, 0, 0));
            o->body()->activate(true);
        }
}

void BulletPhysicsWorld::SyncTransforms() { EntryKeeper{*this, *state}.SyncAll(true); }
