// Ray and capsule queries; structure colliders are tested by the backend's own box tests.
#include "platform/physics/bullet/BulletEntryKeeper.h"

#include <algorithm>
#include <cmath>

using namespace bulletworld;

namespace {
struct QueryFilter {
    uint32_t mask;
    bool triggers;
    bool Accepts(const Collider* c) const {
        if (!c || !c->IsAlive()) return false;
        if (c->isTrigger && !triggers) return false;
        // The layer is wrapped to 0..31 so that the shift stays in range: layer 33 tests bit 1.
        return (mask & (1u << (c->layer() & 31))) != 0;
    }
};

// Turns the index Bullet reports into a collider and its part. A lone shape ignores the index,
// which for a triangle mesh is a triangle number. In a compound it selects the child, and an index
// out of range falls back to the first child with part -1.
ColliderEntry* MapQueryChild(ObjectEntry* entry, int index, int& part) {
    part = -1;
    if (!entry) return nullptr;
    if (entry->single && !entry->compound) return entry->single;
    if (entry->children.empty()) return nullptr;
    if (index < 0 || size_t(index) >= entry->children.size()) return entry->children.front().entry;
    part = entry->children[size_t(index)].part;
    return entry->children[size_t(index)].entry;
}
}  // namespace

namespace {
// Rays against a compound of box parts: Bullet's tree finds the candidate boxes, an exact slab test does the rest
// (about twice as fast as Bullet's general convex cast, with exact normals).
void RayAgainstPlates(ObjectEntry& structure, const btVector3& from, const btVector3& to, float length, bool all,
                      std::vector<RaycastHit>& out) {
    const btCompoundShape& compound = *structure.compound;
    const btDbvt* tree = compound.getDynamicAabbTree();
    if (!tree || !tree->m_root) return;
    const btTransform& world = structure.object->getWorldTransform();
    // The ray is brought into the compound's frame, where the tree's bounds live. The transform is
    // rigid, so a fraction along the ray means the same in every frame used here.
    btTransform inv = world.inverse();
    struct Slabs final : btDbvt::ICollide {
        const btCompoundShape* compound;
        btVector3 from, to;
        bool all;
        std::vector<std::pair<float, std::pair<int, btVector3>>> hits;  // fraction, child, normal in compound space
        // Above any real fraction, which lies in 0..1, so the first hit is taken.
        float best = 2;
        void Process(const btDbvtNode* leaf) override {
            int index = leaf->dataAsInt;
            const btTransform& t = compound->getChildTransform(index);
            // The cast relies on every child being a box; callers pass only compounds whose first
            // child has a part index.
            auto* box = static_cast<const btBoxShape*>(compound->getChildShape(index));
            btVector3 he = box->getHalfExtentsWithMargin();
            btVector3 start = t.invXform(from);
            btVector3 d = t.getBasis().transpose() * (to - from);
            // The part of the ray still inside all slabs so far, beginning as the whole segment.
            float enter = 0, exit = 1;
            int axis = -1;
            float sign = 0;
            for (int k = 0; k < 3; ++k) {
                // Parallel to this pair of faces: a miss if it starts outside them, otherwise no
                // limit from this axis. This also avoids dividing by almost zero.
                if (std::fabs(d[k]) < 1e-12f) {
                    if (start[k] < -he[k] || start[k] > he[k]) return;
                    continue;
                }
                // With half extent 1, start -3 and d 4, the slab is entered at 0.5 and left at 1,
                // through the face at -1 with normal -1. A ray going the other way gets a > b,
                // hence the swap and the positive normal.
                float a = (-he[k] - start[k]) / d[k], b = (he[k] - start[k]) / d[k];
                float s = -1;
                if (a > b) {
                    std::swap(a, b);
                    s = 1;
                }
                // Strictly greater than 0 at first, so a ray that starts inside or on the faces
                // leaves axis at -1.
                if (a > enter) {
                    enter = a;
                    axis = k;
                    sign = s;
                }
                exit = std::min(exit, b);
                if (enter > exit) return;
            }
            if (axis < 0) return;  // the ray starts inside this box
            // Equal fractions pass, since ties are wanted later.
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
    Collider* c = structure.single->collider;
    for (auto& [fraction, info] : slabs.hits) {
        // A farther box may have been recorded before a nearer one was found: 0.6 and then 0.4
        // leaves both in the list, and the 0.6 is dropped here.
        if (!all && fraction > slabs.best) continue;
        RaycastHit hit;
        hit.distance = fraction * length;
        hit.point = FromBt(from.lerp(to, fraction));
        hit.normal = FromBt((world.getBasis() * info.second).normalized());
        hit.collider = c;
        hit.rigidbody = c->attachedRigidbody();
        hit.partIndex = structure.children[size_t(info.first)].part;
        out.push_back(hit);
    }
}
}  // namespace

void BulletPhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                                 uint32_t layerMask, bool hitTriggers, bool allHits, std::vector<RaycastHit>& out) {
    // The Bullet world must match the current transforms and shapes before it is asked.
    EntryKeeper{*this, *state}.SyncAll(false);
    // Gathers Bullet's hits and, on the side, the structures left to RayAgainstPlates. The list is
    // mutable because needsCollision is const, yet it is the place where each candidate object
    // turns up.
    struct Callback final : btCollisionWorld::RayResultCallback {
        QueryFilter filter;
        bool all;
        btVector3 from, to;
        float length;
        std::vector<RaycastHit>* out;
        mutable std::vector<ObjectEntry*> plates;  // structure colliders, tested below without Bullet
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            auto* entry = static_cast<ObjectEntry*>(obj->getUserPointer());
            if (!entry) return false;
            // A part index of 0 or more on the first child marks a compound of box parts.
            // Returning false keeps Bullet's own ray test off it.
            if (entry->single && entry->compound && !entry->children.empty() && entry->children.front().part >= 0) {
                if (filter.Accepts(entry->single->collider)) plates.push_back(entry);
                return false;
            }
            return true;
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            auto* entry = static_cast<ObjectEntry*>(r.m_collisionObject->getUserPointer());
            int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            int part;
            ColliderEntry* found = MapQueryChild(entry, index, part);
            // Returning the fraction unchanged leaves the ray's reach alone, so a refused collider
            // does not hide what lies behind it.
            if (!found || !filter.Accepts(found->collider)) return m_closestHitFraction;
            // A ray that starts inside a shape does not hit it.
            if (r.m_hitFraction <= 0) return m_closestHitFraction;
            btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                             : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            if (n.length2() > 0) n.normalize();
            RaycastHit hit;
            hit.distance = float(r.m_hitFraction) * length;
            hit.point = FromBt(from.lerp(to, r.m_hitFraction));
            hit.normal = FromBt(n);
            hit.collider = found->collider;
            hit.rigidbody = found->collider->attachedRigidbody();
            hit.partIndex = part;
            out->push_back(hit);
            m_collisionObject = r.m_collisionObject;
            // The reach is not shortened when all hits are wanted, so Bullet goes on reporting
            // farther ones.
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
        float start = origin[k], d = direction[k];
        if (std::fabs(d) < 1e-12f) continue;
        float a = (float(lo[k]) - start) / d, b = (float(hi[k]) - start) / d;
        // The larger of the two crossings is where the ray leaves this pair of planes, and the
        // smallest over the axes is where it leaves the bounds. From 0 along +x with bounds at
        // -100 and 100, a ray of 1000000 is cut to 101, one unit of slack included.
        exit = std::min(exit, std::max(a, b));
    }
    // The bounds lie wholly behind the origin, so there is nothing to hit.
    if (exit < 0) return;
    maxDistance = std::min(maxDistance, exit + 1.0f);
    cb.filter = {layerMask, hitTriggers};
    cb.all = allHits;
    cb.from = ToBt(origin);
    // The direction must have unit length, because distances are reported as the fraction times
    // maxDistance.
    cb.to = ToBt(origin + direction * maxDistance);
    cb.length = maxDistance;
    cb.out = &out;
    size_t first = out.size();
    state->world.rayTest(cb.from, cb.to, cb);
    // Has to follow Bullet's pass, which fills the list. The shortened length goes along, so both
    // kinds of hit measure distance alike.
    for (ObjectEntry* structure : cb.plates) RayAgainstPlates(*structure, cb.from, cb.to, maxDistance, allHits, out);
    if (!allHits && out.size() > first + 1) {
        // Keep only the nearest, with ties broken by collider id, as later steps expect.
        float best = out[first].distance;
        for (size_t i = first; i < out.size(); ++i) best = std::min(best, out[i].distance);
        // Several hits may survive: with the best at 10, everything up to about 10.000011 stays.
        std::erase_if(out, [&](const RaycastHit& h) { return h.distance > best * 1.000001f + 1e-6f; });
    }
}

namespace {
// Whether a sphere touches any box of a compound of box parts. Damage asks this for every point of every
// request, and Bullet's general test computes every contact with every box in reach; one is enough.
bool SphereTouchesPlates(ObjectEntry& structure, const btVector3& centre, float radius) {
    const btCompoundShape& compound = *structure.compound;
    const btDbvt* tree = compound.getDynamicAabbTree();
    if (!tree || !tree->m_root) return false;
    // Moving the sphere's centre into the compound's frame lets node bounds and child transforms
    // be used as they are; the radius is unaffected.
    const btVector3 c = structure.object->getWorldTransform().invXform(centre);
    const float r2 = radius * radius;
    // Distance from the centre to the nearest point of a box around the origin.
    auto reaches = [&](const btVector3& p, const btVector3& lo, const btVector3& hi) {
        // Clamping gives the box's point nearest to p, or p itself when inside. Touching counts: a
        // centre at x = 2 with radius 1 reaches a box that ends at x = 1.
        const btVector3 q(std::clamp(p.x(), lo.x(), hi.x()), std::clamp(p.y(), lo.y(), hi.y()),
                          std::clamp(p.z(), lo.z(), hi.z()));
        return (p - q).length2() <= r2;
    };
    // Depth first, stopping at the first box touched: Bullet's own walk would visit every box in reach. Nodes
    // whose bounds the sphere misses are passed over.
    thread_local std::vector<const btDbvtNode*> stack;
    // The stack keeps its memory between calls, and an early return leaves nodes on it, so it must
    // be emptied first.
    stack.clear();
    stack.push_back(tree->m_root);
    while (!stack.empty()) {
        const btDbvtNode* n = stack.back();
        stack.pop_back();
        if (!reaches(c, n->volume.Mins(), n->volume.Maxs())) continue;
        if (n->isinternal()) {
            // Pushed in reverse, so that the first child is looked at first.
            stack.push_back(n->childs[1]);
            stack.push_back(n->childs[0]);
            continue;
        }
        const int index = n->dataAsInt;
        const btTransform& t = compound.getChildTransform(index);
        const btVector3 he = static_cast<const btBoxShape*>(compound.getChildShape(index))->getHalfExtentsWithMargin();
        // A node's bounds are looser than a turned box, so a leaf within reach still needs this
        // exact test in the box's own frame.
        if (reaches(t.invXform(c), -he, he)) return true;
    }
    return false;
}
}  // namespace

void BulletPhysicsWorld::OverlapCapsule(const Vector3& a, const Vector3& b, float radius, uint32_t layerMask,
                                        bool hitTriggers, std::vector<Collider*>& out) {
    EntryKeeper{*this, *state}.SyncAll(false);
    // Keeps a zero or negative radius from giving Bullet an empty shape.
    float r = std::max(radius, 1e-4f);
    Vector3 axis = b - a;
    float length = axis.magnitude();
    std::unique_ptr<btConvexShape> shape;
    btTransform pose;
    pose.setIdentity();
    pose.setOrigin(ToBt((a + b) * 0.5f));
    // Ends that coincide give no axis to turn to, and dividing by the length below would fail, so
    // the capsule becomes a sphere.
    if (length < 1e-6f) {
        shape = std::make_unique<btSphereShape>(r);
    } else {
        // Bullet's capsule height runs between the centres of its two caps along y, which is
        // exactly the distance from a to b.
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
            auto* entry = static_cast<ObjectEntry*>(obj->getUserPointer());
            // The quick test handles spheres alone. For a longer capsule the structure goes
            // through Bullet's contact test like any other object.
            const bool platesForTheSphere = sphere && entry->single && entry->compound && !entry->children.empty() &&
                                            entry->children.front().part >= 0;
            if (platesForTheSphere) {
                if (filter.Accepts(entry->single->collider)) plates.push_back(entry);
                return false;
            }
            return true;
        }
        btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int index0,
                                 const btCollisionObjectWrapper* w1, int, int index1) override {
            // Bullet may hand over the pair in either order, so the probe's side is looked up
            // before the other side's index is read.
            bool probeFirst = w0->getCollisionObject() == probe;
            const btCollisionObjectWrapper* other = probeFirst ? w1 : w0;
            int index = probeFirst ? index1 : index0;
            auto* entry = static_cast<ObjectEntry*>(other->getCollisionObject()->getUserPointer());
            int part;
            ColliderEntry* found = MapQueryChild(entry, index, part);
            // Runs per contact, so one collider can be added more than once.
            if (found && filter.Accepts(found->collider)) out->push_back(found->collider);
            return 0;
        }
    } cb;
    cb.filter = {layerMask, hitTriggers};
    cb.probe = &probe;
    cb.out = &out;
    // Must use the same limit as the choice of shape above, since the structures set aside are
    // tested as spheres around `a`.
    cb.sphere = length < 1e-6f;
    state->world.contactTest(&probe, cb);
    for (ObjectEntry* structure : cb.plates)
        if (SphereTouchesPlates(*structure, ToBt(a), r)) out.push_back(structure->single->collider);
}
