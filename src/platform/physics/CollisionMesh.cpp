/*
 * Builds, checks and recycles the geometry of mesh colliders. Triangle input is sanitized before
 * its bounds are taken, while box parts take their bounds straight away. Bounds are stored, not
 * computed on demand, so whoever edits the geometry must refresh them. A mesh with a single owner
 * can be emptied and filled again, which saves allocations when structures are rebuilt often.
 */
#include "platform/physics/CollisionMesh.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "platform/core/Log.h"

std::shared_ptr<CollisionMesh> CollisionMesh::FromTriangles(std::vector<Vector3> vertices, std::vector<uint32_t> indices) {
    auto m = std::make_shared<CollisionMesh>();
    m->vertices = std::move(vertices);
    m->indices = std::move(indices);
    // Bad triangles go first, but their vertices stay, so a finite vertex that no triangle uses
    // still widens the bounds.
    m->Sanitize();
    m->RecalculateBounds();
    return m;
}

namespace {
// The extent of a turned box along each axis of the mesh.
Vector3 TurnedExtent(const BoxPart& b) {
    // Each half-axis is turned separately and the absolute parts are summed: half-size (2, 1, 1)
    // turned 90 degrees about z gives (1, 2, 1).
    Vector3 ax = b.rotation * Vector3(b.halfExtents.x, 0, 0);
    Vector3 ay = b.rotation * Vector3(0, b.halfExtents.y, 0);
    Vector3 az = b.rotation * Vector3(0, 0, b.halfExtents.z);
    return Vector3(std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x), std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                   std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z));
}

// Exact comparison: Quaternion's == allows a small angle.
bool SameShape(const BoxPart& a, const BoxPart& b) {
    return a.rotation.x == b.rotation.x && a.rotation.y == b.rotation.y && a.rotation.z == b.rotation.z &&
           a.rotation.w == b.rotation.w && a.halfExtents == b.halfExtents;
}

// Bounds of box parts in one lean pass; false when some part is not finite.
bool FiniteBoxBounds(const std::vector<BoxPart>& parts, Bounds& out) {
    if (parts.empty()) return false;
    // Structures repeat a few plate sizes and turns: the extent of the last shape is reused while they repeat.
    const BoxPart* shape = &parts.front();
    Vector3 e = TurnedExtent(*shape);
    Vector3 lo = shape->center - e, hi = shape->center + e;
    bool ok = true;
    for (const BoxPart& b : parts) {
        // Compares with the last differing part, not the first, so a run of equal parts costs one
        // TurnedExtent.
        if (!SameShape(b, *shape)) {
            e = TurnedExtent(b);
            shape = &b;
        }
        const Vector3 a = b.center - e, z = b.center + e;
        constexpr float kMax = std::numeric_limits<float>::max();  // NaN fails every comparison
        // Infinity exceeds kMax and so fails too. The single & evaluates all six tests without
        // branching.
        ok &= (std::fabs(a.x) <= kMax) & (std::fabs(a.y) <= kMax) & (std::fabs(a.z) <= kMax) &
              (std::fabs(z.x) <= kMax) & (std::fabs(z.y) <= kMax) & (std::fabs(z.z) <= kMax);
        lo = Vector3::Min(lo, a);
        hi = Vector3::Max(hi, z);
    }
    // On failure out keeps its old value, and the caller falls back to its slower pass.
    if (ok) out.SetMinMax(lo, hi);
    return ok;
}
}  // namespace

std::shared_ptr<CollisionMesh> CollisionMesh::Reuse(const std::shared_ptr<const CollisionMesh>& previous) {
    // A count of 1 means the caller's own pointer is the only owner, so nobody else can see the
    // contents change. Dropping const is allowed because these meshes are created non-const by
    // make_shared.
    if (!previous || previous.use_count() != 1) return std::make_shared<CollisionMesh>();
    return std::const_pointer_cast<CollisionMesh>(previous);
}

std::shared_ptr<CollisionMesh> CollisionMesh::Refill(const std::shared_ptr<const CollisionMesh>& previous) {
    auto m = Reuse(previous);
    m->vertices.clear();
    m->indices.clear();
    m->boxParts.clear();
    // The old numbers described the old parts; keeping them would let a collider be patched from
    // the wrong mesh.
    m->serial = 0;
    m->editedFrom = 0;
    m->editedParts.clear();
    m->editedOrigins.clear();
    return m;
}

uint64_t CollisionMesh::NewSerial() {
    // Starts at 1 because 0 means no serial; atomic, so that threads never draw the same number.
    static std::atomic<uint64_t> next{1};
    return next++;
}

void CollisionMesh::RecalculateBounds() {
    // Stays the default box when there is no finite point at all.
    localBounds = Bounds();
    if (FiniteBoxBounds(boxParts, localBounds)) return;
    bool any = false;
    Vector3 lo, hi;
    auto add = [&](const Vector3& p) {
        // One bad vertex is skipped here rather than spoiling the whole box.
        if (!IsFinite(p)) return;
        if (!any) { lo = hi = p; any = true; return; }
        lo = Vector3::Min(lo, p);
        hi = Vector3::Max(hi, p);
    };
    if (!boxParts.empty()) {
        // Only boxes with non-finite values get here: the corners that are finite count.
        for (const BoxPart& b : boxParts) {
            const Vector3 e = TurnedExtent(b);
            add(b.center - e);
            add(b.center + e);
        }
    } else {
        for (const Vector3& v : vertices) add(v);
    }
    if (any) localBounds.SetMinMax(lo, hi);
}

bool CollisionMesh::Sanitize() {
    size_t before = indices.size() + boxParts.size();
    std::vector<uint32_t> kept;
    kept.reserve(indices.size());
    size_t n = vertices.size();
    // One or two indices left over at the end form no triangle and are dropped, which also counts
    // as unclean.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= n || b >= n || c >= n) continue;
        if (!IsFinite(vertices[a]) || !IsFinite(vertices[b]) || !IsFinite(vertices[c])) continue;
        kept.insert(kept.end(), {a, b, c});
    }
    indices = std::move(kept);
    std::erase_if(boxParts, [](const BoxPart& p) {
        return !IsFinite(p.center) || !IsFinite(p.halfExtents) || !IsFinite(p.rotation) || p.halfExtents.x < 0 ||
               p.halfExtents.y < 0 || p.halfExtents.z < 0;
    });
    // Things are only ever removed, so an equal total proves that nothing was dropped.
    bool clean = indices.size() + boxParts.size() == before;
    if (!clean) {
        Log::Warning("Collision mesh: bad triangles or box parts were dropped");
        serial = editedFrom = 0;  // no longer the parts those numbers stand for
        editedParts.clear();
        editedOrigins.clear();
    }
    return clean;
}
