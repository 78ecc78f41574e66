// Sections: entries and state · installer · colliders · bodies · sync · step and write-back · contacts ·
// vehicles · joints · forces · queries.
#include "platform/physics/bullet/BulletPhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <numeric>
#include <string>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "platform/core/Log.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/Collider.h"
#include "platform/physics/CollisionListener.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Joint.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/NullPhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/physics/bullet/BulletBoxPool.h"
#include "platform/physics/bullet/BulletMath.h"
#include "platform/physics/bullet/BulletShapeBuilder.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"

// Common base of the backend records hung on components.
struct PhysicsProxy {
    virtual ~PhysicsProxy() = default;
};

namespace {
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
    size_t index = 0;                               // in State::colliders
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

BodySettings SettingsOf(const Rigidbody& rb) {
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
    size_t index = 0;              // in State::objects

    btRigidBody* body() const { return rb ? static_cast<btRigidBody*>(object.get()) : nullptr; }
    bool Moving() const { return rb && !applied.kinematic; }
};

struct JointEntry final : PhysicsProxy {
    Joint* joint = nullptr;
    std::unique_ptr<btTypedConstraint> constraint;
    ObjectEntry* a = nullptr;
    ObjectEntry* b = nullptr;
    bool dirty = true;
};

struct PairKey {
    uint64_t a, b;
    bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
};

struct PairData {
    Ref<Collider> a, b;  // a has the lower id
    bool trigger = false;
    std::vector<ContactPoint> points;  // as seen from a
    Vector3 impulseOnA;
    Vector3 relativeVelocityForA;
};

// The layer a body or standalone object is filtered with in the broadphase.
int FilterGroup(int layer) { return int(1u << (layer & 31)); }

SceneObject* OwnerObject(ObjectEntry& o) { return o.rb ? o.rb->gameObject() : o.single->collider->gameObject(); }

// False, with a warning, for a pose Bullet must not see.
bool FinitePose(const Transform& t) {
    if (IsFinite(t.position()) && IsFinite(t.rotation())) return true;
    Log::Warning("Physics: a non-finite position or rotation was refused", t.gameObject());
    return false;
}

// A transform's world pose; the origin stands in for a non-finite one.
btTransform PoseOf(const Transform& t) {
    Vector3 p = t.position();
    Quaternion q = t.rotation();
    if (!IsFinite(p) || !IsFinite(q)) return btTransform::getIdentity();
    return MakeBtTransform(p, q);
}

// Children enter a compound's tree in a scattered order: inserting a grid of plates in row order makes Bullet's
// incremental tree degenerate (50,000 plates took 190 ms); scattered insertion keeps it balanced.
std::vector<size_t> ScatterOrder(size_t n) {
    std::vector<size_t> order(n);
    size_t stride = 1;
    for (size_t p : {7919u, 104729u, 1299709u, 15485863u})
        if (n % p != 0) {
            stride = p % (n ? n : 1);
            if (stride == 0) stride = 1;
            break;
        }
    if (std::gcd(stride, n ? n : 1) != 1) stride = 1;
    for (size_t i = 0, k = 0; i < n; ++i, k = (k + stride) % n) order[i] = k;
    return order;
}

// A standalone structure's compound. Its bounds come from its tree's root, which already holds the union of the
// children's boxes: recalculateLocalAabb would visit every child of a 10,000-box structure after each hit.
class PlateCompound final : public btCompoundShape {
public:
    // Children are added before the tree is made (BuildTree).
    explicit PlateCompound(int capacity) : btCompoundShape(false, capacity) {}
    // The children stay in the order of their parts, which keeps an update's walk over them sequential, while
    // their leaves enter the tree scattered.
    void BuildTree() {
        if (m_dynamicAabbTree) return;
        m_dynamicAabbTree = new (btAlignedAlloc(sizeof(btDbvt), 16)) btDbvt();
        for (size_t i : ScatterOrder(size_t(m_children.size()))) {
            btCompoundShapeChild& child = m_children[int(i)];
            btVector3 lo, hi;
            child.m_childShape->getAabb(child.m_transform, lo, hi);
            child.m_node = m_dynamicAabbTree->insert(btDbvtVolume::FromMM(lo, hi), reinterpret_cast<void*>(i));
        }
    }
    void BoundsFromTree() {
        const btDbvt* tree = getDynamicAabbTree();
        if (!tree || !tree->m_root) {
            recalculateLocalAabb();
            return;
        }
        m_localAabbMin = tree->m_root->volume.Mins();
        m_localAabbMax = tree->m_root->volume.Maxs();
    }
    // Gives child `index` another box and pose, keeping its tree leaf: cheaper than a removal and an addition.
    void ReplaceChild(int index, const btTransform& local, btBoxShape* box) {
        btCompoundShapeChild& child = getChildList()[index];
        child.m_childShape = box;
        child.m_childMargin = box->getMargin();
        updateChildTransform(index, local, false);
        ++m_updateRevision;  // contact algorithms cached per child must see the new box
    }
};

bool Near(const btTransform& x, const btTransform& y) {
    return (x.getOrigin() - y.getOrigin()).length2() < 1e-10 &&
           std::fabs(std::fabs(x.getRotation().dot(y.getRotation())) - 1) < 1e-7;
}
}  // namespace

struct BulletPhysicsWorld::State {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btEmptyShape empty;

    std::vector<std::unique_ptr<ColliderEntry>> colliders;
    std::vector<std::unique_ptr<ObjectEntry>> objects;
    std::vector<std::unique_ptr<JointEntry>> joints;
    std::map<PairKey, PairData> previousPairs;
    // Colliders added since the last step: code usually sets their fields right after adding them, so queries
    // compare these colliders' fields too until the step compares everything.
    std::vector<Ref<Collider>> fresh;
};

// ---- installer ----------------------------------------------------------------------------------------------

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

// ---- colliders ----------------------------------------------------------------------------------------------

namespace {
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

void InsertById(std::vector<ColliderEntry*>& list, ColliderEntry* e) {
    auto it = std::lower_bound(list.begin(), list.end(), e,
                               [](ColliderEntry* x, ColliderEntry* y) { return x->collider->id() < y->collider->id(); });
    list.insert(it, e);
}
}  // namespace

namespace bulletworld {
// Helpers with access to the state, kept out of the public class.
struct Ops {
    BulletPhysicsWorld& self;
    BulletPhysicsWorld::State& s;

    void AddToWorld(ObjectEntry& o) {
        if (o.inWorld || !o.object) return;
        o.layer = OwnerObject(o)->layer;
        int group = FilterGroup(o.layer), mask = int(self.CollisionMaskOf(o.layer));
        if (o.rb)
            s.world.addRigidBody(o.body(), group, mask);
        else
            s.world.addCollisionObject(o.object.get(), group, mask);
        o.inWorld = true;
    }

    // Bodies asleep on a static object that changes or goes would otherwise hang in the air.
    void WakeAround(btCollisionObject& obj) {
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
        s.broadphase.aabbTest(lo - margin, hi + margin, wake);
    }

    void RemoveFromWorld(ObjectEntry& o) {
        if (!o.inWorld) return;
        if (!o.rb) WakeAround(*o.object);
        if (o.rb)
            s.world.removeRigidBody(o.body());
        else
            s.world.removeCollisionObject(o.object.get());
        o.inWorld = false;
    }

    ObjectEntry* NewObject() {
        auto o = std::make_unique<ObjectEntry>();
        o->index = s.objects.size();
        ObjectEntry* raw = o.get();
        s.objects.push_back(std::move(o));
        return raw;
    }

    void DeleteObject(ObjectEntry* o) {
        RemoveFromWorld(*o);
        SwapRemove(s.objects, o);
    }

    ObjectEntry* BodyEntry(Rigidbody* rb) { return rb ? static_cast<ObjectEntry*>(rb->physicsProxy) : nullptr; }

