// Bullet objects in and out of the world, and colliders on and off the body or object that holds them.
#include "platform/physics/bullet/BulletEntryKeeper.h"

#include <algorithm>

namespace bulletworld {
// Puts Bullet objects into the world and takes them out, and decides which object carries each
// collider. Attach gives a collider to its body, as a wheel or as part of the compound, or else to
// a standalone object made for it; Detach undoes that. Solid colliders and wheels only mark their
// body as due for a rebuild when attached, while detaching rebuilds at once. The inWorld flag
// makes adding and removing twice harmless, and must match what Bullet holds.
void EntryKeeper::AddToWorld(ObjectEntry& entry) {
    if (entry.inWorld || !entry.object) return;
    entry.layer = OwnerObject(entry)->layer;
    // Bullet takes the group and mask when the object is added, so a later change of layer needs a
    // removal and a new add.
    int group = FilterGroup(entry.layer), mask = int(physics.CollisionMaskOf(entry.layer));
    if (entry.rb)
        state.world.addRigidBody(entry.body(), group, mask);
    else
        state.world.addCollisionObject(entry.object.get(), group, mask);
    entry.inWorld = true;
}

void EntryKeeper::WakeAround(btCollisionObject& obj) {
    btVector3 lo, hi;
    obj.getCollisionShape()->getAabb(obj.getWorldTransform(), lo, hi);
    WakeWithin(lo, hi);
}

void EntryKeeper::WakeWithin(const btVector3& lo, const btVector3& hi) {
    struct Wake final : btBroadphaseAabbCallback {
        // Returning true keeps the search going through the rest of the box.
        bool process(const btBroadphaseProxy* proxy) override {
            auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
            // The upcast gives null for plain collision objects, which have no sleep to be woken
            // from.
            if (btRigidBody* body = btRigidBody::upcast(other))
                if (!body->isStaticOrKinematicObject()) body->activate(true);
            return true;
        }
    } wake;
    // The margin catches bodies that rest against the box without overlapping it: 0 to 1 is
    // searched as -0.05 to 1.05.
    btVector3 margin(0.05f, 0.05f, 0.05f);
    state.broadphase.aabbTest(lo - margin, hi + margin, wake);
}

void EntryKeeper::RemoveFromWorld(ObjectEntry& entry) {
    if (!entry.inWorld) return;
    // Waking comes first, while the object still has its place in the world.
    if (!entry.rb) WakeAround(*entry.object);
    if (entry.rb)
        state.world.removeRigidBody(entry.body());
    else
        state.world.removeCollisionObject(entry.object.get());
    entry.inWorld = false;
}

ObjectEntry* EntryKeeper::NewObject() {
    auto entry = std::make_unique<ObjectEntry>();
    // The index is the entry's slot in the list, taken before the push.
    entry->index = state.objects.size();
    ObjectEntry* raw = entry.get();
    state.objects.push_back(std::move(entry));
    return raw;
}

void EntryKeeper::DeleteObject(ObjectEntry* entry) {
    RemoveFromWorld(*entry);
    SwapRemove(state.objects, entry);
}

// Records the scale, key and kind of body the shape was built for. The stale mark is cleared even
// when the build fails, so the caller must look at the result.
bool EntryKeeper::BuildShape(ColliderEntry& entry, bool movingBody, BulletBoxPool* boxes) {
    Collider& collider = *entry.collider;
    entry.scale = collider.transform()->lossyScale();
    entry.shapeKey = collider.ShapeKey();
    entry.builtForMovingBody = movingBody;
    entry.stale = false;
    entry.hasShape = BulletShapeBuilder::Build(collider, entry.scale, movingBody, entry.shape, boxes);
    return entry.hasShape;
}

void EntryKeeper::Attach(ColliderEntry& entry) {
    Collider& collider = *entry.collider;
    Rigidbody* rb = collider.attachedRigidbody();
    ObjectEntry* body = BodyEntry(rb);
    entry.version = collider.transform()->worldVersion();
    if (collider.kind() == ColliderKind::Wheel) {
        entry.owner = body;
        if (body) {
            auto* wheel = static_cast<WheelCollider*>(&collider);
            // Wheels stay sorted by id whatever order they arrive in: 5 joining 3 and 8 goes
            // between them.
            auto it = std::lower_bound(body->wheels.begin(), body->wheels.end(), wheel,
                                       [](WheelCollider* x, WheelCollider* y) { return x->id() < y->id(); });
            body->wheels.insert(it, wheel);
            body->vehicleDirty = true;
        }
        // A wheel without a body is left with no owner and no Bullet object.
        return;
    }
    // A trigger does not join the compound, even when it has a body; it gets a standalone object
    // below.
    if (body && !collider.isTrigger) {
        entry.owner = body;
        entry.stale = true;
        InsertById(body->colliders, &entry);
        body->dirty = true;
        return;
    }
    ObjectEntry* standalone = NewObject();
    standalone->single = &entry;
    entry.owner = standalone;
    BuildStandalone(*standalone);
}

void EntryKeeper::Detach(ColliderEntry& entry) {
    ObjectEntry* owner = entry.owner;
    entry.owner = nullptr;
    if (!owner) return;
    // A standalone object exists for this one collider, so it goes with it.
    if (owner->single == &entry) {
        DeleteObject(owner);
        return;
    }
    if (entry.collider->kind() == ColliderKind::Wheel) {
        std::erase(owner->wheels, static_cast<WheelCollider*>(entry.collider));
        RebuildVehicle(*owner);
        return;
    }
    std::erase(owner->colliders, &entry);
    // The compound still points at this collider's shapes: rebuild it before they go.
    RebuildBody(*owner);
}
}  // namespace bulletworld
