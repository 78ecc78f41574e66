// Bullet objects in and out of the world, and colliders on and off the body or object that holds them.
#include "platform/physics/bullet/BulletEntryKeeper.h"

#include <algorithm>

namespace bulletworld {
void EntryKeeper::AddToWorld(ObjectEntry& o) {
    if (o.inWorld || !o.object) return;
    o.layer = OwnerObject(o)->layer;
    int group = FilterGroup(o.layer), mask = int(physics.CollisionMaskOf(o.layer));
    if (o.rb)
        state.world.addRigidBody(o.body(), group, mask);
    else
        state.world.addCollisionObject(o.object.get(), group, mask);
    o.inWorld = true;
}

void EntryKeeper::WakeAround(btCollisionObject& obj) {
    struct Wake final : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (btRigidBody* body = btRigidBody::upcast(other))
                if (!body->isStaticOrKinematicObject()) body->activate(true);
            return true;
        }
    } wake;
    btVector3 lo, hi;
    obj.getCollisionShape()->getAabb(obj.getWorldTransform(), lo, hi);
    btVector3 margin(0.05f, 0.05f, 0.05f);
    state.broadphase.aabbTest(lo - margin, hi + margin, wake);
}

void EntryKeeper::RemoveFromWorld(ObjectEntry& o) {
    if (!o.inWorld) return;
    if (!o.rb) WakeAround(*o.object);
    if (o.rb)
        state.world.removeRigidBody(o.body());
    else
        state.world.removeCollisionObject(o.object.get());
    o.inWorld = false;
}

ObjectEntry* EntryKeeper::NewObject() {
    auto o = std::make_unique<ObjectEntry>();
    o->index = state.objects.size();
    ObjectEntry* raw = o.get();
    state.objects.push_back(std::move(o));
    return raw;
}

void EntryKeeper::DeleteObject(ObjectEntry* o) {
    RemoveFromWorld(*o);
    SwapRemove(state.objects, o);
}

bool EntryKeeper::BuildShape(ColliderEntry& e, bool movingBody, BulletBoxPool* boxes) {
    Collider& c = *e.collider;
    e.scale = c.transform()->lossyScale();
    e.shapeKey = c.ShapeKey();
    e.builtForMovingBody = movingBody;
    e.stale = false;
    e.hasShape = BulletShapeBuilder::Build(c, e.scale, movingBody, e.shape, boxes);
    return e.hasShape;
}

void EntryKeeper::Attach(ColliderEntry& e) {
    Collider& c = *e.collider;
    Rigidbody* rb = c.attachedRigidbody();
    ObjectEntry* body = BodyEntry(rb);
    e.version = c.transform()->worldVersion();
    if (c.kind() == ColliderKind::Wheel) {
        e.owner = body;
        if (body) {
            auto* wheel = static_cast<WheelCollider*>(&c);
            auto it = std::lower_bound(body->wheels.begin(), body->wheels.end(), wheel,
                                       [](WheelCollider* x, WheelCollider* y) { return x->id() < y->id(); });
            body->wheels.insert(it, wheel);
            body->vehicleDirty = true;
        }
        return;
    }
    if (body && !c.isTrigger) {
        e.owner = body;
        e.stale = true;
        InsertById(body->colliders, &e);
        body->dirty = true;
        return;
    }
    ObjectEntry* o = NewObject();
    o->single = &e;
    e.owner = o;
    BuildStandalone(*o);
}

void EntryKeeper::Detach(ColliderEntry& e) {
    ObjectEntry* o = e.owner;
    e.owner = nullptr;
    if (!o) return;
    if (o->single == &e) {
        DeleteObject(o);
        return;
    }
    if (e.collider->kind() == ColliderKind::Wheel) {
        std::erase(o->wheels, static_cast<WheelCollider*>(e.collider));
        RebuildVehicle(*o);
        return;
    }
    std::erase(o->colliders, &e);
    // The compound still points at this collider's shapes: rebuild it before they go.
    RebuildBody(*o);
}
}  // namespace bulletworld