    bool BuildShape(ColliderEntry& e, bool movingBody, BulletBoxPool* boxes = nullptr) {
        Collider& c = *e.collider;
        e.scale = c.transform()->lossyScale();
        e.shapeKey = c.ShapeKey();
        e.builtForMovingBody = movingBody;
        e.stale = false;
        e.hasShape = BulletShapeBuilder::Build(c, e.scale, movingBody, e.shape, boxes);
        return e.hasShape;
    }

    // Bit for bit, in a few wide loads: a part whose only change is a 0 turned -0 is replaced, which is still
    // right. (Quaternion's == would allow a small angle.)
    static_assert(sizeof(BoxPart) == 10 * sizeof(float), "box parts are compared as raw bytes");
    static bool SamePart(const BoxPart& a, const BoxPart& b) { return std::memcmp(&a, &b, sizeof(BoxPart)) == 0; }

    static uint64_t PartHash(const BoxPart& p) {
        uint32_t words[10];
        std::memcpy(words, &p, sizeof words);
        uint64_t h = 1469598103934665603ull;
        for (uint32_t w : words) h = (h ^ w) * 1099511628211ull;
        return h;
    }

    // For each new part, the old part it matches (or -1): the first equal old part after the previous match.
    // A rebuild keeps the surviving parts in order, so this is mostly one walk down both lists; a part found
    // nowhere ahead (added, or edited) switches the rest of the search to a hash index of the old parts left.
    // Calls matched(j, k) for new part j equal to old part k, missed(j) for the others, in order of j.
    // Returns how many matched.
    template <class Matched, class Missed>
    static size_t MatchParts(const std::vector<BoxPart>& was, const std::vector<BoxPart>& now, size_t& firstDifference,
                             Matched&& matched, Missed&& missed) {
        thread_local std::vector<std::pair<uint64_t, uint32_t>> ahead;  // hash and index of old parts, sorted
        bool indexed = false;
        size_t oi = 0, count = 0;
        firstDifference = now.size();
        for (size_t j = 0; j < now.size(); ++j) {
            const BoxPart& p = now[j];
            if (oi < was.size() && SamePart(p, was[oi])) {
                matched(j, oi++);
                ++count;
                continue;
            }
            if (firstDifference == now.size()) firstDifference = j;
            size_t k = was.size();
            if (!indexed) {
                // Steps taken here move the walk on, so they add up to one pass over the old parts at most.
                size_t q = oi;
                while (q < was.size() && !SamePart(p, was[q])) ++q;
                k = q;
                if (q == was.size()) {
                    ahead.clear();
                    for (size_t i = oi; i < was.size(); ++i) ahead.push_back({PartHash(was[i]), uint32_t(i)});
                    std::sort(ahead.begin(), ahead.end());
                    indexed = true;
                }
            } else {
                const uint64_t h = PartHash(p);
                for (auto it = std::lower_bound(ahead.begin(), ahead.end(), std::make_pair(h, uint32_t(oi)));
                     it != ahead.end() && it->first == h; ++it)
                    if (SamePart(p, was[it->second])) {
                        k = it->second;
                        break;
                    }
            }
            if (k < was.size()) {
                matched(j, k);
                oi = k + 1;
                ++count;
            } else {
                missed(j);
            }
        }
        return count;
    }

    // A structure's new mesh keeps most boxes of the old one in the same order (split plates add boxes at the
    // end, deleted ones leave gaps): the children of unchanged boxes stay as they are, untouched, and only the
    // boxes that went or came are removed or added. Rebuilding a 10,000-box compound costs milliseconds.
    bool UpdatePlatesInPlace(ObjectEntry& o) {
        ColliderEntry& e = *o.single;
        if (!o.object || !o.compound || o.children.empty() || o.children.front().part < 0) return false;
        if (e.collider->kind() != ColliderKind::Mesh || e.collider->isTrigger) return false;
        const auto& mesh = static_cast<const MeshCollider*>(e.collider)->sharedMesh();
        if (!mesh || mesh->boxParts.empty()) return false;
        if (!(e.collider->transform()->lossyScale() == e.scale)) return false;
        if (o.partSlots.size() != o.parts.size()) return false;
        const std::vector<BoxPart>& now = mesh->boxParts;

        thread_local std::vector<int> slots;
        thread_local std::vector<char> kept;
        thread_local std::vector<size_t> added, removed;
        kept.assign(o.children.size(), 0);
        slots.resize(now.size());
        added.clear();
        // Children of kept parts only learn their new part index; a rebuild given up here is thrown away whole.
        size_t firstDifference = 0;
        const size_t matched = MatchParts(
            o.parts, now, firstDifference,
            [&](size_t j, size_t k) {
                const int c = o.partSlots[k];
                slots[j] = c;
                if (c < 0) return;
                kept[size_t(c)] = 1;
                o.children[size_t(c)].part = int(j);
            },
            [&](size_t j) {
                slots[j] = -1;
                const BoxPart& p = now[j];
                if (IsFinite(p.center) && IsFinite(p.halfExtents) && IsFinite(p.rotation)) added.push_back(j);
            });
        // Mostly new boxes: a fresh build is as quick and leaves the compound's tree balanced.
        if (matched * 2 < now.size()) return false;

        removed.clear();
        for (size_t c = 0; c < kept.size(); ++c)
            if (!kept[c]) removed.push_back(c);
        auto& compound = static_cast<PlateCompound&>(*o.compound);
        WakeAround(*o.object);
        // New boxes first take over the children of boxes that went; scattered, as in a fresh build, since
        // boxes added in row order would unbalance the tree.
        const size_t reused = std::min(removed.size(), added.size());
        const std::vector<size_t> order = ScatterOrder(added.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const size_t j = added[order[i]];
            btVector3 he;
            btTransform t;
            BulletShapeBuilder::BoxPartChild(now[j], e.scale, he, t);
            btBoxShape* box = e.boxes.Acquire(he);
            if (i < reused) {
                const size_t c = removed[i];
                e.boxes.Release(compound.getChildShape(int(c)));
                compound.ReplaceChild(int(c), t, box);
                o.children[c].part = int(j);
                slots[j] = int(c);
            } else {
                compound.addChildShape(t, box);
                slots[j] = int(o.children.size());
                o.children.push_back({&e, int(j)});
            }
        }
        // Bullet removes by swapping the last child in; going from the back, the one swapped in is a kept one.
        for (size_t i = removed.size(); i-- > reused;) {
            const size_t c = removed[i];
            e.boxes.Release(compound.getChildShape(int(c)));
            compound.removeChildShapeByIndex(int(c));
            o.children[c] = o.children.back();
            o.children.pop_back();
            if (c < o.children.size()) slots[size_t(o.children[c].part)] = int(c);
        }
        if (o.children.empty()) {  // nothing finite left
            RemoveFromWorld(o);
            o.parts.clear();
            o.partSlots.clear();
            o.compound.reset();
            o.object.reset();
            e.boxes.Clear();
            e.hasShape = false;
        } else {
            compound.BoundsFromTree();
            if (o.inWorld) s.world.updateSingleAabb(o.object.get());
            o.parts.resize(now.size());
            std::copy(now.begin() + long(firstDifference), now.end(), o.parts.begin() + long(firstDifference));
            o.partSlots.swap(slots);
            e.boxes.DropUnused();
            e.hasShape = true;
        }
        e.shapeKey = e.collider->ShapeKey();
        e.stale = false;
        e.builtForMovingBody = false;
        e.version = e.collider->transform()->worldVersion();
        o.version = e.version;
        return true;
    }

