#include "platform/physics/CollisionMesh.h"

#include <cmath>

#include "platform/core/Log.h"

std::shared_ptr<CollisionMesh> CollisionMesh::FromTriangles(std::vector<Vector3> vertices, std::vector<uint32_t> indices) {
    auto m = std::make_shared<CollisionMesh>();
    m->vertices = std::move(vertices);
    m->indices = std::move(indices);
    m->Sanitize();
    m->RecalculateBounds();
    return m;
}

void CollisionMesh::RecalculateBounds() {
    bool any = false;
    Vector3 lo, hi;
    auto add = [&](const Vector3& p) {
        if (!IsFinite(p)) return;
        if (!any) { lo = hi = p; any = true; return; }
        lo = Vector3::Min(lo, p);
        hi = Vector3::Max(hi, p);
    };
    if (!boxParts.empty()) {
        // Structures repeat a few plate sizes and turns: the extent of the last shape is reused while they repeat.
        const BoxPart* last = nullptr;
        Vector3 e;
        for (const BoxPart& b : boxParts) {
            // Exact comparison: Quaternion's == allows a small angle.
            const bool same = last && b.rotation.x == last->rotation.x && b.rotation.y == last->rotation.y &&
                              b.rotation.z == last->rotation.z && b.rotation.w == last->rotation.w &&
                              b.halfExtents == last->halfExtents;
            if (!same) {
                // The rotated box's extent along each world axis.
                Vector3 ax = b.rotation * Vector3(b.halfExtents.x, 0, 0);
                Vector3 ay = b.rotation * Vector3(0, b.halfExtents.y, 0);
                Vector3 az = b.rotation * Vector3(0, 0, b.halfExtents.z);
                e = Vector3(std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
                            std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                            std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z));
                last = &b;
            }
            add(b.center - e);
            add(b.center + e);
        }
    } else {
        for (const Vector3& v : vertices) add(v);
    }
    localBounds = Bounds();
    if (any) localBounds.SetMinMax(lo, hi);
}

bool CollisionMesh::Sanitize() {
    size_t before = indices.size() + boxParts.size();
    std::vector<uint32_t> kept;
    kept.reserve(indices.size());
    size_t n = vertices.size();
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
    bool clean = indices.size() + boxParts.size() == before;
    if (!clean) Log::Warning("Collision mesh: bad triangles or box parts were dropped");
    return clean;
}
