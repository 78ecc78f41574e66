#include "structures/PlateEditLog.h"

#include <algorithm>
#include <cstdint>

#include "platform/scene/Transform.h"

namespace {
// Marks an entry of the map grown out of that has moved on (or was taken): searches there pass on beyond it.
const Transform* const kMovedKey = reinterpret_cast<const Transform*>(uintptr_t{1});
}  // namespace

size_t PlateIdMap::Home(const Transform* key, size_t size) {
    uint64_t h = reinterpret_cast<uintptr_t>(key);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<size_t>(h) & (size - 1);
}

void PlateIdMap::Clear(size_t expected) {
    // Room for twice as many: damage adds plates, and growing means moving every entry.
    size_t size = 64;
    while (size < expected * 4) size *= 2;
    old = {};
    oldAt = oldLeft = 0;
    // A table of about the size asked for is kept: emptied, and only when something is in it.
    if (slots.size() >= size && slots.size() <= size * 64) {
        if (used) std::fill(slots.begin(), slots.end(), Slot{});
        used = 0;
        return;
    }
    slots.assign(size, Slot{});
    used = 0;
}

void PlateIdMap::MoveOn(size_t count) {
    const size_t end = std::min(old.size(), oldAt + count);
    for (; oldAt < end; ++oldAt) {
        Slot& o = old[oldAt];
        if (!o.key || o.key == kMovedKey) continue;
        Put(o.key, o.id);
        o.key = kMovedKey;
        --oldLeft;
    }
    if (oldAt == old.size()) {
        old = {};
        oldAt = oldLeft = 0;
    }
}

void PlateIdMap::Grow() {
    // The entries move over a few at each call from here on: all at once would cost a pass of a hit its time.
    MoveOn(old.size());
    old.swap(slots);
    slots.assign(old.size() * 2, Slot{});
    oldAt = 0;
    oldLeft = used;
    used = 0;
    MoveOn(kMoveStep);
}

void PlateIdMap::Put(const Transform* key, uint32_t id) {
    const size_t mask = slots.size() - 1;
    for (size_t s = Home(key, slots.size());; s = (s + 1) & mask) {
        if (slots[s].key == key) {
            slots[s].id = id;
            return;
        }
        if (!slots[s].key) {
            slots[s] = {key, id};
            ++used;
            return;
        }
    }
}

void PlateIdMap::Set(const Transform* key, uint32_t id) {
    if (!key || key == kMovedKey) return;
    if (slots.empty()) Clear(16);
    MoveOn(kMoveStep);
    if ((used + oldLeft + 1) * 2 > slots.size()) Grow();
    // A key still in the old map moves over with its new id.
    uint32_t was = 0;
    TakeOld(key, was);
    Put(key, id);
}

bool PlateIdMap::TakeOld(const Transform* key, uint32_t& id) {
    if (old.empty()) return false;
    const size_t mask = old.size() - 1;
    for (size_t s = Home(key, old.size()); old[s].key; s = (s + 1) & mask)
        if (old[s].key == key) {
            id = old[s].id;
            old[s].key = kMovedKey;
            --oldLeft;
            return true;
        }
    return false;
}

bool PlateIdMap::Take(const Transform* key, uint32_t& id) {
    if (slots.empty() || !key || key == kMovedKey) return false;
    MoveOn(kMoveStep);
    if (TakeOld(key, id)) return true;
    const size_t mask = slots.size() - 1;
    size_t s = Home(key, slots.size());
    while (slots[s].key != key) {
        if (!slots[s].key) return false;
        s = (s + 1) & mask;
    }
    id = slots[s].id;
    // Backward shift: later entries of the run move up into the hole when their home allows it.
    size_t hole = s;
    for (size_t next = (s + 1) & mask; slots[next].key; next = (next + 1) & mask) {
        const size_t home = Home(slots[next].key, slots.size());
        // The entry may move to the hole when the hole lies between its home and where it is, cyclically.
        const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
        if (movable) {
            slots[hole] = slots[next];
            hole = next;
        }
    }
    slots[hole] = Slot{};
    --used;
    return true;
}

void PlateEditLog::Restart(const Transform& root) {
    valid = true;
    removed.clear();
    added.clear();
    addedAt.Clear(0);
    Followed(root);
}

bool PlateEditLog::InStep(const Transform& root) const {
    return valid && children == root.childListVersion() && poses == root.childPoseVersion();
}

void PlateEditLog::Added(Transform* plate) {
    addedAt.Set(plate, static_cast<uint32_t>(added.size()));
    added.push_back(plate);
}

void PlateEditLog::Removed(const Transform* plate) {
    // A plate made since the rebuild and gone again never reaches it.
    uint32_t at = 0;
    if (addedAt.Take(plate, at)) {
        added[at] = nullptr;
        return;
    }
    removed.push_back(plate);
}

void PlateEditLog::Followed(const Transform& root) {
    children = root.childListVersion();
    poses = root.childPoseVersion();
}