    // A collider with no body of its own: a static object, or a trigger that rides on a body.
    void BuildStandalone(ObjectEntry& o) {
        ColliderEntry& e = *o.single;
        if (UpdatePlatesInPlace(o)) return;
        RemoveFromWorld(o);
        o.parts.clear();
        o.partSlots.clear();
        o.children.clear();
        o.compound.reset();
        o.object.reset();
        e.version = e.collider->transform()->worldVersion();
        e.boxes.ForgetUsers();  // no child points at them any more
        const bool built = BuildShape(e, false, &e.boxes);
        e.boxes.DropUnused();
        if (!built) return;
        auto obj = std::make_unique<btCollisionObject>();
        btTransform pose = PoseOf(*e.collider->transform());
        if (e.shape.children.size() == 1 && e.shape.children[0].part < 0) {
            obj->setCollisionShape(e.shape.children[0].shape);
            obj->setWorldTransform(pose * e.shape.children[0].local);
            o.children.push_back({&e, -1});
        } else {
            // Room for the boxes that damage adds, so the in-place updates do not move the child list.
            const size_t n = e.shape.children.size();
            auto compound = std::make_unique<PlateCompound>(int(n + n / 4));
            o.children.reserve(n + n / 4);
            const bool boxParts = e.shape.children.front().part >= 0;
            if (boxParts) {
                const auto& parts = static_cast<const MeshCollider*>(e.collider)->sharedMesh()->boxParts;
                o.parts.reserve(parts.size() + parts.size() / 4);
                o.parts.assign(parts.begin(), parts.end());
                o.partSlots.reserve(o.parts.capacity());
                o.partSlots.assign(parts.size(), -1);
            }
            for (const auto& child : e.shape.children) {
                if (boxParts) o.partSlots[size_t(child.part)] = int(o.children.size());
                compound->addChildShape(child.local, child.shape);
                o.children.push_back({&e, child.part});
            }
            compound->BuildTree();
            o.compound = std::move(compound);
            // The compound holds all it needs; updates do not read the built list.
            if (boxParts) std::vector<BuiltColliderShape::Child>().swap(e.shape.children);
            obj->setCollisionShape(o.compound.get());
            obj->setWorldTransform(pose);
        }
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        if (e.collider->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        obj->setCollisionFlags(flags);
        obj->setFriction(0.6f);
        obj->setUserPointer(&o);
        // Plain statics never need to test against each other; riding triggers must see statics.
        bool rides = e.collider->attachedRigidbody() != nullptr;
        obj->setActivationState(rides ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        o.object = std::move(obj);
        o.version = e.version;
        AddToWorld(o);
    }

    void Attach(ColliderEntry& e) {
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

    void Detach(ColliderEntry& e) {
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

    // ---- bodies ----

    void RebuildBody(ObjectEntry& o) {
        Rigidbody& rb = *o.rb;
        o.dirty = false;
        BodySettings settings = SettingsOf(rb);
        bool moving = !settings.kinematic;
        Transform* bt = rb.transform();
        btTransform bodyPose = PoseOf(*bt);
        btTransform inv = bodyPose.inverse();
        Vector3 bodyScale = bt->lossyScale();

        for (ColliderEntry* e : o.colliders) {
            bool hullChoice = e->collider->kind() == ColliderKind::Mesh && e->builtForMovingBody != moving;
            if (e->stale || hullChoice || e->scale != e->collider->transform()->lossyScale())
                BuildShape(*e, moving);
            e->rel = inv * PoseOf(*e->collider->transform());
            e->version = e->collider->transform()->worldVersion();
        }

        // Centre of mass: given, or the volume-weighted centre of the shapes.
        btVector3 com(0, 0, 0);
        if (settings.customCom) {
            com = ToBt(Vector3::Scale(settings.com, bodyScale));
        } else {
            double total = 0;
            btVector3 sum(0, 0, 0);
            for (ColliderEntry* e : o.colliders) {
                if (!e->hasShape) continue;
                for (auto& child : e->shape.children) {
                    btVector3 p = (e->rel * child.local).getOrigin();
                    sum += p * child.volume;
                    total += child.volume;
                }
            }
            if (total > 0) com = sum / btScalar(total);
            auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
            Vector3 c = FromBt(com);
            rb.StoreAutomaticCenterOfMass(Vector3(div(c.x, bodyScale.x), div(c.y, bodyScale.y), div(c.z, bodyScale.z)));
        }
        o.comOffset = com;
        btTransform shift(btQuaternion::getIdentity(), -com);

        struct Pending {
            ColliderEntry* e;
            const BuiltColliderShape::Child* child;
        };
        std::vector<Pending> pending;
        for (ColliderEntry* e : o.colliders)
            if (e->hasShape)
                for (auto& child : e->shape.children) pending.push_back({e, &child});
        auto compound = std::make_unique<btCompoundShape>(true, int(pending.size()));
        std::vector<ChildRef> children;
        children.reserve(pending.size());
        for (size_t i : ScatterOrder(pending.size())) {
            const Pending& p = pending[i];
            compound->addChildShape(shift * p.e->rel * p.child->local, p.child->shape);
            children.push_back({p.e, p.child->part});
        }

        btTransform frame = bodyPose * btTransform(btQuaternion::getIdentity(), com);
        btCollisionShape* shape = children.empty() ? static_cast<btCollisionShape*>(&s.empty) : compound.get();
        if (!o.object) {
            o.motion = std::make_unique<btDefaultMotionState>(frame);
            btRigidBody::btRigidBodyConstructionInfo info(1, o.motion.get(), shape);
            info.m_friction = 0.6f;
            auto body = std::make_unique<btRigidBody>(info);
            body->setUserPointer(&o);
            o.object = std::move(body);
        } else {
            RemoveFromWorld(o);
            o.object->setCollisionShape(shape);
        }
        o.compound = std::move(compound);
        o.children = std::move(children);
        btRigidBody* body = o.body();
        body->setWorldTransform(frame);
        body->setInterpolationWorldTransform(frame);
        o.motion->setWorldTransform(frame);
        ApplySettings(o, settings);
        o.version = bt->worldVersion();
        AddToWorld(o);
        o.vehicleDirty = true;
        for (auto& j : s.joints)
            if (j->a == &o || j->b == &o) j->dirty = true;
    }

    void ApplySettings(ObjectEntry& o, const BodySettings& st) {
        btRigidBody* body = o.body();
        bool solid = !o.children.empty();
        int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                  btCollisionObject::CF_STATIC_OBJECT |
                                                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (!solid) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if (st.kinematic) {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            body->setCollisionFlags(flags);
            body->setMassProps(0, btVector3(0, 0, 0));
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
            body->setActivationState(DISABLE_DEACTIVATION);
        } else {
            body->setCollisionFlags(flags);
            float mass = st.mass > 1e-7f && std::isfinite(st.mass) ? st.mass : 1e-7f;
            btVector3 inertia(0, 0, 0);
            if (solid)
                body->getCollisionShape()->calculateLocalInertia(mass, inertia);
            else
                inertia = btVector3(mass, mass, mass) * 0.1f;
            body->setMassProps(mass, inertia);
            body->updateInertiaTensor();
            body->forceActivationState(o.wheels.empty() ? ACTIVE_TAG : DISABLE_DEACTIVATION);
            body->activate(true);
        }
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(st.useGravity ? ToBt(self.gravity()) : btVector3(0, 0, 0));
        auto damping = [](float d) { return d > 0 && std::isfinite(d) ? 1.0f - std::exp(-d) : 0.0f; };
        body->setDamping(damping(st.drag), damping(st.angularDrag));
        uint32_t c = st.constraints;
        body->setLinearFactor(btVector3(c & FreezePositionX ? 0 : 1, c & FreezePositionY ? 0 : 1, c & FreezePositionZ ? 0 : 1));
        body->setAngularFactor(btVector3(c & FreezeRotationX ? 0 : 1, c & FreezeRotationY ? 0 : 1, c & FreezeRotationZ ? 0 : 1));
        o.applied = st;
    }

    // Makes a body's Bullet object match its component before it is used.
    void Prepare(ObjectEntry& o) {
        if (o.dirty || !o.object) {
            RebuildBody(o);
            return;
        }
        BodySettings now = SettingsOf(*o.rb);
        if (!(now == o.applied)) {
            if (now.kinematic != o.applied.kinematic || now.customCom != o.applied.customCom || now.com != o.applied.com) {
                RebuildBody(o);
                return;
            }
            RemoveFromWorld(o);
            ApplySettings(o, now);
            AddToWorld(o);
        }
    }

    // ---- sync ----

    // `full` also compares every collider's fields and every body's settings; queries skip that (setters apply at once).
    void SyncBody(ObjectEntry& o, bool full) {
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
            if (o.inWorld) s.world.updateSingleAabb(body);
        }
        if (full)
            for (WheelCollider* w : o.wheels)
                if (auto* e = static_cast<ColliderEntry*>(w->physicsProxy); e && e->shapeKey != w->ShapeKey())
                    o.vehicleDirty = true;
        if (o.vehicleDirty) RebuildVehicle(o);
    }

    void SyncStandalone(ObjectEntry& o, bool full) {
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
                if (o.inWorld) s.world.updateSingleAabb(o.object.get());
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

    void SyncAll(bool full) {
        if (!full)
            for (auto& ref : s.fresh) {
                Collider* c = ref.get();
                auto* e = c ? static_cast<ColliderEntry*>(c->physicsProxy) : nullptr;
                if (!e || !e->owner || c->ShapeKey() == e->shapeKey) continue;
                if (e->owner->single == e)
                    e->stale = true;
                else if (c->kind() != ColliderKind::Wheel)
                    e->owner->dirty = e->stale = true;
            }
        else
            s.fresh.clear();
        // Bodies first: colliders they drop become standalone objects, which the second pass then checks.
        for (size_t i = 0; i < s.objects.size(); ++i)
            if (s.objects[i]->rb) SyncBody(*s.objects[i], full);
        for (size_t i = 0; i < s.objects.size(); ++i)
            if (!s.objects[i]->rb) SyncStandalone(*s.objects[i], full);
        for (auto& j : s.joints)
            if (j->dirty) BuildJoint(*j);
    }

    // ---- vehicles ----

    void RebuildVehicle(ObjectEntry& o) {
        o.vehicleDirty = false;
        if (o.vehicle) {
            s.world.removeAction(o.vehicle.get());
            o.vehicle.reset();
        }
        o.wheelSpin.assign(o.wheels.size(), 0.0f);
        if (o.wheels.empty() || !o.object) return;
        btRigidBody* body = o.body();
        o.raycaster = std::make_unique<VehicleRaycaster>();
        o.raycaster->world = &s.world;
        o.raycaster->chassis = body;
        o.raycaster->mask = self.CollisionMaskOf(OwnerObject(o)->layer);
        btRaycastVehicle::btVehicleTuning tuning;
        o.vehicle = std::make_unique<btRaycastVehicle>(tuning, body, o.raycaster.get());
        o.vehicle->setCoordinateSystem(0, 1, 2);
        btTransform frame = PoseOf(*o.rb->transform()) * btTransform(btQuaternion::getIdentity(), o.comOffset);
        btTransform inv = frame.inverse();
        float mass = std::max(1e-3f, o.rb->mass);
        for (WheelCollider* w : o.wheels) {
            if (auto* e = static_cast<ColliderEntry*>(w->physicsProxy)) e->shapeKey = w->ShapeKey();
            Transform* t = w->transform();
            Vector3 centre = w->center;
            if (!IsFinite(centre)) {
                Log::Warning("WheelCollider: non-finite centre taken as zero", w->gameObject());
                centre = Vector3::zero;
            }
            btVector3 connection = inv * ToBt(t->TransformPoint(centre));
            btVector3 down = inv.getBasis() * ToBt(-t->up());
            btVector3 axle = inv.getBasis() * ToBt(-t->right());
            float radius = std::isfinite(w->radius) && w->radius > 0.01f ? w->radius : 0.01f;
            float travel = std::isfinite(w->suspensionDistance) && w->suspensionDistance > 0 ? w->suspensionDistance : 0.0f;
            btWheelInfo& info = o.vehicle->addWheel(connection, down, axle, travel, radius, tuning, false);
            info.m_suspensionStiffness = std::max(0.0f, w->suspensionSpring) / mass;
            info.m_wheelsDampingCompression = std::max(0.0f, w->suspensionDamper) / mass;
            info.m_wheelsDampingRelaxation = std::max(0.0f, w->suspensionDamper) / mass;
            info.m_frictionSlip = std::max(0.0f, w->friction);
            info.m_maxSuspensionTravelCm = travel * 100;
            info.m_maxSuspensionForce = 1e7f;
            info.m_rollInfluence = 0.1f;
        }
        body->forceActivationState(DISABLE_DEACTIVATION);
        s.world.addAction(o.vehicle.get());
    }

    void DriveWheels(ObjectEntry& o, float dt) {
        if (!o.vehicle) return;
        for (size_t i = 0; i < o.wheels.size(); ++i) {
            WheelCollider* w = o.wheels[i];
            float motor = std::isfinite(w->motorTorque) ? w->motorTorque : 0.0f;
            float brake = std::isfinite(w->brakeTorque) ? std::max(0.0f, w->brakeTorque) : 0.0f;
            float steer = std::isfinite(w->steerAngle) ? w->steerAngle : 0.0f;
            if (motor != w->motorTorque || brake != w->brakeTorque || steer != w->steerAngle)
                Log::Warning("WheelCollider: non-finite torque or steering ignored", w->gameObject());
            float radius = float(o.vehicle->getWheelInfo(int(i)).m_wheelsRadius);
            o.vehicle->applyEngineForce(motor / radius, int(i));
            o.vehicle->setBrake(brake / radius * dt, int(i));
            o.vehicle->setSteeringValue(steer * 3.14159265f / 180.0f, int(i));
        }
    }

    void ReadWheels(ObjectEntry& o, float dt) {
        if (!o.vehicle) return;
        Quaternion bodyRot = o.rb->transform()->rotation();
        for (size_t i = 0; i < o.wheels.size(); ++i) {
            WheelCollider* w = o.wheels[i];
            // Updating the wheel's transform clears its contact flag, so the flag is read first.
            bool grounded = o.vehicle->getWheelInfo(int(i)).m_raycastInfo.m_isInContact;
            o.vehicle->updateWheelTransform(int(i), false);
            const btWheelInfo& info = o.vehicle->getWheelInfo(int(i));
            float delta = float(info.m_deltaRotation);
            o.wheelSpin[i] = std::fmod(o.wheelSpin[i] + delta * 180.0f / 3.14159265f, 360.0f);
            float rpm = dt > 0 ? delta / dt * 60.0f / (2 * 3.14159265f) : 0.0f;
            Vector3 pos = FromBt(info.m_worldTransform.getOrigin());
            Quaternion rot = bodyRot * Quaternion::AngleAxis(w->steerAngle, Vector3::up) *
                             Quaternion::AngleAxis(o.wheelSpin[i], Vector3::right);
            w->SetSimulatedState(grounded, rpm, pos, rot);
        }
    }

    // ---- joints ----

    void DropJoint(JointEntry& j) {
        if (j.constraint) s.world.removeConstraint(j.constraint.get());
        j.constraint.reset();
        j.a = j.b = nullptr;
        j.dirty = true;
    }

    void BuildJoint(JointEntry& j) {
        DropJoint(j);
        j.dirty = false;
        Joint& joint = *j.joint;
        if (joint.connectedBody.IsDestroyed()) return;  // its other body is gone for good: the joint lets go
        ObjectEntry* a = BodyEntry(joint.GetComponent<Rigidbody>());
        Rigidbody* other = joint.connectedBody.get();
        ObjectEntry* b = other ? BodyEntry(other) : nullptr;
        if (!a || (other && !b)) {
            j.dirty = true;  // waits until both bodies are in the world
            return;
        }
        if (a->dirty || !a->object) RebuildBody(*a);
        if (b && (b->dirty || !b->object)) RebuildBody(*b);
        j.dirty = false;
        Transform* t = joint.transform();
        if (!IsFinite(joint.anchor) || !IsFinite(joint.axis) ||
            (joint.kind() == JointKind::Character && !IsFinite(static_cast<CharacterJoint&>(joint).swingAxis))) {
            Log::Warning("Joint refused: non-finite anchor or axis", joint.gameObject());
            return;
        }
        Vector3 pivot = t->TransformPoint(joint.anchor);
        Vector3 axis = t->TransformDirection(joint.axis).normalized();
        if (axis == Vector3::zero) axis = t->right();
        Vector3 swing = t->up();
        if (joint.kind() == JointKind::Character)
            swing = t->TransformDirection(static_cast<CharacterJoint&>(joint).swingAxis).normalized();
        swing = Vector3::ProjectOnPlane(swing, axis).normalized();
        if (swing == Vector3::zero) swing = Vector3::ProjectOnPlane(Vector3::up, axis).normalized();
        if (swing == Vector3::zero) swing = Vector3::ProjectOnPlane(Vector3::right, axis).normalized();
        Vector3 third = Vector3::Cross(axis, swing);
        // World frame of the joint: x along the axis, y along the swing axis.
        btMatrix3x3 basis(axis.x, swing.x, third.x, axis.y, swing.y, third.y, axis.z, swing.z, third.z);
        btTransform world(basis, ToBt(pivot));
        auto frameIn = [&](ObjectEntry* o) {
            if (!o) return world;
            return o->body()->getWorldTransform().inverse() * world;
        };
        btTransform fa = frameIn(a), fb = frameIn(b);
        btRigidBody& ra = *a->body();
        btRigidBody& rbB = b ? *b->body() : btTypedConstraint::getFixedBody();
        std::unique_ptr<btTypedConstraint> c;
        switch (joint.kind()) {
        case JointKind::Hinge: {
            // Bullet hinges turn about the frame's z axis.
            btMatrix3x3 zAlong(swing.x, third.x, axis.x, swing.y, third.y, axis.y, swing.z, third.z, axis.z);
            btTransform hw(zAlong, ToBt(pivot));
            btTransform ha = ra.getWorldTransform().inverse() * hw;
            btTransform hb = b ? rbB.getWorldTransform().inverse() * hw : hw;
            auto hinge = std::make_unique<btHingeConstraint>(ra, rbB, ha, hb);
            auto& h = static_cast<HingeJoint&>(joint);
            if (h.useLimits) hinge->setLimit(h.minAngle * SIMD_RADS_PER_DEG, h.maxAngle * SIMD_RADS_PER_DEG);
            c = std::move(hinge);
            break;
        }
        case JointKind::Character: {
            auto& cj = static_cast<CharacterJoint&>(joint);
            auto cone = std::make_unique<btConeTwistConstraint>(ra, rbB, fa, fb);
            float twist = std::max(std::fabs(cj.lowTwistLimit), std::fabs(cj.highTwistLimit));
            cone->setLimit(cj.swing2Limit * SIMD_RADS_PER_DEG, cj.swing1Limit * SIMD_RADS_PER_DEG, twist * SIMD_RADS_PER_DEG);
            c = std::move(cone);
            break;
        }
        case JointKind::Fixed:
            c = std::make_unique<btFixedConstraint>(ra, rbB, fa, fb);
            break;
        }
        if (joint.breakForce > 0 && std::isfinite(joint.breakForce))
            c->setBreakingImpulseThreshold(joint.breakForce * 0.02f);
        s.world.addConstraint(c.get(), true);
        j.constraint = std::move(c);
        j.a = a;
        j.b = b;
    }
};
}  // namespace bulletworld

using bulletworld::Ops;

void* VehicleRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
    struct Callback final : btCollisionWorld::ClosestRayResultCallback {
        const btCollisionObject* chassis;
        uint32_t mask;
        Callback(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (obj == chassis || !obj->hasContactResponse()) return false;
            return (uint32_t(proxy->m_collisionFilterGroup) & mask) != 0;
        }
    } cb(from, to);
    cb.chassis = chassis;
    cb.mask = mask;
    world->rayTest(from, to, cb);
    if (!cb.hasHit()) return nullptr;
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
    result.m_distFraction = cb.m_closestHitFraction;
    return const_cast<btCollisionObject*>(cb.m_collisionObject);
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
    Ops{*this, *state}.Attach(*raw);
}

void BulletPhysicsWorld::RemoveCollider(Collider& c) {
    auto* e = static_cast<ColliderEntry*>(c.physicsProxy);
    if (!e) return;
    Ops{*this, *state}.Detach(*e);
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
    Ops ops{*this, *state};
    ObjectEntry* o = ops.NewObject();
    o->rb = &rb;
    rb.physicsProxy = o;
    // Colliders already in the world that now belong to this body move into its compound.
    for (Collider* c : rb.gameObject()->GetComponentsInChildren<Collider>(true)) {
        auto* e = static_cast<ColliderEntry*>(c->physicsProxy);
        if (!e || c->attachedRigidbody() != &rb) continue;
        ops.Detach(*e);
        ops.Attach(*e);
    }
    ops.RebuildBody(*o);
    for (auto& j : state->joints) j->dirty = true;
}

void BulletPhysicsWorld::RemoveBody(Rigidbody& rb) {
    auto* o = static_cast<ObjectEntry*>(rb.physicsProxy);
    if (!o) return;
    Ops ops{*this, *state};
    for (auto& j : state->joints)
        if (j->a == o || j->b == o) ops.DropJoint(*j);
    if (o->vehicle) state->world.removeAction(o->vehicle.get());
    o->vehicle.reset();
    ops.RemoveFromWorld(*o);
    auto colliders = o->colliders;
    auto wheels = o->wheels;
    o->colliders.clear();
    o->wheels.clear();
    rb.physicsProxy = nullptr;
    ops.DeleteObject(o);
    // Its colliders fall back to a parent body or become static, unless they are going too.
    for (ColliderEntry* e : colliders) {
        e->owner = nullptr;
        if (e->collider->IsAlive() && e->collider->gameObject()->IsAlive()) ops.Attach(*e);
    }
    for (WheelCollider* w : wheels) {
        auto* e = static_cast<ColliderEntry*>(w->physicsProxy);
        if (!e) continue;
        e->owner = nullptr;
        w->ClearSimulatedState();
        if (w->IsAlive() && w->gameObject()->IsAlive()) ops.Attach(*e);
    }
    // Triggers riding on this body were standalone; they stay so.
}

void BulletPhysicsWorld::BodyChanged(Rigidbody& rb) {
    if (auto* o = static_cast<ObjectEntry*>(rb.physicsProxy)) Ops{*this, *state}.Prepare(*o);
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
    Ops{*this, *state}.DropJoint(*e);
    j.physicsProxy = nullptr;
    std::erase_if(state->joints, [e](const std::unique_ptr<JointEntry>& p) { return p.get() == e; });
}

void BulletPhysicsWorld::LayerMatrixChanged() {
    Ops ops{*this, *state};
    for (auto& o : state->objects)
        if (o->inWorld) {
            ops.RemoveFromWorld(*o);
            ops.AddToWorld(*o);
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

void BulletPhysicsWorld::SyncTransforms() { Ops{*this, *state}.SyncAll(true); }

// ---- step, write-back and contacts ----------------------------------------------------------------------------

namespace {
void Deliver(SceneObject* target, const std::function<void(CollisionListener&)>& call) {
    if (!target || !target->IsAlive() || !target->activeInHierarchy()) return;
    std::vector<Component*> list;
    for (auto& c : target->Components()) list.push_back(c.get());
    for (Component* c : list) {
        if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
        auto* listener = dynamic_cast<CollisionListener*>(c);
        if (!listener) continue;
        try {
            call(*listener);
        } catch (const std::exception& e) {
            Log::Error(std::string("Contact report failed: ") + e.what(), target);
        } catch (...) {
            Log::Error("Contact report failed with an unknown exception", target);
        }
    }
}

// The receivers of a collider's reports: its body's object, and its own object when that differs.
void DeliverTo(Collider* self, const std::function<void(CollisionListener&)>& call) {
    Rigidbody* rb = self->attachedRigidbody();
    SceneObject* first = rb ? rb->gameObject() : self->gameObject();
    Deliver(first, call);
    if (self->IsAlive() && self->gameObject() != first) Deliver(self->gameObject(), call);
}

Collision Mirror(const Collision& c, Collider* selfCollider) {
    Collision m;
    m.collider = c.thisCollider;
    m.rigidbody = c.thisCollider ? c.thisCollider->attachedRigidbody() : nullptr;
    m.thisCollider = selfCollider;
    m.relativeVelocity = -c.relativeVelocity;
    m.impulse = -c.impulse;
    m.contacts = c.contacts;
    for (auto& p : m.contacts) {
        p.normal = -p.normal;
        std::swap(p.thisCollider, p.otherCollider);
        std::swap(p.thisPartIndex, p.otherPartIndex);
    }
    return m;
}
}  // namespace

void BulletPhysicsWorld::PhysicsStep(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    Ops ops{*this, *state};
    ops.SyncAll(true);
    for (auto& o : state->objects) {
        if (!o->rb || !o->object) continue;
        o->preVelocity = o->body()->getLinearVelocity();
        ops.DriveWheels(*o, dt);
    }
    for (auto& j : state->joints)
        if (j->constraint && j->joint->breakForce > 0) j->constraint->setBreakingImpulseThreshold(j->joint->breakForce * dt);

    state->world.stepSimulation(dt, 0, dt);

    // Write the simulated poses back to the transforms, parents before children: a ragdoll's bones are bodies
    // nested in one hierarchy, and writing a parent moves its children's transforms.
    std::vector<std::pair<int, ObjectEntry*>> bodies;
    for (auto& o : state->objects) {
        if (!o->rb || !o->object || !o->rb->IsAlive()) continue;
        int depth = 0;
        for (Transform* t = o->rb->transform()->parent(); t; t = t->parent()) ++depth;
        bodies.push_back({depth, o.get()});
    }
    std::stable_sort(bodies.begin(), bodies.end(), [](auto& x, auto& y) { return x.first < y.first; });
    for (auto& [depth, o] : bodies) {
        btRigidBody* body = o->body();
        Rigidbody& rb = *o->rb;
        btTransform t = body->getWorldTransform();
        btVector3 v = body->getLinearVelocity(), w = body->getAngularVelocity();
        bool finite = std::isfinite(t.getOrigin().x()) && std::isfinite(t.getOrigin().y()) &&
                      std::isfinite(t.getOrigin().z()) && std::isfinite(t.getRotation().w()) && std::isfinite(v.x()) &&
                      std::isfinite(v.y()) && std::isfinite(v.z()) && std::isfinite(w.length2());
        if (!finite) {
            Log::Warning("Physics: a body left the finite range and was put back at rest", rb.gameObject());
            btTransform frame = PoseOf(*rb.transform()) * btTransform(btQuaternion::getIdentity(), o->comOffset);
            body->setWorldTransform(frame);
            body->setInterpolationWorldTransform(frame);
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
            rb.StoreSimulatedVelocity(Vector3(), Vector3());
            continue;
        }
        float maxW = rb.maxAngularVelocity > 0 ? rb.maxAngularVelocity : 0.0f;
        if (!o->applied.kinematic && w.length() > maxW) {
            w = w.normalized() * maxW;
            body->setAngularVelocity(w);
        }
        rb.StoreSimulatedVelocity(FromBt(v), FromBt(w));
        if (o->applied.kinematic || !body->isActive()) continue;
        Quaternion rot = FromBt(t.getRotation());
        Vector3 pos = FromBt(t.getOrigin() - t.getBasis() * o->comOffset);
        rb.transform()->SetPositionAndRotation(pos, rot);
        o->version = rb.transform()->worldVersion();
        for (ColliderEntry* e : o->colliders) e->version = e->collider->transform()->worldVersion();
        ops.ReadWheels(*o, dt);
    }
    for (auto& o : state->objects)
        if (o->rb && o->object && (o->applied.kinematic || !o->body()->isActive())) ops.ReadWheels(*o, dt);

    // Joints that broke in this step.
    for (auto& j : state->joints)
        if (j->constraint && !j->constraint->isEnabled()) {
            ops.DropJoint(*j);
            j->dirty = false;
            j->joint->MarkBroken();
        }

    // Gather touching collider pairs.
    auto velocityOf = [](Collider* c) {
        Rigidbody* rb = c->attachedRigidbody();
        if (!rb || !rb->physicsProxy) return Vector3();
        return FromBt(static_cast<ObjectEntry*>(rb->physicsProxy)->preVelocity);
    };
    auto mapChild = [](ObjectEntry* o, int index, int& part) -> ColliderEntry* {
        part = -1;
        if (!o || o->children.empty()) return o && o->single ? o->single : nullptr;
        if (o->single && !o->compound) return o->single;
        size_t i = index >= 0 && size_t(index) < o->children.size() ? size_t(index) : 0;
        part = o->children[i].part;
        return o->children[i].entry;
    };
    std::map<PairKey, PairData> pairs;
    int manifolds = state->dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold* pm = state->dispatcher.getManifoldByIndexInternal(m);
        auto* o0 = static_cast<ObjectEntry*>(pm->getBody0()->getUserPointer());
        auto* o1 = static_cast<ObjectEntry*>(pm->getBody1()->getUserPointer());
        if (!o0 || !o1) continue;
        for (int p = 0; p < pm->getNumContacts(); ++p) {
            const btManifoldPoint& cp = pm->getContactPoint(p);
            if (cp.getDistance() > kContactOffset) continue;
            int part0, part1;
            ColliderEntry* e0 = mapChild(o0, cp.m_index0, part0);
            ColliderEntry* e1 = mapChild(o1, cp.m_index1, part1);
            if (!e0 || !e1 || e0 == e1) continue;
            Collider* c0 = e0->collider;
            Collider* c1 = e1->collider;
            if (!c0->IsAlive() || !c1->IsAlive()) continue;
            Rigidbody* r0 = c0->attachedRigidbody();
            Rigidbody* r1 = c1->attachedRigidbody();
            if (r0 && r0 == r1) continue;
            bool trigger = c0->isTrigger || c1->isTrigger;
            if (trigger ? (!r0 && !r1) : !((r0 && !r0->isKinematic) || (r1 && !r1->isKinematic))) continue;
            bool swap = c1->id() < c0->id();
            Collider* a = swap ? c1 : c0;
            Collider* b = swap ? c0 : c1;
            PairData& d = pairs[PairKey{a->id(), b->id()}];
            if (!d.a) {
                d.a = a;
                d.b = b;
                d.trigger = trigger;
                d.relativeVelocityForA = velocityOf(b) - velocityOf(a);
            }
            // Bullet's normal points from body 1 to body 0.
            Vector3 normal0 = FromBt(cp.m_normalWorldOnB);
            ContactPoint point;
            point.point = FromBt((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f);
            point.normal = swap ? -normal0 : normal0;
            point.separation = float(cp.getDistance());
            point.thisCollider = a;
            point.otherCollider = b;
            point.thisPartIndex = swap ? part1 : part0;
            point.otherPartIndex = swap ? part0 : part1;
            d.points.push_back(point);
            d.impulseOnA += point.normal * float(cp.getAppliedImpulse());
        }
    }

    // Enter, stay and exit, in order of collider ids so that every peer sees the same sequence.
    struct Event {
        int kind;  // 0 enter, 1 stay, 2 exit
        PairData data;
    };
    std::vector<Event> events;
    for (auto& [key, d] : pairs) events.push_back({state->previousPairs.count(key) ? 1 : 0, d});
    for (auto& [key, d] : state->previousPairs)
        if (!pairs.count(key) && d.a && d.b) events.push_back({2, d});
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        uint64_t xa = x.data.a ? x.data.a->id() : 0, ya = y.data.a ? y.data.a->id() : 0;
        uint64_t xb = x.data.b ? x.data.b->id() : 0, yb = y.data.b ? y.data.b->id() : 0;
        return xa != ya ? xa < ya : xb < yb;
    });
    state->previousPairs = std::move(pairs);

    for (Event& ev : events) {
        Collider* a = ev.data.a.get();
        Collider* b = ev.data.b.get();
        if (!a || !b) continue;
        if (ev.data.trigger) {
            auto call = [&](CollisionListener& l, Collider& other) {
                if (ev.kind == 0)
                    l.OnTriggerEnter(other);
                else if (ev.kind == 1)
                    l.OnTriggerStay(other);
                else
                    l.OnTriggerExit(other);
            };
            DeliverTo(a, [&](CollisionListener& l) {
                if (Collider* other = ev.data.b.get()) call(l, *other);
            });
            if (!ev.data.a || !ev.data.b) continue;
            DeliverTo(b, [&](CollisionListener& l) {
                if (Collider* other = ev.data.a.get()) call(l, *other);
            });
            continue;
        }
        Collision forA;
        forA.collider = b;
        forA.rigidbody = b->attachedRigidbody();
        forA.thisCollider = a;
        forA.relativeVelocity = ev.data.relativeVelocityForA;
        forA.impulse = ev.data.impulseOnA;
        if (ev.kind != 2) forA.contacts = ev.data.points;
        Collision forB = Mirror(forA, b);
        auto call = [&](CollisionListener& l, const Collision& c) {
            if (ev.kind == 0)
                l.OnCollisionEnter(c);
            else if (ev.kind == 1)
                l.OnCollisionStay(c);
            else
                l.OnCollisionExit(c);
        };
        DeliverTo(a, [&](CollisionListener& l) { call(l, forA); });
        if (!ev.data.a || !ev.data.b) continue;
        DeliverTo(b, [&](CollisionListener& l) { call(l, forB); });
    }
}

// ---- forces and velocities -------------------------------------------------------------------------------------

void BulletPhysicsWorld::SetVelocity(Rigidbody& rb, const Vector3& linear, const Vector3& angular) {
    auto* o = static_cast<ObjectEntry*>(rb.physicsProxy);
    if (!o) return;
    Ops{*this, *state}.Prepare(*o);
    if (o->applied.kinematic) return;
    btRigidBody* body = o->body();
    body->setLinearVelocity(ToBt(linear));
    body->setAngularVelocity(ToBt(angular));
    body->activate(true);
}

void BulletPhysicsWorld::ApplyForce(Rigidbody& rb, const Vector3& force, ForceMode mode, const Vector3* atPoint) {
    auto* o = static_cast<ObjectEntry*>(rb.physicsProxy);
    if (!o) return;
    Ops{*this, *state}.Prepare(*o);
    if (o->applied.kinematic) return;
    btRigidBody* body = o->body();
    float mass = body->getInvMass() > 0 ? 1.0f / float(body->getInvMass()) : 0.0f;
    btVector3 f = ToBt(force);
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) f *= mass;
    btVector3 rel(0, 0, 0);
    if (atPoint) rel = ToBt(*atPoint) - body->getCenterOfMassPosition();
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
        if (atPoint)
            body->applyForce(f, rel);
        else
            body->applyCentralForce(f);
    } else {
        if (atPoint)
            body->applyImpulse(f, rel);
        else
            body->applyCentralImpulse(f);
        rb.StoreSimulatedVelocity(FromBt(body->getLinearVelocity()), FromBt(body->getAngularVelocity()));
    }
    body->activate(true);
}

void BulletPhysicsWorld::ApplyTorque(Rigidbody& rb, const Vector3& torque, ForceMode mode) {
    auto* o = static_cast<ObjectEntry*>(rb.physicsProxy);
    if (!o) return;
    Ops{*this, *state}.Prepare(*o);
    if (o->applied.kinematic) return;
    btRigidBody* body = o->body();
    btVector3 t = ToBt(torque);
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
        // Scaled by the inertia about the axis, so the angular change does not depend on mass.
        btVector3 local = body->getWorldTransform().getBasis().transpose() * t;
        btVector3 inv = body->getInvInertiaDiagLocal();
        for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
        t = body->getWorldTransform().getBasis() * local;
    }
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
        body->applyTorque(t);
    else {
        body->applyTorqueImpulse(t);
        rb.StoreSimulatedVelocity(FromBt(body->getLinearVelocity()), FromBt(body->getAngularVelocity()));
    }
    body->activate(true);
}

