// Brings the Bullet objects in line with transforms, shapes and settings before queries and steps.
#include "platform/physics/bullet/BulletEntryKeeper.h"


namespace bulletworld {
void EntryKeeper::SyncBody(ObjectEntry& o, bool full) {
    Rigidbody& rb = *o.rb;
    if (!rb.IsAlive()) return;
    for (ColliderEntry* e : o.colliders) {
        Collider& c = *e->collider;
        if (full && (c.ShapeKey() != e->shapeKey || c.isTrigger)) o.dirty = true;
        uint64_t v = c.transform()->worldVersion();
        if (v != e->version) {
            e->version = v;
            if (c.attachedRigidbody() != &rb) {
                o.dirty = true;
                continue;
            }
            if (c.transform()->lossyScale() != e->scale) o.dirty = true;
            btTransform rel = PoseOf(*rb.transform()).inverse() * PoseOf(*c.transform());
            if (!Near(rel, e->rel)) o.dirty = true;
        }
    }
    // Colliders that moved to another body, or became triggers, are re-attached.
    if (o.dirty) {
        std::vector<ColliderEntry*> leaving;
        for (ColliderEntry* e : o.colliders)
            if (e->collider->attachedRigidbody() != &rb || e->collider->isTrigger) leaving.push_back(e);
        for (ColliderEntry* e : leaving) {
            std::erase(o.colliders, e);
            e->owner = nullptr;
        }
        RebuildBody(o);
        for (ColliderEntry* e : leaving) Attach(*e);
    }
    if (full || o.dirty) Prepare(o);
    if (OwnerObject(o)->layer != o.layer) {
        RemoveFromWorld(o);
        AddToWorld(o);
    }
    uint64_t v = rb.transform()->worldVersion();
    if (v != o.version) {
        o.version = v;
        if (!FinitePose(*rb.transform())) {
            // Put the transform back where the simulation has the body.
            const btTransform& t = o.body()->getWorldTransform();
            rb.transform()->SetPositionAndRotation(FromBt(t.getOrigin() - t.getBasis() * o.comOffset),
                                                   FromBt(t.getRotation()));
            o.version = rb.transform()->worldVersion();
            return;
        }
        btTransform frame = PoseOf(*rb.transform()) * btTransform(btQuaternion::getIdentity(), o.comOffset);
        btRigidBody* body = o.body();
        // A kinematic body keeps its last interpolation pose, from which Bullet derives its velocity.
        body->setWorldTransform(frame);
        o.motion->setWorldTransform(frame);
        if (!o.applied.kinematic) {
            body->setInterpolationWorldTransform(frame);
            body->activate(true);
        }
        if (o.inWorld) state.world.updateSingleAabb(body);
    }
    if (full)
        for (WheelCollider* w : o.wheels)
            if (auto* e = static_cast<ColliderEntry*>(w->physicsProxy); e && e->shapeKey != w->ShapeKey())
                o.vehicleDirty = true;
    if (o.vehicleDirty) RebuildVehicle(o);
}

void EntryKeeper::SyncStandalone(ObjectEntry& o, bool full) {
    ColliderEntry& e = *o.single;
    Collider& c = *e.collider;
    if (!c.IsAlive()) return;
    uint64_t v = c.transform()->worldVersion();
    if (v != e.version) {
        e.version = v;
        Rigidbody* rb = c.attachedRigidbody();
        ObjectEntry* body = BodyEntry(rb);
        if (body && !c.isTrigger) {  // it now belongs to a body
            Detach(e);
            Attach(e);
            return;
        }
        if (c.transform()->lossyScale() != e.scale) {
            BuildStandalone(o);
            return;
        }
        if (o.object && FinitePose(*c.transform())) {
            btTransform pose = PoseOf(*c.transform());
            if (!o.compound && !e.shape.children.empty()) pose = pose * e.shape.children[0].local;
            o.object->setWorldTransform(pose);
            if (o.inWorld) state.world.updateSingleAabb(o.object.get());
        }
    }
    if (e.stale || (full && c.ShapeKey() != e.shapeKey)) {
        if (!c.isTrigger && BodyEntry(c.attachedRigidbody())) {
            Detach(e);
            Attach(e);
            return;
        }
        BuildStandalone(o);
        return;
    }
    if (o.object && OwnerObject(o)->layer != o.layer) {
        RemoveFromWorld(o);
        AddToWorld(o);
    }
}

void EntryKeeper::SyncAll(bool full) {
    if (!full)
        for (auto& ref : state.fresh) {
            Collider* c = ref.get();
            auto* e = c ? static_cast<ColliderEntry*>(c->physicsProxy) : nullptr;
            if (!e || !e->owner || c->ShapeKey() == e->shapeKey) continue;
            if (e->owner->single == e)
                e->stale = true;
            else if (c->kind() != ColliderKind::Wheel)
                e->owner->dirty = e->stale = true;
        }
    else
        state.fresh.clear();
    // Bodies first: colliders they drop become standalone objects, which the second pass then checks.
    for (size_t i = 0; i < state.objects.size(); ++i)
        if (state.objects[i]->rb) SyncBody(*state.objects[i], full);
    for (size_t i = 0; i < state.objects.size(); ++i)
        if (!state.objects[i]->rb) SyncStandalone(*state.objects[i], full);
    for (auto& j : state.joints)
        if (j->dirty) BuildJoint(*j);
}
}  // namespace bulletworld
