#include "structures/PlateFaceCulling.h"

#include <cmath>
#include <cstring>

namespace {
// Positions and sizes are compared in units of 1/512 m: far finer than any plate, far coarser than float error.
constexpr float kUnitsPerMetre = 512;
constexpr int64_t kCoordLimit = int64_t{1} << 20;  // 21 signed bits per coordinate: +-2048 m around the root
constexpr int kMaxRotations = 4096;                // 12 bits in the key

bool Quantize(float v, int64_t& out) {
    const float f = v * kUnitsPerMetre;
    // Also false for NaN.
    if (!(f > -static_cast<float>(kCoordLimit - 1) && f < static_cast<float>(kCoordLimit - 1))) return false;
    out = static_cast<int64_t>(f + (f >= 0 ? 0.5f : -0.5f));
    return true;
}

uint64_t Hash(uint64_t a, uint64_t b) {
    uint64_t h = a ^ (b * 0x9E3779B97F4A7C15ull) ^ (b >> 29);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

bool SamePose(const PlatePose& a, const PlatePose& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

void PlateFaceCulling::FaceTable::Reset(size_t expected) {
    size_t size = 64;
    while (size < expected * 2) size *= 2;
    slots.assign(size, Slot{});
    live = used = 0;
}

uint32_t PlateFaceCulling::FaceTable::Find(const Key& k) const {
    if (slots.empty()) return kNone;
    const size_t mask = slots.size() - 1;
    for (size_t s = Hash(k.place, k.shape) & mask;; s = (s + 1) & mask) {
        const Slot& slot = slots[s];
        if (slot.state == 0) return kNone;
        if (slot.state == 1 && slot.key == k) return slot.id;
    }
}

void PlateFaceCulling::FaceTable::Insert(const Key& k, uint32_t id) {
    if (slots.empty() || (used + 1) * 2 > slots.size()) Grow();
    const size_t mask = slots.size() - 1;
    for (size_t s = Hash(k.place, k.shape) & mask;; s = (s + 1) & mask) {
        Slot& slot = slots[s];
        if (slot.state == 1) continue;
        used += slot.state == 0;
        slot = {k, id, 1};
        ++live;
        return;
    }
}

void PlateFaceCulling::FaceTable::Erase(const Key& k, uint32_t id) {
    if (slots.empty()) return;
    const size_t mask = slots.size() - 1;
    for (size_t s = Hash(k.place, k.shape) & mask;; s = (s + 1) & mask) {
        Slot& slot = slots[s];
        if (slot.state == 0) return;
        if (slot.state == 1 && slot.id == id && slot.key == k) {
            slot.state = 2;
            --live;
            return;
        }
    }
}

void PlateFaceCulling::FaceTable::Grow() {
    std::vector<Slot> old;
    old.swap(slots);
    Reset(live * 2 + 32);
    for (const Slot& s : old)
        if (s.state == 1) Insert(s.key, s.id);
}

void PlateFaceCulling::Clear() {
    poses.clear();
    ids.clear();
    faces.clear();
    lastMasks.clear();
    plusFaces = FaceTable();
    minusFaces = FaceTable();
    rotations.clear();
    lastRotation = -1;
    nextId = 0;
    ++generation;
}

int PlateFaceCulling::RotationId(const Quaternion& q) {
    // q and -q turn alike.
    Quaternion c = (q.w < 0 || (q.w == 0 && q.x < 0)) ? Quaternion(-q.x, -q.y, -q.z, -q.w) : q;
    for (size_t i = rotations.size(); i-- > 0;) {
        const Quaternion& r = rotations[i].q;
        if (std::fabs(r.x - c.x) < 1e-5f && std::fabs(r.y - c.y) < 1e-5f && std::fabs(r.z - c.z) < 1e-5f &&
            std::fabs(r.w - c.w) < 1e-5f)
            return static_cast<int>(i);
    }
    if (static_cast<int>(rotations.size()) >= kMaxRotations) return -1;
    rotations.push_back({c, {c * Vector3::right, c * Vector3::up, c * Vector3::forward}});
    return static_cast<int>(rotations.size()) - 1;
}

PlateFaceCulling::Faces PlateFaceCulling::FacesOf(const PlatePose& p) {
    Faces f;
    // The plates of one wall share their rotation: look it up once.
    if (lastRotation < 0 || std::memcmp(&lastQ, &p.rotation, sizeof lastQ) != 0) {
        lastRotation = RotationId(p.rotation);
        lastQ = p.rotation;
    }
    const int rot = lastRotation;
    if (rot < 0) return f;
    int64_t size[3];
    // Two units at least, so that a plate's two faces on one axis never share a key.
    for (int a = 0; a < 3; ++a)
        if (!Quantize(p.scale[a], size[a]) || size[a] < 2) return f;
    const Vector3* axes = rotations[static_cast<size_t>(rot)].axes;
    for (int a = 0; a < 3; ++a) {
        const Vector3 half = axes[a] * (p.scale[a] * 0.5f);
        const Vector3 ends[2] = {p.position + half, p.position - half};
        Key* out[2] = {&f.plus[a], &f.minus[a]};
        const uint64_t shape = static_cast<uint64_t>(rot) | static_cast<uint64_t>(a) << 12 |
                               static_cast<uint64_t>(size[(a + 1) % 3]) << 14 |
                               static_cast<uint64_t>(size[(a + 2) % 3]) << 35;
        for (int e = 0; e < 2; ++e) {
            int64_t c[3];
            for (int k = 0; k < 3; ++k)
                if (!Quantize(ends[e][k], c[k])) return f;
            out[e]->place = static_cast<uint64_t>(c[0] + kCoordLimit) | static_cast<uint64_t>(c[1] + kCoordLimit) << 21 |
                            static_cast<uint64_t>(c[2] + kCoordLimit) << 42;
            out[e]->shape = shape;
        }
    }
    f.usable = true;
    return f;
}

void PlateFaceCulling::Remove(uint32_t id, const Faces& f, std::vector<uint32_t>& dirty) {
    if (!f.usable) return;
    for (int a = 0; a < 3; ++a) {
        plusFaces.Erase(f.plus[a], id);
        minusFaces.Erase(f.minus[a], id);
        if (uint32_t n = minusFaces.Find(f.plus[a]); n != FaceTable::kNone) dirty.push_back(n);
        if (uint32_t n = plusFaces.Find(f.minus[a]); n != FaceTable::kNone) dirty.push_back(n);
    }
}

void PlateFaceCulling::Add(uint32_t id, Faces& f, std::vector<uint32_t>& dirty, bool findNeighbours) {
    if (findNeighbours) dirty.push_back(id);
    if (f.duplicate) f.usable = true;
    f.duplicate = false;
    if (!f.usable) return;
    // Of plates lying exactly on each other only the first takes part, as if the others were not there.
    for (int a = 0; a < 3; ++a)
        if (plusFaces.Contains(f.plus[a]) || minusFaces.Contains(f.minus[a])) {
            f.usable = false;
            f.duplicate = true;
            return;
        }
    for (int a = 0; a < 3; ++a) {
        plusFaces.Insert(f.plus[a], id);
        minusFaces.Insert(f.minus[a], id);
    }
    if (!findNeighbours) return;
    for (int a = 0; a < 3; ++a) {
        if (uint32_t n = minusFaces.Find(f.plus[a]); n != FaceTable::kNone) dirty.push_back(n);
        if (uint32_t n = plusFaces.Find(f.minus[a]); n != FaceTable::kNone) dirty.push_back(n);
    }
}

uint8_t PlateFaceCulling::MaskOf(uint32_t id, const Faces& f) const {
    if (!f.usable) return 0;
    uint8_t m = 0;
    for (int a = 0; a < 3; ++a) {
        if (uint32_t n = plusFaces.Find(f.minus[a]); n != FaceTable::kNone && n != id) m |= FaceBit(a, true);
        if (uint32_t n = minusFaces.Find(f.plus[a]); n != FaceTable::kNone && n != id) m |= FaceBit(a, false);
    }
    return m;
}

void PlateFaceCulling::Update(const std::vector<PlatePose>& plates, std::vector<uint8_t>& masks) {
    const size_t n = plates.size();
    // Ids only grow; start afresh before they spread far beyond the plates there are.
    if (nextId > 4 * n + 4096 || nextId > UINT32_MAX / 2) Clear();
    // Counting afresh: every plate is looked at once at the end, so nobody's neighbours need finding.
    const bool fresh = poses.empty();
    if (fresh) {
        plusFaces.Reset(n * 3);
        minusFaces.Reset(n * 3);
    }

    thread_local std::vector<uint32_t> dirty;
    std::vector<uint32_t>& newIds = spareIds;
    std::vector<Faces>& newFaces = spareFaces;
    thread_local std::vector<size_t> removed, added, duplicates;
    newIds.resize(n);
    newFaces.resize(n);
    masks.resize(n);
    removed.clear();
    added.clear();
    duplicates.clear();
    dirty.clear();

    // Plates keep their order; new ones come after them. A plate that differs from the next old one is taken as
    // the old one gone, unless no old ones are left.
    size_t j = 0;
    for (size_t i = 0; i < n; ++i) {
        while (j < poses.size() && !SamePose(poses[j], plates[i])) removed.push_back(j++);
        if (j < poses.size()) {
            newIds[i] = ids[j];
            newFaces[i] = faces[j];
            masks[i] = lastMasks[j];
            if (faces[j].duplicate) duplicates.push_back(i);
            ++j;
        } else {
            added.push_back(i);
        }
    }
    while (j < poses.size()) removed.push_back(j++);

    for (size_t r : removed) Remove(ids[r], faces[r], dirty);
    // A plate that lay on one now gone may take its place; kept plates all come before new ones, as in a fresh count.
    if (!removed.empty())
        for (size_t d : duplicates) Add(newIds[d], newFaces[d], dirty, true);
    for (size_t a : added) {
        newIds[a] = nextId++;
        newFaces[a] = FacesOf(plates[a]);
        Add(newIds[a], newFaces[a], dirty, !fresh);
    }

    if (fresh) {
        for (size_t i = 0; i < n; ++i) masks[i] = MaskOf(newIds[i], newFaces[i]);
    } else if (!dirty.empty()) {
        thread_local std::vector<int32_t> indexOfId;
        indexOfId.assign(nextId, -1);
        for (size_t i = 0; i < n; ++i) indexOfId[newIds[i]] = static_cast<int32_t>(i);
        for (uint32_t id : dirty)
            if (int32_t k = indexOfId[id]; k >= 0) {
                masks[static_cast<size_t>(k)] = MaskOf(id, newFaces[static_cast<size_t>(k)]);
                indexOfId[id] = -1;  // once is enough
            }
    }

    poses.assign(plates.begin(), plates.end());
    ids.swap(newIds);
    faces.swap(newFaces);
    lastMasks.assign(masks.begin(), masks.end());
    if (fresh) {
        // Hits add plates: give the spares room for a quarter more now, touched, so rebuilds take no page faults.
        const size_t room = n + n / 4;
        spareIds.resize(room);
        spareIds.clear();
        spareFaces.resize(room);
        spareFaces.clear();
        poses.reserve(room);
        lastMasks.reserve(room);
    }
}
