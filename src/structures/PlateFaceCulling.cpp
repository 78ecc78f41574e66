#include "structures/PlateFaceCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "structures/GrowthRoom.h"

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

uint64_t SlotHash(uint64_t a, uint64_t b) {
    uint64_t h = a ^ (b * 0x9E3779B97F4A7C15ull) ^ (b >> 29);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Bit for bit, in words: the library's memcmp is not inlined at this size and would be most of an unchanged rebuild.
bool SamePose(const PlatePose& a, const PlatePose& b) {
    static_assert(sizeof(PlatePose) == 40, "a pose is ten floats");
    uint64_t x[5], y[5];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3]) | (x[4] ^ y[4])) == 0;
}
}  // namespace

size_t PlateFaceCulling::FaceTable::SizeFor(size_t expected) {
    size_t size = 64;
    while (size < expected * 2) size *= 2;
    return size;
}

void PlateFaceCulling::FaceTable::Reset(size_t expected) {
    slots.assign(SizeFor(expected), Slot{});
    used = 0;
    next = {};
    nextSize = 0;
    old = {};
    oldAt = oldLeft = 0;
}

void PlateFaceCulling::FaceTable::PrepareGrowth() {
    // From about a third full: growing comes at half. Small tables grow at once in little time.
    if (!old.empty() || slots.size() < kPreparedFrom || used * 3 < slots.size()) return;
    const size_t target = slots.size() * 2;
    if (nextSize != target) {
        next = {};
        next.reserve(target);
        nextSize = target;
        preparedFrom = used;
    }
    // Ready by the time the table is half full, at whatever pace it fills: in step with it from where it was when
    // this began (a large structure may start well past a third), a little ahead. Small steps: the new memory is a
    // page fault per 4 KB, and a hit's rebuild must stay short.
    const size_t full = slots.size() / 2, start = std::min(preparedFrom, full - 1);
    const size_t due = used >= full ? target : target * (used - start) / (full - start) + target / 256;
    const size_t want = std::min(target, std::max(due, next.size() + target / 1024));
    if (next.size() < want) next.resize(want);
}

void PlateFaceCulling::FaceTable::Insert(const Slot& o) {
    const size_t mask = slots.size() - 1;
    size_t s = SlotHash(o.key.place, o.key.shape) & mask;
    while (slots[s].key.place != kEmpty) s = (s + 1) & mask;
    slots[s] = o;
    ++used;
}

void PlateFaceCulling::FaceTable::MoveOn(size_t count, const std::vector<uint32_t>& serials) {
    const size_t end = std::min(old.size(), oldAt + count);
    for (; oldAt < end; ++oldAt) {
        Slot& o = old[oldAt];
        if (o.key.place == kEmpty || o.key.place == kMoved) continue;
        // A slot no plate holds any more is dropped on the way, as a sweep would.
        if (Held(o, serials)) Insert(o);
        o.key.place = kMoved;  // still not empty, so that searches in the old table pass on beyond it
        --oldLeft;
    }
    if (oldAt == old.size()) {
        old = {};
        oldAt = oldLeft = 0;
    }
}

PlateFaceCulling::FaceTable::Slot* PlateFaceCulling::FaceTable::InOld(const Key& k) {
    if (old.empty()) return nullptr;
    const size_t mask = old.size() - 1;
    for (size_t s = SlotHash(k.place, k.shape) & mask; old[s].key.place != kEmpty; s = (s + 1) & mask)
        if (old[s].key == k) return &old[s];
    return nullptr;
}

void PlateFaceCulling::FaceTable::Reserve(size_t more, const std::vector<uint32_t>& serials) {
    if (!old.empty()) MoveOn(kMoveStep, serials);
    // What is left in the old table may all come over: room for it too.
    if (!slots.empty() && (used + oldLeft + more) * 2 <= slots.size()) return;
    if (!old.empty()) MoveOn(old.size(), serials);
    if (!slots.empty() && (used + more) * 2 <= slots.size()) return;
    Grow(more, serials);
}

void PlateFaceCulling::FaceTable::Grow(size_t more, const std::vector<uint32_t>& serials) {
    std::vector<Slot> previous;
    previous.swap(slots);
    // Grown to a quarter more than the live places: at most two fifths full afterwards, so that the next sweep is
    // a good way off. The slots in use count at least the live places, so a table made ready for them will do.
    const size_t bound = used + more;
    if (nextSize > 0 && next.size() == nextSize && SizeFor(bound + bound / 4 + 32) <= nextSize) {
        // The slots move over a few at a time from here on; MoveOn drops those no plate holds.
        slots.swap(next);
        next = {};
        nextSize = 0;
        old.swap(previous);
        oldAt = 0;
        oldLeft = used;
        used = 0;
        return;
    }
    size_t live = 0;
    for (const Slot& o : previous) live += Held(o, serials);
    Reset((live + more) + (live + more) / 4 + 32);
    for (const Slot& o : previous)
        if (Held(o, serials)) Insert(o);
}

