#include "structures/PlateEditLog.h"

#include <algorithm>

#include "platform/scene/Transform.h"

size_t PlateIdMap::Home(const Transform* key) const {
    uint64_t h = reinterpret_cast<uintptr_t>(key);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<size_t>(h) & (slots.size() - 1);
}

void PlateIdMap::Clear(size_t expected) {
    size_t size = 64;
    while (size < expected * 2) size *= 2;
    if (slots.size() == size)
        std::fill(slots.begin(), slots.end(), Slot{});
    else
        slots.assign(size, Slot{});
    used = 0;
}

void PlateIdMap::Grow() {
    std::vector<Slot> old;
    old.swap(slots);
    slots.assign(old.size() * 2, Slot{});
    used = 0;
    for (const Slot& s : old)
        if (s.key) Set(s.key, s.id);
}

void PlateIdMap::Set(const Transform* key, uint32_t id) {
    if (slots.empty() || (used + 1) * 2 > slots.size()) {
        if (slots.empty()) Clear(16);
        else Grow();
    }
    const size_t mask = slots.size() - 1;
    for (size_t s = Home(key);; s = (s + 1) & mask) {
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

bool PlateIdMap::Take(const Transform* key, uint32_t& id) {
    if (slots.empty() || !key) return false;
    const size_t mask = slots.size() - 1;
    size_t s = Home(key);
    while (slots[s].key != key) {
        if (!slots[s].key) return false;
        s = (s + 1) & mask;
    }
    id = slots[s].id;
    // Backward shift: later entries of the run move up into the hole when their home allows it.
    size_t hole = s;
    for (size_t next = (s + 1) & mask; slots[next].key; next = (next + 1) & mask) {
        const size_t home = Home(slots[next].key);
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
    addedAt.clear();
    Followed(root);
}

bool PlateEditLog::InStep(const Transform& root) const {
    return valid && children == root.childListVersion() && poses == root.childPoseVersion();
}

void PlateEditLog::Added(Transform* plate) {
    addedAt[plate] = static_cast<uint32_t>(added.size());
    added.push_back(plate);
}

void PlateEditLog::Removed(const Transform* plate) {
    // A plate made since the rebuild and gone again never reaches it.
    if (auto it = addedAt.find(plate); it != addedAt.end()) {
        added[it->second] = nullptr;
        addedAt.erase(it);
        return;
    }
    removed.push_back(plate);
}

void PlateEditLog::Followed(const Transform& root) {
    children = root.childListVersion();
    poses = root.childPoseVersion();
}