bool BulletPhysicsWorld::IsSleeping(const Rigidbody& rb) const {
    auto* o = static_cast<ObjectEntry*>(rb.physicsProxy);
    return o && o->object && o->body()->getActivationState() == ISLAND_SLEEPING;
}

void BulletPhysicsWorld::SetSleeping(Rigidbody& rb, bool sleeping) {
    auto* o = static_cast<ObjectEntry*>(rb.physicsProxy);
    if (!o || !o->object || o->applied.kinematic) return;
    btRigidBody* body = o->body();
    if (sleeping) {
        if (!o->wheels.empty()) return;
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        rb.StoreSimulatedVelocity(Vector3(), Vector3());
        body->setActivationState(ISLAND_SLEEPING);
    } else {
        body->activate(true);
    }
}

// ---- queries -----------------------------------------------------------------------------------------------------

namespace {
struct QueryFilter {
    uint32_t mask;
    bool triggers;
    bool Accepts(const Collider* c) const {
        if (!c || !c->IsAlive()) return false;
        if (c->isTrigger && !triggers) return false;
        return (mask & (1u << (c->layer() & 31))) != 0;
    }
};

ColliderEntry* MapQueryChild(ObjectEntry* o, int index, int& part) {
    part = -1;
    if (!o) return nullptr;
    if (o->single && !o->compound) return o->single;
    if (o->children.empty()) return nullptr;
    if (index < 0 || size_t(index) >= o->children.size()) return o->children.front().entry;
    part = o->children[size_t(index)].part;
    return o->children[size_t(index)].entry;
}
}  // namespace

