// The Bullet backend's records of colliders, bodies and joints, and the world state they live in. Only the
// backend's own files include this.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/CollisionListener.h"
#include "platform/physics/Joint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/physics/bullet/BulletBoxPool.h"
#include "platform/physics/bullet/BulletMath.h"
#include "platform/physics/bullet/BulletPhysicsWorld.h"
#include "platform/physics/bullet/BulletShapeBuilder.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"

// Common base of the backend records hung on components.
struct PhysicsProxy {
    virtual ~PhysicsProxy() = default;
};

namespace bulletworld {
constexpr float kContactOffset = 0.01f;  // metres: points closer than this count as touching

struct ObjectEntry;

struct ColliderEntry final : PhysicsProxy {
    Collider* collider = nullptr;
    ObjectEntry* owner = nullptr;  // the body or standalone object holding its shapes; null for a wheel without body
    BuiltColliderShape shape;
    BulletBoxPool boxes;  // a standalone structure's box shapes, which its compound's children share
    bool hasShape = false;
    bool stale = true;  // shape must be rebuilt
    uint64_t shapeKey = 0;
    uint64_t version = 0;
    Vector3 scale{1, 1, 1};
    bool builtForMovingBody = false;
    btTransform rel = btTransform::getIdentity();  // collider frame in the body's (unscaled) frame
    size_t index = 0;                               // in BulletPhysicsWorld::State::colliders
};

struct ChildRef {
    ColliderEntry* entry;
    int part;
};

struct BodySettings {
    float mass, drag, angularDrag, maxAngular;
    bool useGravity, kinematic;
    uint32_t constraints;
    bool customCom;
    Vector3 com;
    bool operator==(const BodySettings&) const = default;
};

inline BodySettings SettingsOf(const Rigidbody& rb) {
    return {rb.mass, rb.drag, rb.angularDrag, rb.maxAngularVelocity, rb.useGravity, rb.isKinematic, rb.constraints,
            rb.hasCustomCenterOfMass(), rb.hasCustomCenterOfMass() ? rb.centerOfMass() : Vector3()};
}

struct VehicleRaycaster final : btVehicleRaycaster {
    btCollisionWorld* world = nullptr;
    const btCollisionObject* chassis = nullptr;
    uint32_t mask = 0xFFFFFFFFu;
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;
};

struct ObjectEntry final : PhysicsProxy {
    Rigidbody* rb = nullptr;          // null: a standalone collider (static, or a trigger riding on a body)
    ColliderEntry* single = nullptr;  // standalone: its collider
    std::vector<ColliderEntry*> colliders;  // body: its shaped colliders, by id
    std::vector<WheelCollider*> wheels;     // body: by id
    std::unique_ptr<btCollisionObject> object;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btDefaultMotionState> motion;
    std::vector<ChildRef> children;  // compound child index -> collider and part
    // Standalone box compounds: the parts they were built from and each part's compound child (-1: none, the
    // part was not finite). The collider's mesh is refilled in place by a rebuild, so an update compares the
    // new parts against this copy.
    std::vector<BoxPart> parts;
    std::vector<int> partSlots;
    uint64_t partsSerial = 0;  // the serial of the mesh `parts` came from (0: none known)
    bool inWorld = false;
    bool dirty = true;         // body: compound and mass must be rebuilt
    bool vehicleDirty = false;
    uint64_t version = 0;
    int layer = 0;
    BodySettings applied{};
    btVector3 comOffset{0, 0, 0};  // centre of mass in the body's unscaled frame
    btVector3 preVelocity{0, 0, 0};
    std::unique_ptr<VehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    std::vector<float> wheelSpin;  // degrees
    size_t index = 0;              // in BulletPhysicsWorld::State::objects

    btRigidBody* body() const { return rb ? static_cast<btRigidBody*>(object.get()) : nullptr; }
    bool Moving() const { return rb && !applied.kinematic; }
};

struct JointEntry final : PhysicsProxy {
    Joint* joint = nullptr;
    std::unique_ptr<btTypedConstraint> constraint;
    ObjectEntry* body = nullptr;       // the joint's own body
    ObjectEntry* connected = nullptr;  // its connected body; null: fixed to the world
    bool dirty = true;
};

struct PairKey {
    uint64_t a, b;
    bool operator<(const PairKey& other) const { return a != other.a ? a < other.a : b < other.b; }
};

struct PairData {
    Ref<Collider> a, b;  // a has the lower id
    bool trigger = false;
    std::vector<ContactPoint> points;  // as seen from a
    Vector3 impulseOnA;
    Vector3 relativeVelocityForA;
};

// The layer a body or standalone object is filtered with in the broadphase.
inline int FilterGroup(int layer) { return int(1u << (layer & 31)); }

inline SceneObject* OwnerObject(ObjectEntry& entry) {
    return entry.rb ? entry.rb->gameObject() : entry.single->collider->gameObject();
}

// False, with a warning, for a pose Bullet must not see.
inline bool FinitePose(const Transform& t) {
    if (IsFinite(t.position()) && IsFinite(t.rotation())) return true;
    Log::Warning("Physics: a non-finite position or rotation was refused", t.gameObject());
    return false;
}

// A transform's world pose; the origin stands in for a non-finite one.
inline btTransform PoseOf(const Transform& t) {
    Vector3 p = t.position();
    Quaternion q = t.rotation();
    if (!IsFinite(p) || !IsFinite(q)) return btTransform::getIdentity();
    return MakeBtTransform(p, q);
}

// Children enter a compound's tree in a scattered order: inserting a grid of plates in row order makes Bullet's
// incremental tree degenerate (50,000 plates took 190 ms); scattered insertion keeps it balanced.
std::vector<size_t> ScatterOrder(size_t n);

inline bool Near(const btTransform& x, const btTransform& y) {
    return (x.getOrigin() - y.getOrigin()).length2() < 1e-10 &&
           std::fabs(std::fabs(x.getRotation().dot(y.getRotation())) - 1) < 1e-7;
}

template <class T>
void SwapRemove(std::vector<std::unique_ptr<T>>& list, T* item) {
    size_t i = item->index;
    if (i >= list.size() || list[i].get() != item) return;
    if (i != list.size() - 1) {
        std::swap(list[i], list.back());
        list[i]->index = i;
    }
    list.pop_back();
}

inline void InsertById(std::vector<ColliderEntry*>& list, ColliderEntry* entry) {
    auto it = std::lower_bound(list.begin(), list.end(), entry,
                               [](ColliderEntry* x, ColliderEntry* y) { return x->collider->id() < y->collider->id(); });
    list.insert(it, entry);
}
}  // namespace bulletworld

struct BulletPhysicsWorld::State {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btEmptyShape empty;

    std::vector<std::unique_ptr<bulletworld::ColliderEntry>> colliders;
    std::vector<std::unique_ptr<bulletworld::ObjectEntry>> objects;
    std::vector<std::unique_ptr<bulletworld::JointEntry>> joints;
    std::map<bulletworld::PairKey, bulletworld::PairData> previousPairs;
    // Colliders added since the last step: code usually sets their fields right after adding them, so queries
    // compare these colliders' fields too until the step compares everything.
    std::vector<Ref<Collider>> fresh;
};
