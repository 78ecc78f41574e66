// The Bullet world's installer, life and entry points for colliders, bodies and joints.
#include "platform/physics/bullet/BulletEntryKeeper.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "platform/physics/NullPhysicsWorld.h"
#include "platform/scene/Engine.h"

using namespace bulletworld;

namespace {
// Registers an installer that gives the engine its physics service, then links engine components
// to Bullet through entries kept in the world's state. Each collider, body or joint points to its
// entry through physicsProxy; null means it is not in the world, so adding twice or removing twice
// does nothing. Adding a body takes over the colliders that belong to it, and removing it hands
// them on. Changes to a collider only mark it as stale, to be built later, while changes to a body
// are applied at once.
const bool reg = (Engine::RegisterServiceInstaller(300, "physics",
                                                   [](Engine& engine) {
                                                       const char* choice = std::getenv("SHATTERBOX_PHYSICS");
                                                       // Only the exact value "null" picks the empty world;
                                                       // an unset variable or any other value starts
                                                       // Bullet.
                                                       if (choice && std::string(choice) == "null") {
                                                           engine.AddService(std::make_unique<NullPhysicsWorld>());
                                                           return;
                                                       }
                                                       auto world = BulletPhysicsWorld::Create();
                                                       if (world) {
                                                           engine.AddService(std::move(world));
                                                       } else {
                                                           Log::Error("Physics could not start; the world is not simulated");
                                                           // The engine gets a physics service even when Bullet
                                                           // fails to start.
                                                           engine.AddService(std::make_unique<NullPhysicsWorld>());
                                                       }
                                                   }),
                  true);
}  // namespace

// Exceptions thrown while the world is built are turned into a null result, which the installer
// answers with the empty world.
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

// Constraints and vehicles go before the objects they refer to, and all of them leave the world
// before the state frees them. Proxies are cleared because the components may outlive this world.
BulletPhysicsWorld::~BulletPhysicsWorld() {
    auto& world = state->world;
    for (auto& entry : state->joints) {
        if (entry->constraint) world.removeConstraint(entry->constraint.get());
        entry->joint->physicsProxy = nullptr;
    }
    for (auto& entry : state->objects) {
        if (entry->vehicle) world.removeAction(entry->vehicle.get());
        if (entry->inWorld) {
            if (entry->rb)
                world.removeRigidBody(entry->body());
            else
                world.removeCollisionObject(entry->object.get());
        }
        if (entry->rb) entry->rb->physicsProxy = nullptr;
    }
    for (auto& entry : state->colliders) entry->collider->physicsProxy = nullptr;
}

void BulletPhysicsWorld::AddCollider(Collider& collider) {
    if (collider.physicsProxy) return;
    auto entry = std::make_unique<ColliderEntry>();
    entry->collider = &collider;
    // The entry's slot in the list, taken before the push.
    entry->index = state->colliders.size();
    ColliderEntry* raw = entry.get();
    state->colliders.push_back(std::move(entry));
    // Set before Attach, so the collider already leads to its entry while its Bullet side is
    // built.
    collider.physicsProxy = raw;
    state->fresh.push_back(&collider);
    EntryKeeper{*this, *state}.Attach(*raw);
}

void BulletPhysicsWorld::RemoveCollider(Collider& collider) {
    auto* entry = static_cast<ColliderEntry*>(collider.physicsProxy);
    if (!entry) return;
    // Detach comes first, because the owner may still use the shapes held by this entry.
    EntryKeeper{*this, *state}.Detach(*entry);
    collider.physicsProxy = nullptr;
    SwapRemove(state->colliders, entry);
}

void BulletPhysicsWorld::ColliderChanged(Collider& collider) {
    auto* entry = static_cast<ColliderEntry*>(collider.physicsProxy);
    if (!entry) return;
    // A standalone object needs only its own shape rebuilt; a collider inside a compound must mark
    // the body as well.
    if (entry->owner && entry->owner->single == entry) {
        // Built at the next query or step: a structure rebuild moves its root away and back around the new mesh.
        entry->stale = true;
    } else if (entry->owner) {
        if (collider.kind() == ColliderKind::Wheel) {
            entry->owner->vehicleDirty = true;
        } else {
            // Both marks are needed: one for the collider's shape, the other for the compound that
            // contains it.
            entry->stale = true;
            entry->owner->dirty = true;
        }
    }
}