namespace {
// Rays against a compound of box parts: Bullet's tree finds the candidate boxes, an exact slab test does the rest
// (about twice as fast as Bullet's general convex cast, with exact normals).
void RayAgainstPlates(ObjectEntry& o, const btVector3& from, const btVector3& to, float length, bool all,
                      std::vector<RaycastHit>& out) {
    const btCompoundShape& compound = *o.compound;
    const btDbvt* tree = compound.getDynamicAabbTree();
    if (!tree || !tree->m_root) return;
    const btTransform& world = o.object->getWorldTransform();
    btTransform inv = world.inverse();
    struct Slabs final : btDbvt::ICollide {
        const btCompoundShape* compound;
        btVector3 from, to;
        bool all;
        std::vector<std::pair<float, std::pair<int, btVector3>>> hits;  // fraction, child, normal in compound space
        float best = 2;
        void Process(const btDbvtNode* leaf) override {
            int index = leaf->dataAsInt;
            const btTransform& t = compound->getChildTransform(index);
            auto* box = static_cast<const btBoxShape*>(compound->getChildShape(index));
            btVector3 he = box->getHalfExtentsWithMargin();
            btVector3 o = t.invXform(from);
            btVector3 d = t.getBasis().transpose() * (to - from);
            float enter = 0, exit = 1;
            int axis = -1;
            float sign = 0;
            for (int k = 0; k < 3; ++k) {
                if (std::fabs(d[k]) < 1e-12f) {
                    if (o[k] < -he[k] || o[k] > he[k]) return;
                    continue;
                }
                float a = (-he[k] - o[k]) / d[k], b = (he[k] - o[k]) / d[k];
                float s = -1;
                if (a > b) {
                    std::swap(a, b);
                    s = 1;
                }
                if (a > enter) {
                    enter = a;
                    axis = k;
                    sign = s;
                }
                exit = std::min(exit, b);
                if (enter > exit) return;
            }
            if (axis < 0) return;  // the ray starts inside this box
            if (!all && enter > best) return;
            btVector3 n(0, 0, 0);
            n[axis] = sign;
            hits.push_back({enter, {index, t.getBasis() * n}});
            best = std::min(best, enter);
        }
    } slabs;
    slabs.compound = &compound;
    slabs.from = inv * from;
    slabs.to = inv * to;
    slabs.all = all;
    btDbvt::rayTest(tree->m_root, slabs.from, slabs.to, slabs);
    Collider* c = o.single->collider;
    for (auto& [fraction, info] : slabs.hits) {
        if (!all && fraction > slabs.best) continue;
        RaycastHit hit;
        hit.distance = fraction * length;
        hit.point = FromBt(from.lerp(to, fraction));
        hit.normal = FromBt((world.getBasis() * info.second).normalized());
        hit.collider = c;
        hit.rigidbody = c->attachedRigidbody();
        hit.partIndex = o.children[size_t(info.first)].part;
        out.push_back(hit);
    }
}
}  // namespace

void BulletPhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                                 uint32_t layerMask, bool hitTriggers, bool allHits, std::vector<RaycastHit>& out) {
    Ops{*this, *state}.SyncAll(false);
    struct Callback final : btCollisionWorld::RayResultCallback {
        QueryFilter filter;
        bool all;
        btVector3 from, to;
        float length;
        std::vector<RaycastHit>* out;
        mutable std::vector<ObjectEntry*> plates;  // structure colliders, tested below without Bullet
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            auto* o = static_cast<ObjectEntry*>(obj->getUserPointer());
            if (!o) return false;
            if (o->single && o->compound && !o->children.empty() && o->children.front().part >= 0) {
                if (filter.Accepts(o->single->collider)) plates.push_back(o);
                return false;
            }
            return true;
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            auto* o = static_cast<ObjectEntry*>(r.m_collisionObject->getUserPointer());
            int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            int part;
            ColliderEntry* e = MapQueryChild(o, index, part);
            if (!e || !filter.Accepts(e->collider)) return m_closestHitFraction;
            // A ray that starts inside a shape does not hit it.
            if (r.m_hitFraction <= 0) return m_closestHitFraction;
            btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                             : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            if (n.length2() > 0) n.normalize();
            RaycastHit hit;
            hit.distance = float(r.m_hitFraction) * length;
            hit.point = FromBt(from.lerp(to, r.m_hitFraction));
            hit.normal = FromBt(n);
            hit.collider = e->collider;
            hit.rigidbody = e->collider->attachedRigidbody();
            hit.partIndex = part;
            out->push_back(hit);
            m_collisionObject = r.m_collisionObject;
            if (all) return m_closestHitFraction;
            // Hits as near as this one are still wanted, for the tie-break by collider id.
            btScalar keep = r.m_hitFraction * btScalar(1.000001) + btScalar(1e-9);
            if (keep < m_closestHitFraction) m_closestHitFraction = keep;
            return m_closestHitFraction;
        }
    } cb;
    // Long rays are cut where they leave the world's bounds: a hit's fraction of a million-metre ray would
    // lose centimetres to float rounding.
    btVector3 lo, hi;
    state->broadphase.getBroadphaseAabb(lo, hi);
    float exit = maxDistance;
    for (int k = 0; k < 3; ++k) {
        float o = origin[k], d = direction[k];
        if (std::fabs(d) < 1e-12f) continue;
        float a = (float(lo[k]) - o) / d, b = (float(hi[k]) - o) / d;
        exit = std::min(exit, std::max(a, b));
    }
    if (exit < 0) return;
    maxDistance = std::min(maxDistance, exit + 1.0f);
    cb.filter = {layerMask, hitTriggers};
    cb.all = allHits;
    cb.from = ToBt(origin);
    cb.to = ToBt(origin + direction * maxDistance);
    cb.length = maxDistance;
    cb.out = &out;
    size_t first = out.size();
    state->world.rayTest(cb.from, cb.to, cb);
    for (ObjectEntry* o : cb.plates) RayAgainstPlates(*o, cb.from, cb.to, maxDistance, allHits, out);
    if (!allHits && out.size() > first + 1) {
        // Keep only the nearest, with ties broken by collider id, as later steps expect.
        float best = out[first].distance;
        for (size_t i = first; i < out.size(); ++i) best = std::min(best, out[i].distance);
        std::erase_if(out, [&](const RaycastHit& h) { return h.distance > best * 1.000001f + 1e-6f; });
    }
}

