#include "structures/PlateIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/core/Matrix4x4.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "structures/PlateGeometry.h"

PlateIndex::PlateIndex(const Transform& root) { Rebuild(root); }

void PlateIndex::Rebuild(const Transform& root) {
    static const std::string kPlateTag = "QuadTreePlate";
    const auto& children = root.Children();
    entries.clear();
    plates.clear();
    taken.clear();
    removed = 0;
    entries.reserve(children.size());
    plates.reserve(children.size());
    // A direct child's world centre and scale follow from the root's, in the same operations the child's own world
    // pose takes: reading them here spares settling the world pose of every plate.
    const Matrix4x4& toWorld = root.localToWorldMatrix();
    const Vector3 rootScale = root.lossyScale();
    for (Transform* child : children) {
        if (!child->IsAlive() || !child->gameObject()->CompareTag(kPlateTag)) continue;
        const Vector3 s = child->localScale();
        entries.push_back({toWorld.MultiplyPoint3x4(child->localPosition()),
                           PlateGeometry::GetVoxelSize(Vector3(rootScale.x * s.x, rootScale.y * s.y, rootScale.z * s.z))});
        plates.push_back(child->gameObject());
    }
    Followed(root);
}

bool PlateIndex::InStep(const Transform& root) const {
    return owner == &root && ownerPose == root.worldVersion() && ownerChildren == root.childListVersion();
}

void PlateIndex::Followed(const Transform& root) {
    owner = &root;
    ownerPose = root.worldVersion();
    ownerChildren = root.childListVersion();
}

void PlateIndex::ClearTaken() {
    // Slots handed out before this point are no longer used: a good moment to drop removed entries.
    if (removed >= 8 && removed * 2 > plates.size()) Compact();
    taken.assign(plates.size(), 0);
}

void PlateIndex::Compact() {
    size_t kept = 0;
    for (size_t i = 0; i < plates.size(); ++i) {
        if (!plates[i]) continue;
        entries[kept] = entries[i];
        plates[kept] = plates[i];
        ++kept;
    }
    entries.resize(kept);
    plates.resize(kept);
    removed = 0;
}

void PlateIndex::Remove(uint32_t slot) {
    if (slot >= plates.size() || !plates[slot]) return;
    plates[slot] = nullptr;
    entries[slot].size = -std::numeric_limits<float>::infinity();
    ++removed;
}

void PlateIndex::Add(Transform& plate) {
    entries.push_back({plate.position(), PlateGeometry::GetVoxelSize(plate.lossyScale())});
    plates.push_back(plate.gameObject());
    if (!taken.empty()) taken.push_back(0);
}

namespace {
// Whether `point` reaches a plate: the distance is at least each axis' offset, so most plates of a large structure
// fail before the root; the rest take Vector3::Distance(point, centre) < size + radius in the same precision.
bool Reaches(const Vector3& point, const Vector3& centre, float reach) {
    if (std::fabs(point.x - centre.x) >= reach || std::fabs(point.y - centre.y) >= reach ||
        std::fabs(point.z - centre.z) >= reach)
        return false;
    return Vector3::Distance(point, centre) < reach;
}
}  // namespace

void PlateIndex::QueryEach(const std::vector<Vector3>& points, uint64_t which, float radius,
                           std::vector<std::vector<uint32_t>>& perPoint) const {
    const size_t count = std::min<size_t>(points.size(), 64);
    perPoint.resize(std::max(perPoint.size(), count));
    for (size_t k = 0; k < count; ++k) perPoint[k].clear();
    // The box around the points that are asked: a plate it does not reach by its own reach on every axis is
    // reached by none of them, so most plates of a large structure take one test instead of one per point.
    Vector3 lo(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
               std::numeric_limits<float>::infinity());
    Vector3 hi = -lo;
    for (size_t k = 0; k < count; ++k)
        if ((which >> k) & 1u && std::isfinite(points[k].x) && std::isfinite(points[k].y) &&
            std::isfinite(points[k].z)) {  // other points reach no plate
            lo = Vector3::Min(lo, points[k]);
            hi = Vector3::Max(hi, points[k]);
        }
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const float reach = e.size + radius;
        // A little wider than the reach, so that rounding never drops a plate that Reaches takes.
        const float pad = reach * 1.001f + 1e-3f;
        if (!(e.centre.x > lo.x - pad && e.centre.x < hi.x + pad && e.centre.y > lo.y - pad &&
              e.centre.y < hi.y + pad && e.centre.z > lo.z - pad && e.centre.z < hi.z + pad))
            continue;
        for (size_t k = 0; k < count; ++k)
            if ((which >> k) & 1u && Reaches(points[k], e.centre, reach)) {
                perPoint[k].push_back(static_cast<uint32_t>(i));
                break;
            }
    }
}

void PlateIndex::Query(const Vector3& point, float radius, std::vector<SceneObject*>& out, bool unique,
                       std::vector<uint32_t>* slots) {
    if (unique && taken.size() != plates.size()) taken.resize(plates.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (!Reaches(point, e.centre, e.size + radius)) continue;
        if (unique) {
            if (taken[i]) continue;
            taken[i] = 1;
        }
        out.push_back(plates[i]);
        if (slots) slots->push_back(static_cast<uint32_t>(i));
    }
}
