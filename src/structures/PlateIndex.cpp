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
    grid.Reset(entries);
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
    grid.Reset(entries);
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
    grid.Insert(entries, static_cast<uint32_t>(entries.size() - 1));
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
    auto take = [&](size_t i) {
        const Entry& e = entries[i];
        const float reach = e.size + radius;
        // A little wider than the reach, so that rounding never drops a plate that Reaches takes.
        const float pad = reach * 1.001f + 1e-3f;
        if (!(e.centre.x > lo.x - pad && e.centre.x < hi.x + pad && e.centre.y > lo.y - pad &&
              e.centre.y < hi.y + pad && e.centre.z > lo.z - pad && e.centre.z < hi.z + pad))
            return;
        for (size_t k = 0; k < count; ++k)
            if ((which >> k) & 1u && Reaches(points[k], e.centre, reach)) {
                perPoint[k].push_back(static_cast<uint32_t>(i));
                break;
            }
    };
    thread_local std::vector<uint32_t> near;
    near.clear();
    if (!(lo.x <= hi.x) || !std::isfinite(radius)) return;  // no point reaches a plate
    if (grid.Near(lo, hi, grid.Largest() + radius, entries.size(), near)) {
        std::sort(near.begin(), near.end());  // child order
        for (uint32_t i : near) take(i);
    } else {
        for (size_t i = 0; i < entries.size(); ++i) take(i);
    }
}

void PlateIndex::Query(const Vector3& point, float radius, std::vector<SceneObject*>& out, bool unique,
                       std::vector<uint32_t>* slots) {
    if (unique && taken.size() != plates.size()) taken.resize(plates.size(), 0);
    auto take = [&](size_t i) {
        const Entry& e = entries[i];
        if (!Reaches(point, e.centre, e.size + radius)) return;
        if (unique) {
            if (taken[i]) return;
            taken[i] = 1;
        }
        out.push_back(plates[i]);
        if (slots) slots->push_back(static_cast<uint32_t>(i));
    };
    thread_local std::vector<uint32_t> near;
    near.clear();
    if (std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z) && std::isfinite(radius) &&
        grid.Near(point, point, grid.Largest() + radius, entries.size(), near)) {
        std::sort(near.begin(), near.end());  // child order
        for (uint32_t i : near) take(i);
        return;
    }
    for (size_t i = 0; i < entries.size(); ++i) take(i);
}

namespace {
constexpr int64_t kCellLimit = int64_t{1} << 20;  // 21 bits per axis in a key
}  // namespace

bool PlateIndex::Grid::CellOf(const Vector3& c, int64_t out[3]) const {
    for (int a = 0; a < 3; ++a) {
        const double f = std::floor(static_cast<double>(c[a]) / side);
        if (!(f > -static_cast<double>(kCellLimit) && f < static_cast<double>(kCellLimit - 1))) return false;
        out[a] = static_cast<int64_t>(f);
    }
    return true;
}

uint64_t PlateIndex::Grid::Key(const int64_t c[3]) {
    return static_cast<uint64_t>(c[0] + kCellLimit) | static_cast<uint64_t>(c[1] + kCellLimit) << 21 |
           static_cast<uint64_t>(c[2] + kCellLimit) << 42;
}

size_t PlateIndex::Grid::Hash(uint64_t key) {
    key ^= key >> 31;
    key *= 0x9E3779B97F4A7C15ull;
    key ^= key >> 29;
    return static_cast<size_t>(key);
}

PlateIndex::Grid::Cell& PlateIndex::Grid::Slot(uint64_t key) {
    if ((used + 1) * 2 > cells.size()) {
        std::vector<Cell> old;
        old.swap(cells);
        cells.assign(std::max<size_t>(64, old.size() * 2), Cell{});
        used = 0;
        for (const Cell& c : old)
            if (c.key != UINT64_MAX) Slot(c.key).head = c.head;
    }
    const size_t mask = cells.size() - 1;
    for (size_t s = Hash(key) & mask;; s = (s + 1) & mask) {
        if (cells[s].key == key) return cells[s];
        if (cells[s].key == UINT64_MAX) {
            cells[s].key = key;
            ++used;
            return cells[s];
        }
    }
}

uint32_t PlateIndex::Grid::Head(uint64_t key) const {
    if (cells.empty()) return kNone;
    const size_t mask = cells.size() - 1;
    for (size_t s = Hash(key) & mask;; s = (s + 1) & mask) {
        if (cells[s].key == key) return cells[s].head;
        if (cells[s].key == UINT64_MAX) return kNone;
    }
}

void PlateIndex::Grid::Reset(const std::vector<Entry>& entries) {
    cells.clear();
    used = 0;
    next.assign(entries.size(), kNone);
    largest = 0;
    any = false;
    // Cells about as large as the largest plate: a query then looks at a few cells around each point.
    for (const Entry& e : entries)
        if (std::isfinite(e.size)) largest = std::max(largest, e.size);
    side = std::max(largest, 0.05f);
    size_t expected = 64;
    while (expected < entries.size()) expected *= 2;
    cells.assign(expected * 2, Cell{});
    for (uint32_t i = 0; i < entries.size(); ++i) Insert(entries, i);
}

void PlateIndex::Grid::Insert(const std::vector<Entry>& entries, uint32_t entry) {
    if (next.size() <= entry) next.resize(size_t(entry) + 1, kNone);
    const Entry& e = entries[entry];
    int64_t c[3];
    // A plate with no finite centre or size is reached by no query.
    if (!std::isfinite(e.size) || !CellOf(e.centre, c)) return;
    largest = std::max(largest, e.size);
    lo = any ? Vector3::Min(lo, e.centre) : e.centre;
    hi = any ? Vector3::Max(hi, e.centre) : e.centre;
    any = true;
    Cell& cell = Slot(Key(c));
    next[entry] = cell.head;
    cell.head = entry;
}

bool PlateIndex::Grid::Near(const Vector3& from, const Vector3& to, float reach, size_t entryCount,
                            std::vector<uint32_t>& out) const {
    if (!any) return true;  // nothing to find
    if (!std::isfinite(reach)) return false;
    // A little wider than the reach, so that rounding never drops a plate that Reaches takes; no wider than the
    // centres in the grid.
    const float pad = reach * 1.001f + 1e-3f;
    const Vector3 a = Vector3::Max(from - Vector3::one * pad, lo), b = Vector3::Min(to + Vector3::one * pad, hi);
    if (!(a.x <= b.x && a.y <= b.y && a.z <= b.z)) return true;  // no centre that near
    int64_t ca[3], cb[3];
    if (!CellOf(a, ca) || !CellOf(b, cb)) return false;
    const double visits = double(cb[0] - ca[0] + 1) * double(cb[1] - ca[1] + 1) * double(cb[2] - ca[2] + 1);
    if (visits * 4 > double(entryCount) + 64) return false;
    int64_t c[3];
    for (c[0] = ca[0]; c[0] <= cb[0]; ++c[0])
        for (c[1] = ca[1]; c[1] <= cb[1]; ++c[1])
            for (c[2] = ca[2]; c[2] <= cb[2]; ++c[2])
                for (uint32_t e = Head(Key(c)); e != kNone; e = next[e]) out.push_back(e);
    return true;
}