namespace {
// Whether a sphere touches any box of a compound of box parts. Damage asks this for every point of every
// request, and Bullet's general test computes every contact with every box in reach; one is enough.
bool SphereTouchesPlates(ObjectEntry& o, const btVector3& centre, float radius) {
    const btCompoundShape& compound = *o.compound;
    const btDbvt* tree = compound.getDynamicAabbTree();
    if (!tree || !tree->m_root) return false;
    const btVector3 c = o.object->getWorldTransform().invXform(centre);
    const float r2 = radius * radius;
    // Distance from the centre to the nearest point of a box around the origin.
    auto reaches = [&](const btVector3& p, const btVector3& lo, const btVector3& hi) {
        const btVector3 q(std::clamp(p.x(), lo.x(), hi.x()), std::clamp(p.y(), lo.y(), hi.y()),
                          std::clamp(p.z(), lo.z(), hi.z()));
        return (p - q).length2() <= r2;
    };
    // Depth first, stopping at the first box touched: Bullet's own walk would visit every box in reach. Nodes
    // whose bounds the sphere misses are passed over.
    thread_local std::vector<const btDbvtNode*> stack;
    stack.clear();
    stack.push_back(tree->m_root);
    while (!stack.empty()) {
        const btDbvtNode* n = stack.back();
        stack.pop_back();
        if (!reaches(c, n->volume.Mins(), n->volume.Maxs())) continue;
        if (n->isinternal()) {
            stack.push_back(n->childs[1]);
            stack.push_back(n->childs[0]);
            continue;
        }
        const int index = n->dataAsInt;
        const btTransform& t = compound.getChildTransform(index);
        const btVector3 he = static_cast<const btBoxShape*>(compound.getChildShape(index))->getHalfExtentsWithMargin();
        if (reaches(t.invXform(c), -he, he)) return true;
    }
    return false;
}
}  // namespace