void BulletPhysicsWorld::AddBody(Rigidbody& rb) {
    if (rb.physicsProxy) return;
    EntryKeeper keeper{*this, *state};
    ObjectEntry* entry = keeper.NewObject();
    entry->rb = &rb;
    // Must be set before the colliders are attached, since Attach finds their body through this
    // pointer.
    rb.physicsProxy = entry;
    // Colliders already in the world that now belong to this body move into its compound.
    for (Collider* collider : rb.gameObject()->GetComponentsInChildren<Collider>(true)) {
        auto* colliderEntry = static_cast<ColliderEntry*>(collider->physicsProxy);
        // Children that answer to another body nested below this one stay where they are.
        if (!colliderEntry || collider->attachedRigidbody() != &rb) continue;
        // Detach removes the standalone object or leaves the former body's compound, then Attach
        // finds the new body.
        keeper.Detach(*colliderEntry);
        keeper.Attach(*colliderEntry);
    }
    keeper.RebuildBody(*entry);
    // Any joint may have been waiting for this body, so all are marked to be looked at again.
    for (auto& joint : state->joints) joint->dirty = true;
}

void BulletPhysicsWorld::RemoveBody(Rigidbody& rb) {
    auto* entry = static_cast<ObjectEntry*>(rb.physicsProxy);
    if (!entry) return;
    EntryKeeper keeper{*this, *state};
    // Joints go first, while the Bullet body they hold still exists. Their entries stay dirty and
    // can be built again if a body returns.
    for (auto& joint : state->joints)
        if (joint->body == entry || joint->connected == entry) keeper.DropJoint(*joint);
    // The vehicle refers to the body as its chassis, so it goes before the body does.
    if (entry->vehicle) state->world.removeAction(entry->vehicle.get());
    entry->vehicle.reset();
    keeper.RemoveFromWorld(*entry);
    // The lists are copied because the entry that holds them is deleted before the colliders are
    // attached again.
    auto colliders = entry->colliders;
    auto wheels = entry->wheels;
    entry->colliders.clear();
    entry->wheels.clear();
    // Cleared before the colliders are attached again, so none of them can find the deleted entry
    // through this body.
    rb.physicsProxy = nullptr;
    keeper.DeleteObject(entry);
    // Its colliders fall back to a parent body or become static, unless they are going too.
    for (ColliderEntry* colliderEntry : colliders) {
        // The old owner has just been deleted; the pointer is cleared even for colliders that are
        // not attached again.
        colliderEntry->owner = nullptr;
        Collider* collider = colliderEntry->collider;
        if (collider->IsAlive() && collider->gameObject()->IsAlive()) keeper.Attach(*colliderEntry);
    }
    for (WheelCollider* w : wheels) {
        auto* colliderEntry = static_cast<ColliderEntry*>(w->physicsProxy);
        if (!colliderEntry) continue;
        colliderEntry->owner = nullptr;
        // Drops what the wheel kept from the simulation, as the vehicle that produced it is gone.
        w->ClearSimulatedState();
        if (w->IsAlive() && w->gameObject()->IsAlive()) keeper.Attach(*colliderEntry);
    }
    // Triggers riding on this body were standalone; they stay so.
}

void BulletPhysicsWorld::BodyChanged(Rigidbody& rb) {
    // Settings take effect here and not at the next step, so later calls see them.
    if (auto* entry = static_cast<ObjectEntry*>(rb.physicsProxy)) EntryKeeper{*this, *state}.Prepare(*entry);
}

void BulletPhysicsWorld::AddJoint(Joint& joint) {
    if (joint.physicsProxy) return;
    auto entry = std::make_unique<JointEntry>();
    entry->joint = &joint;
    joint.physicsProxy = entry.get();
    // Only the entry is made here; the constraint is left to BuildJoint.
    state->joints.push_back(std::move(entry));
}

void BulletPhysicsWorld::RemoveJoint(Joint& joint) {
    auto* entry = static_cast<JointEntry*>(joint.physicsProxy);
    if (!entry) return;
    // The constraint must leave the world before the entry that owns it is erased.
    EntryKeeper{*this, *state}.DropJoint(*entry);
    joint.physicsProxy = nullptr;
    std::erase_if(state->joints, [entry](const std::unique_ptr<JointEntry>& p) { return p.get() == entry; });
}

void BulletPhysicsWorld::LayerMatrixChanged() {
    EntryKeeper keeper{*this, *state};
    // Bullet reads group and mask only on adding, so each object is taken out and put back to get
    // its new mask.
    for (auto& entry : state->objects)
        if (entry->inWorld) {
            keeper.RemoveFromWorld(*entry);
            keeper.AddToWorld(*entry);
        }
}

void BulletPhysicsWorld::GravityChanged() {
    state->world.setGravity(ToBt(gravity()));
    // Bullet keeps a gravity for each body, so setting the world's alone would not reach them all.
    // Bodies with useGravity off get zero.
    for (auto& entry : state->objects)
        if (entry->rb && entry->object) {
            entry->body()->setGravity(entry->applied.useGravity ? ToBt(gravity()) : btVector3(0, 0, 0));
            // A sleeping body would not notice the new gravity until something else woke it.
            entry->body()->activate(true);
        }
}

// The full sync also compares collider fields and body settings, not just transforms.
void BulletPhysicsWorld::SyncTransforms() { EntryKeeper{*this, *state}.SyncAll(true); }
