// What damage did to a structure's plates since its last rebuild, as the damage request reports it, so that the
// rebuild reads only those plates instead of every child of the root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Transform;

// Plate transforms to the ids a structure's rebuild gave them: open addressing, since a large structure has a
// hundred thousand plates, all entered at a full rebuild and looked up a few at a time after.
class PlateIdMap {
public:
    void Clear(size_t expected);
    void Set(const Transform* key, uint32_t id);
    // Finds and removes.
    bool Take(const Transform* key, uint32_t& id);
    size_t size() const { return used + oldLeft; }

private:
    struct Slot {
        const Transform* key = nullptr;
        uint32_t id = 0;
    };
    std::vector<Slot> slots;
    size_t used = 0;
    // The map grown out of, while its entries move over a few at each call.
    std::vector<Slot> old;
    size_t oldAt = 0, oldLeft = 0;
    static constexpr size_t kMoveStep = 8;

    static size_t Home(const Transform* key, size_t size);
    void Grow();
    void MoveOn(size_t count);
    void Put(const Transform* key, uint32_t id);
    bool TakeOld(const Transform* key, uint32_t& id);
};

class PlateEditLog {
public:
    // The rebuild has read the root's plates: the log starts again from here.
    void Restart(const Transform& root);
    // The log is void (someone else may edit the plates): only a rebuild that reads them all restarts it.
    void Void() { valid = false; }
    // Whether every change to the root's direct children and their poses since the rebuild was reported.
    bool InStep(const Transform& root) const;
    // After an edit that began InStep: the plates it made, as the last children, and the one it removed.
    void Added(Transform* plate);
    void Removed(const Transform* plate);
    void Followed(const Transform& root);

    // Plates the last rebuild drew that have gone since, and plates made since that are still there, in order.
    const std::vector<const Transform*>& RemovedPlates() const { return removed; }
    const std::vector<Transform*>& AddedPlates() const { return added; }  // null: made and removed again
    size_t AddedCount() const { return addedAt.size(); }
    bool Empty() const { return removed.empty() && addedAt.size() == 0; }

private:
    bool valid = false;
    uint64_t children = 0, poses = 0;  // the root's versions when the log last followed it
    std::vector<const Transform*> removed;
    std::vector<Transform*> added;
    PlateIdMap addedAt;  // into added
};