void BulletPhysicsWorld::OverlapCapsule(const Vector3& a, const Vector3& b, float radius, uint32_t layerMask,
                                        bool hitTriggers, std::vector<Collider*>& out) {
    Ops{*this, *state}.SyncAll(false);
    float r = std::max(radius, 1e-4f);
    Vector3 axis = b - a;
    float length = axis.magnitude();
    std::unique_ptr<btConvexShape> shape;
    btTransform pose;
    pose.setIdentity();
    pose.setOrigin(ToBt((a + b) * 0.5f));
    if (length < 1e-6f) {
        shape = std::make_unique<btSphereShape>(r);
    } else {
        shape = std::make_unique<btCapsuleShape>(r, length);
        pose.setRotation(ToBt(Quaternion::FromToRotation(Vector3::up, axis / length)));
    }
    btCollisionObject probe;
    probe.setCollisionShape(shape.get());
    probe.setWorldTransform(pose);

    struct Callback final : btCollisionWorld::ContactResultCallback {
        QueryFilter filter;
        const btCollisionObject* probe;
        std::vector<Collider*>* out;
        bool sphere = false;
        mutable std::vector<ObjectEntry*> plates;  // structure colliders, tested below without Bullet
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (obj == probe || obj->getUserPointer() == nullptr) return false;
            auto* o = static_cast<ObjectEntry*>(obj->getUserPointer());
            if (sphere && o->single && o->compound && !o->children.empty() && o->children.front().part >= 0) {
                if (filter.Accepts(o->single->collider)) plates.push_back(o);
                return false;
            }
            return true;
        }
        btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int index0,
                                 const btCollisionObjectWrapper* w1, int, int index1) override {
            bool probeFirst = w0->getCollisionObject() == probe;
            const btCollisionObjectWrapper* other = probeFirst ? w1 : w0;
            int index = probeFirst ? index1 : index0;
            auto* o = static_cast<ObjectEntry*>(other->getCollisionObject()->getUserPointer());
            int part;
            ColliderEntry* e = MapQueryChild(o, index, part);
            if (e && filter.Accepts(e->collider)) out->push_back(e->collider);
            return 0;
        }
    } cb;
    cb.filter = {layerMask, hitTriggers};
    cb.probe = &probe;
    cb.out = &out;
    cb.sphere = length < 1e-6f;
    state->world.contactTest(&probe, cb);
    for (ObjectEntry* o : cb.plates)
        if (SphereTouchesPlates(*o, ToBt(a), r)) out.push_back(o->single->collider);
}