PlateFaceCulling::FaceTable::Slot& PlateFaceCulling::FaceTable::Get(const Key& k, const std::vector<uint32_t>& serials) {
    Reserve(1, serials);
    const size_t mask = slots.size() - 1;
    Slot* gone = nullptr;
    for (size_t s = SlotHash(k.place, k.shape) & mask;; s = (s + 1) & mask) {
        Slot& slot = slots[s];
        if (slot.key == k) return slot;
        if (slot.key.place != kEmpty) {
            if (!gone && !Held(slot, serials)) gone = &slot;
            continue;
        }
        // Not there: take the first slot passed whose plates have gone, or this empty one, for what the old table
        // still holds of it or for a new slot.
        Slot& out = gone ? *gone : slot;
        used += &out == &slot;
        if (Slot* was = InOld(k)) {
            out = *was;
            was->key.place = kMoved;
            --oldLeft;
        } else {
            out = Slot{k, {}};
        }
        return out;
    }
}

void PlateFaceCulling::Clear() {
    poses.clear();
    ids.clear();
    removedIds.clear();
    facesOf.clear();
    maskOf.clear();
    serialOf.clear();
    neighboursOf.clear();
    poseOf.clear();
    orderOf.clear();
    liveOf.clear();
    nextOrder = 0;
    listed = true;
    started = false;
    changed.clear();
    freeIds.clear();
    duplicateIds.clear();
    table = FaceTable();
    rotations.clear();
    lastRotation = -1;
    nextId = 0;
    generation += 2;  // with the next call's one, never what a reader of the last call expects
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
        Key* out[2] = {&f.face[a * 2], &f.face[a * 2 + 1]};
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

uint32_t PlateFaceCulling::NewId() {
    if (!freeIds.empty()) {
        const uint32_t id = freeIds.back();
        freeIds.pop_back();
        return id;
    }
    const uint32_t id = nextId++;
    if (facesOf.size() <= id) {
        // Reserved well ahead, filled a little at a time: a hit's rebuild neither moves these nor fills much.
        const size_t size = size_t(id) + 1 + 256;
        GrowRoom(facesOf, size);
        GrowRoom(maskOf, size);
        GrowRoom(serialOf, size);
        GrowRoom(neighboursOf, size);
        GrowRoom(poseOf, size);
        GrowRoom(orderOf, size);
        GrowRoom(liveOf, size);
        facesOf.resize(size);
        maskOf.resize(facesOf.size(), 0);
        serialOf.resize(facesOf.size(), 0);
        neighboursOf.resize(facesOf.size());
        poseOf.resize(facesOf.size());
        orderOf.resize(facesOf.size(), 0);
        liveOf.resize(facesOf.size(), 0);
    }
    return id;
}

void PlateFaceCulling::Remove(uint32_t id) {
    Faces& f = facesOf[id];
    if (f.duplicate) std::erase(duplicateIds, id);
    // The neighbours' faces there can be seen again. The places of this plate's own faces are left as they are:
    // with its serial moved on, they read as free.
    Neighbours& mine = neighboursOf[id];
    for (int k = 0; k < 6; ++k) {
        const uint32_t other = mine.of[k];
        if (other == kNone) continue;
        maskOf[other] &= static_cast<uint8_t>(~(1u << (k ^ 1)));
        neighboursOf[other].of[k ^ 1] = kNone;
        mine.of[k] = kNone;
        changed.push_back(other);
    }
    ++serialOf[id];
    f = Faces{};
    maskOf[id] = 0;
    liveOf[id] = 0;
    changed.push_back(id);
}

bool PlateFaceCulling::Add(uint32_t id) {
    Faces& f = facesOf[id];
    maskOf[id] = 0;
    changed.push_back(id);
    if (f.duplicate) f.usable = true;
    f.duplicate = false;
    if (!f.usable) return true;
    table.Reserve(6, serialOf);  // the slots found below stay where they are
    FaceTable::Slot* slots[6];
    int claimed = 0;
    for (; claimed < 6; ++claimed) {
        FaceTable::Slot& slot = table.Get(f.face[claimed], serialOf);
        Side& own = slot.side[claimed & 1];
        if (Live(own)) break;
        // Claimed at once: a slot with no plate on either side would be free for the next face's place.
        own = {id, serialOf[id]};
        slots[claimed] = &slot;
    }
    if (claimed < 6) {
        for (int k = 0; k < claimed; ++k) slots[k]->side[k & 1] = Side{};
        // Of plates lying exactly on each other only the first takes part, as if the others were not there.
        f.usable = false;
        f.duplicate = true;
        duplicateIds.push_back(id);
        return false;
    }
    Neighbours& mine = neighboursOf[id];
    for (int k = 0; k < 6; ++k) {
        const Side& other = slots[k]->side[1 - (k & 1)];
        if (Live(other)) {
            maskOf[id] |= static_cast<uint8_t>(1u << k);
            maskOf[other.id] |= static_cast<uint8_t>(1u << (k ^ 1));
            mine.of[k] = other.id;
            neighboursOf[other.id].of[k ^ 1] = id;
            changed.push_back(other.id);
        }
    }
    return true;
}

void PlateFaceCulling::Update(const std::vector<PlatePose>& plates, std::vector<uint8_t>& masks) {
    if (!listed) ListInOrder();
    const size_t n = plates.size();
    ++generation;
    started = true;
    changed.clear();
    if (poses.empty())
        table.Reset(n * 4);  // a wall's plates have about four faces each that no other shares
    else
        table.PrepareGrowth();

    std::vector<uint32_t>& newIds = spareIds;
    thread_local std::vector<size_t> added;
    newIds.resize(n);
    masks.resize(n);
    removedIds.clear();
    added.clear();

    // Plates keep their order; new ones come after them. A plate that differs from the next old one is taken as
    // the old one gone, unless no old ones are left.
    size_t j = 0;
    for (size_t i = 0; i < n; ++i) {
        while (j < poses.size() && !SamePose(poses[j], plates[i])) removedIds.push_back(ids[j++]);
        if (j < poses.size())
            newIds[i] = ids[j++];
        else
            added.push_back(i);
    }
    while (j < poses.size()) removedIds.push_back(ids[j++]);

    for (uint32_t id : removedIds) Remove(id);
    // A plate that lay on one now gone may take its place; kept plates all come before new ones, as in a fresh
    // count, and among themselves go in plate order.
    if (!removedIds.empty() && !duplicateIds.empty()) {
        thread_local std::vector<uint8_t> waiting;
        waiting.assign(facesOf.size(), 0);
        for (uint32_t id : duplicateIds) waiting[id] = 1;
        duplicateIds.clear();
        for (size_t i = 0; i < n && i < (added.empty() ? n : added.front()); ++i)
            if (waiting[newIds[i]]) Add(newIds[i]);
    }
    freeIds.insert(freeIds.end(), removedIds.begin(), removedIds.end());
    for (size_t a : added) {
        const uint32_t id = NewId();
        newIds[a] = id;
        facesOf[id] = FacesOf(plates[a]);
        poseOf[id] = plates[a];
        liveOf[id] = 1;
        Add(id);
    }
    for (size_t i = 0; i < n; ++i) {
        masks[i] = maskOf[newIds[i]];
        orderOf[newIds[i]] = nextOrder + i;
    }
    nextOrder += n;

    const bool fresh = poses.empty();
    poses.assign(plates.begin(), plates.end());
    ids.swap(newIds);
    if (fresh) {
        // Hits add plates: room ahead for them, so that rebuilds do not move these.
        GrowRoom(spareIds, n);
        GrowRoom(ids, n);
        GrowRoom(poses, n);
        RoomAhead(facesOf);
        RoomAhead(maskOf);
        RoomAhead(serialOf);
        RoomAhead(neighboursOf);
        RoomAhead(poseOf);
        RoomAhead(orderOf);
        RoomAhead(liveOf);
    }
}

void PlateFaceCulling::ListInOrder() {
    thread_local std::vector<std::pair<uint64_t, uint32_t>> order;
    order.clear();
    for (uint32_t id = 0; id < nextId; ++id)
        if (liveOf[id]) order.push_back({orderOf[id], id});
    std::sort(order.begin(), order.end());
    poses.resize(order.size());
    ids.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        ids[i] = order[i].second;
        poses[i] = poseOf[order[i].second];
    }
    listed = true;
}

