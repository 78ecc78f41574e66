// Brings the Bullet objects in line with transforms, shapes and settings before queries and steps.
#include "platform/physics/bullet/BulletEntryKeeper.h"


namespace bulletworld {
// Finds what changed by comparing stored versions, keys and poses, so an unmoved body costs
// little. Member colliders come first, as a rebuild must settle the compound and centre of mass
// before the body's pose is worked out.
void EntryKeeper::SyncBody(ObjectEntry& entry, bool full) {
    Rigidbody& rb = *entry.rb;
    if (!rb.IsAlive()) return;
    for (ColliderEntry* member : entry.colliders) {
        Collider& collider = *member->collider;
        // Changed fields are compared only on a full pass; between steps SyncAll marks the
        // recently added colliders itself.
        if (full && (collider.ShapeKey() != member->shapeKey || collider.isTrigger)) entry.dirty = true;
        uint64_t v = collider.transform()->worldVersion();
        if (v != member->version) {
            member->version = v;
            if (collider.attachedRigidbody() != &rb) {
                entry.dirty = true;
                continue;
            }
            if (collider.transform()->lossyScale() != member->scale) entry.dirty = true;
            // Both poses leave out scale, which is compared separately above. If body and collider
            // both move 5 m, rel stays the same and no rebuild follows.
            btTransform rel = PoseOf(*rb.transform()).inverse() * PoseOf(*collider.transform());
            if (!Near(rel, member->rel)) entry.dirty = true;
        }
    }
    // Colliders that moved to another body, or became triggers, are re-attached.
    if (entry.dirty) {
        // Collected first, because erasing from entry.colliders while looping over it would
        // invalidate the loop. They are attached again only after the body has been rebuilt
        // without them.
        std::vector<ColliderEntry*> leaving;
        for (ColliderEntry* member : entry.colliders)
            if (member->collider->attachedRigidbody() != &rb || member->collider->isTrigger) leaving.push_back(member);
        for (ColliderEntry* member : leaving) {
            std::erase(entry.colliders, member);
            member->owner = nullptr;
        }
        RebuildBody(entry);
        for (ColliderEntry* member : leaving) Attach(*member);
    }
    if (full || entry.dirty) Prepare(entry);
    // Bullet takes the filter group and mask when an object is added, so a layer change means
    // removing and adding it again.
    if (OwnerObject(entry)->layer != entry.layer) {
        RemoveFromWorld(entry);
        AddToWorld(entry);
    }
    uint64_t v = rb.transform()->worldVersion();
    if (v != entry.version) {
        entry.version = v;
        if (!FinitePose(*rb.transform())) {
            // Put the transform back where the simulation has the body.
            const btTransform& t = entry.body()->getWorldTransform();
            // Bullet's pose sits at the centre of mass. With an unrotated body at (0, 5, 0) and an
            // offset of (0, 1, 0), the transform goes back to (0, 4, 0).
            rb.transform()->SetPositionAndRotation(FromBt(t.getOrigin() - t.getBasis() * entry.comOffset),
                                                   FromBt(t.getRotation()));
            // Read again after the write-back, so that this correction is not taken for a new move
            // at the next sync.
            entry.version = rb.transform()->worldVersion();
            return;
        }
        btTransform frame = PoseOf(*rb.transform()) * btTransform(btQuaternion::getIdentity(), entry.comOffset);
        btRigidBody* body = entry.body();
        // A kinematic body keeps its last interpolation pose, from which Bullet derives its velocity.
        body->setWorldTransform(frame);
        // Bullet reads a kinematic body's pose from its motion state at each step, so setting the
        // body alone would not last.
        entry.motion->setWorldTransform(frame);
        if (!entry.applied.kinematic) {
            // Without this a moved dynamic body would be blended from its old pose; a sleeping one
            // must also wake to react to its new place.
            body->setInterpolationWorldTransform(frame);
            body->activate(true);
        }
        // Refreshes the broadphase box now, so queries made before the next step find the body
        // here.
        if (entry.inWorld) state.world.updateSingleAabb(body);
    }
    if (full)
        for (WheelCollider* w : entry.wheels)
            if (auto* member = static_cast<ColliderEntry*>(w->physicsProxy); member && member->shapeKey != w->ShapeKey())
                entry.vehicleDirty = true;
    if (entry.vehicleDirty) RebuildVehicle(entry);
}

// Handles a collider without a body entry of its own: a plain move only shifts the object, while a
// new scale or changed fields rebuild it.
void EntryKeeper::SyncStandalone(ObjectEntry& entry, bool full) {
    ColliderEntry& single = *entry.single;
    Collider& collider = *single.collider;
    if (!collider.IsAlive()) return;
    uint64_t v = collider.transform()->worldVersion();
    if (v != single.version) {
        single.version = v;
        Rigidbody* rb = collider.attachedRigidbody();
        ObjectEntry* body = BodyEntry(rb);
        if (body && !collider.isTrigger) {  // it now belongs to a body
            Detach(single);
            Attach(single);
            return;
        }
        if (collider.transform()->lossyScale() != single.scale) {
            BuildStandalone(entry);
            return;
        }
        if (entry.object && FinitePose(*collider.transform())) {
            btTransform pose = PoseOf(*collider.transform());
            // Without a compound the object's pose must carry the part's own offset: a part at (0,
            // 1, 0) on an unrotated collider at (3, 0, 0) puts the object at (3, 1, 0).
            if (!entry.compound && !single.shape.children.empty()) pose = pose * single.shape.children[0].local;
            entry.object->setWorldTransform(pose);
            if (entry.inWorld) state.world.updateSingleAabb(entry.object.get());
        }
    }
    if (single.stale || (full && collider.ShapeKey() != single.shapeKey)) {
        // Asked again here because isTrigger can be switched off without the transform moving,
        // which the version check above would not notice.
        if (!collider.isTrigger && BodyEntry(collider.attachedRigidbody())) {
            Detach(single);
            Attach(single);
            return;
        }
        BuildStandalone(entry);
        return;
    }
    if (entry.object && OwnerObject(entry)->layer != entry.layer) {
        RemoveFromWorld(entry);
        AddToWorld(entry);
    }
}

void EntryKeeper::SyncAll(bool full) {
    // A partial pass checks the fields of fresh colliders only; a full pass compares all of them,
    // so the list can be emptied.
    if (!full)
        for (auto& ref : state.fresh) {
            Collider* collider = ref.get();
            auto* entry = collider ? static_cast<ColliderEntry*>(collider->physicsProxy) : nullptr;
            if (!entry || !entry->owner || collider->ShapeKey() == entry->shapeKey) continue;
            if (entry->owner->single == entry)
                entry->stale = true;
            else if (collider->kind() != ColliderKind::Wheel)
                entry->owner->dirty = entry->stale = true;
        }
    else
        state.fresh.clear();
    // Bodies first: colliders they drop become standalone objects, which the second pass then checks.
    for (size_t i = 0; i < state.objects.size(); ++i)
        if (state.objects[i]->rb) SyncBody(*state.objects[i], full);
    for (size_t i = 0; i < state.objects.size(); ++i)
        if (!state.objects[i]->rb) SyncStandalone(*state.objects[i], full);
    // Joints come last, once the bodies they link have been brought up to date.
    for (auto& joint : state.joints)
        if (joint->dirty) BuildJoint(*joint);
}
}  // namespace bulletworld
