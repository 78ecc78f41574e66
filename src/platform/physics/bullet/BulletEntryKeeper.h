// Keeps Bullet's objects in line with the components they stand for: builds, attaches, syncs and removes them.
// Made on the spot by the world's entry points; it owns nothing.
#pragma once

#include "platform/physics/bullet/BulletWorldState.h"

namespace bulletworld {
struct EntryKeeper {
    BulletPhysicsWorld& physics;
    BulletPhysicsWorld::State& state;

    // Bullet objects in and out of the world; colliders on and off their owners.
    void AddToWorld(ObjectEntry& entry);
    // Bodies asleep on a static object that changes or goes would otherwise hang in the air.
    void WakeAround(btCollisionObject& obj);
    // The same within a box of the world (a structure's boxes that changed).
    void WakeWithin(const btVector3& lo, const btVector3& hi);
    void RemoveFromWorld(ObjectEntry& entry);
    ObjectEntry* NewObject();
    void DeleteObject(ObjectEntry* entry);
    ObjectEntry* BodyEntry(Rigidbody* rb) { return rb ? static_cast<ObjectEntry*>(rb->physicsProxy) : nullptr; }
    bool BuildShape(ColliderEntry& entry, bool movingBody, BulletBoxPool* boxes = nullptr);
    void Attach(ColliderEntry& entry);
    void Detach(ColliderEntry& entry);

    // Structure colliders: standalone objects, and box compounds updated in place.
    // A structure's new mesh keeps most boxes of the old one in the same order (split plates add boxes at the
    // end, deleted ones leave gaps): the children of unchanged boxes stay as they are, untouched, and only the
    // boxes that went or came are removed or added. Rebuilding a 10,000-box compound costs milliseconds.
    // A mesh that names the parts changed since the one the compound was built from changes only those.
    bool UpdatePlatesInPlace(ObjectEntry& o);
    // The mesh of a standalone box compound that may be changed in place, or null.
    const CollisionMesh* PlatesToUpdate(ObjectEntry& o);
    // Bounds, bookkeeping and the copy of the parts; `firstDifference` SIZE_MAX: only the mesh's edited parts.
    void FinishPlateUpdate(ObjectEntry& o, const CollisionMesh& mesh, std::vector<int>& slots, size_t firstDifference);
    // A collider with no body of its own: a static object, or a trigger that rides on a body.
    void BuildStandalone(ObjectEntry& o);

    // Bodies.
    void RebuildBody(ObjectEntry& entry);
    void ApplySettings(ObjectEntry& entry, const BodySettings& st);
    // Makes a body's Bullet object match its component before it is used.
    void Prepare(ObjectEntry& entry);

    // Sync with transforms, shapes and settings.
    // `full` also compares every collider's fields and every body's settings; queries skip that (setters apply at once).
    void SyncBody(ObjectEntry& entry, bool full);
    void SyncStandalone(ObjectEntry& entry, bool full);
    void SyncAll(bool full);

    // Vehicles.
    void RebuildVehicle(ObjectEntry& entry);
    void DriveWheels(ObjectEntry& entry, float dt);
    void ReadWheels(ObjectEntry& entry, float dt);

    // Joints.
    void DropJoint(JointEntry& entry);
    // The entries of the joint's body and of its connected one (null: fixed to the world), rebuilt when due; false
    // while either is not in the world yet.
    bool FindJointBodies(JointEntry& entry, ObjectEntry*& body, ObjectEntry*& connected);
    void BuildJoint(JointEntry& entry);
};
}  // namespace bulletworld