void PlateFaceCulling::ReAddDuplicates(const std::vector<uint32_t>& waiting) {
    for (uint32_t id : waiting)
        if (liveOf[id]) Add(id);
}

bool PlateFaceCulling::Edit(const std::vector<uint32_t>& gone, const std::vector<PlatePose>& added,
                            std::vector<uint32_t>& addedIds) {
    addedIds.clear();
    if (!started) return false;
    for (uint32_t id : gone)
        if (!IsPlate(id)) return false;
    ++generation;
    table.PrepareGrowth();
    changed.clear();
    removedIds.clear();
    for (uint32_t id : gone) {
        if (!liveOf[id]) continue;  // listed twice
        Remove(id);
        removedIds.push_back(id);
    }
    // As in Update: a plate that lay on one now gone may take its place, kept plates in their order first.
    if (!removedIds.empty() && !duplicateIds.empty()) {
        thread_local std::vector<uint32_t> waiting;
        waiting.swap(duplicateIds);
        duplicateIds.clear();
        std::sort(waiting.begin(), waiting.end(), [&](uint32_t a, uint32_t b) { return orderOf[a] < orderOf[b]; });
        ReAddDuplicates(waiting);
        waiting.clear();
    }
    freeIds.insert(freeIds.end(), removedIds.begin(), removedIds.end());
    for (const PlatePose& p : added) {
        const uint32_t id = NewId();
        facesOf[id] = FacesOf(p);
        poseOf[id] = p;
        orderOf[id] = nextOrder++;
        liveOf[id] = 1;
        Add(id);
        addedIds.push_back(id);
    }
    listed = false;
    return true;
}
