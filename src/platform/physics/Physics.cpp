/*
 * Answers scene queries by checking the input, asking the current physics world and putting its
 * raw results into a fixed order. Rays are normalized and cut to length first, and both overlap
 * shapes share one path. The world is fetched on each call; without one, queries find nothing,
 * setters do nothing and getters return defaults.
 */
#include "platform/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/Transform.h"

namespace {
// The world's own flag counts only for UseGlobal; an explicit choice by the caller overrides it.
bool HitTriggers(PhysicsWorld& w, QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::UseGlobal ? w.queriesHitTriggers : q == QueryTriggerInteraction::Collide;
}

// Validates a ray; false (logged when the input is not finite) when it can hit nothing.
bool PrepareRay(const char* what, const Vector3& origin, const Vector3& direction, float& maxDistance, Vector3& unit) {
    // An infinite distance passes this test, as only NaN is refused; the limit below then cuts it
    // to kMaxRayDistance.
    if (!IsFinite(origin) || !IsFinite(direction) || std::isnan(maxDistance)) {
        Log::Warning(std::string(what) + ": non-finite origin, direction or distance refused");
        return false;
    }
    if (maxDistance <= 0) return false;
    if (maxDistance > Physics::kMaxRayDistance) maxDistance = Physics::kMaxRayDistance;
    // Squares are taken in double because they can leave the float range: a component of 1e30
    // squares to 1e60, far above the float maximum of about 3.4e38.
    double len = std::sqrt(double(direction.x) * direction.x + double(direction.y) * direction.y +
                           double(direction.z) * direction.z);
    if (len < 1e-12) return false;  // a zero direction has no ray
    unit = Vector3(float(direction.x / len), float(direction.y / len), float(direction.z / len));
    return true;
}

// Distance decides first, then creation order, then box part, so the result doesn't depend on the
// order in which the world reports hits. Two parts of one structure touched at the same distance
// give the lower part index.
bool HitBefore(const RaycastHit& a, const RaycastHit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    uint64_t ia = a.collider ? a.collider->id() : 0, ib = b.collider ? b.collider->id() : 0;
    if (ia != ib) return ia < ib;
    return a.partIndex < b.partIndex;
}

std::vector<Collider*> Overlap(const char* what, const Vector3& a, const Vector3& b, float radius, uint32_t mask,
                               QueryTriggerInteraction triggers) {
    std::vector<Collider*> out;
    if (!IsFinite(a) || !IsFinite(b) || !std::isfinite(radius)) {
        Log::Warning(std::string(what) + ": non-finite centre or radius refused");
        return out;
    }
    // A negative radius finds nothing and isn't logged; a radius of 0 still goes to the world as a
    // point or segment.
    if (radius < 0) return out;
    PhysicsWorld* w = PhysicsWorld::Get();
    if (!w) return out;
    w->OverlapCapsule(a, b, radius, mask, HitTriggers(*w, triggers), out);
    // Sorting comes before unique, which only removes neighbours: ids 7, 3, 7 become 3, 7, 7 and
    // then 3, 7.
    std::sort(out.begin(), out.end(), [](Collider* x, Collider* y) { return x->id() < y->id(); });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}
}  // namespace

Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask, QueryTriggerInteraction triggers) {
    // Cleared before any check, so after a miss the caller never reads a hit left from an earlier
    // query.
    hit = RaycastHit{};
    Vector3 unit;
    if (!PrepareRay("Physics.Raycast", origin, direction, maxDistance, unit)) return false;
    PhysicsWorld* w = PhysicsWorld::Get();
    if (!w) return false;
    std::vector<RaycastHit> hits;
    // The false asks for less than RaycastAll does, yet several hits may come back, so the nearest
    // is still picked below.
    w->Raycast(origin, unit, maxDistance, layerMask, HitTriggers(*w, triggers), false, hits);
    if (hits.empty()) return false;
    hit = *std::min_element(hits.begin(), hits.end(), HitBefore);
    return true;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                      RaycastHit& hit, QueryTriggerInteraction triggers) {
    return Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit, uint32_t layerMask) {
    // The unnormalized difference serves as the direction and its length as the distance: from (0,
    // 0, 0) to (0, 0, 5) casts along (0, 0, 1) for 5 metres. Equal ends give length 0 and so no
    // hit.
    Vector3 d = end - start;
    return Raycast(start, d, hit, d.magnitude(), layerMask);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            uint32_t layerMask, QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> hits;
    Vector3 unit;
    if (!PrepareRay("Physics.RaycastAll", origin, direction, maxDistance, unit)) return hits;
    PhysicsWorld* w = PhysicsWorld::Get();
    if (!w) return hits;
    w->Raycast(origin, unit, maxDistance, layerMask, HitTriggers(*w, triggers), true, hits);
    // The pass below depends on this order: the first hit seen of a collider is its nearest. Hits
    // A at 3, B at 4 and A at 6 become A at 3 and B at 4.
    std::sort(hits.begin(), hits.end(), HitBefore);
    // One hit per collider: its nearest.
    std::vector<RaycastHit> unique;
    unique.reserve(hits.size());
    for (auto& h : hits) {
        bool seen = false;
        // A linear search per hit, so the cost grows with hits times distinct colliders.
        for (auto& u : unique)
            if (u.collider == h.collider) { seen = true; break; }
        if (!seen) unique.push_back(h);
    }
    return unique;
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, uint32_t layerMask,
                                              QueryTriggerInteraction triggers) {
    // A sphere is a capsule whose two end points coincide.
    return Overlap("Physics.OverlapSphere", center, center, radius, layerMask, triggers);
}

std::vector<Collider*> Physics::OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                               uint32_t layerMask, QueryTriggerInteraction triggers) {
    return Overlap("Physics.OverlapCapsule", point0, point1, radius, layerMask, triggers);
}

bool Physics::CheckSphere(const Vector3& center, float radius, uint32_t layerMask, QueryTriggerInteraction triggers) {
    // Runs the full overlap, sorting included, so it costs as much as OverlapSphere; refused input
    // counts as no overlap.
    return !OverlapSphere(center, radius, layerMask, triggers).empty();
}

void Physics::SyncTransforms() {
    if (auto* w = PhysicsWorld::Get()) w->SyncTransforms();
}

// Does nothing without a world, and the setting isn't remembered for a world created later.
void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (auto* w = PhysicsWorld::Get()) w->IgnoreLayerCollision(layer1, layer2, ignore);
}
bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    auto* w = PhysicsWorld::Get();
    return w && w->GetIgnoreLayerCollision(layer1, layer2);
}
Vector3 Physics::gravity() {
    auto* w = PhysicsWorld::Get();
    // Without a world this is earth gravity along negative y, in metres per second squared.
    return w ? w->gravity() : Vector3(0, -9.81f, 0);
}
void Physics::SetGravity(const Vector3& g) {
    if (auto* w = PhysicsWorld::Get()) w->SetGravity(g);
}
bool Physics::queriesHitTriggers() {
    auto* w = PhysicsWorld::Get();
    // Reports true when there is no world, whatever was passed to SetQueriesHitTriggers before.
    return !w || w->queriesHitTriggers;
}
void Physics::SetQueriesHitTriggers(bool value) {
    if (auto* w = PhysicsWorld::Get()) w->queriesHitTriggers = value;
}
