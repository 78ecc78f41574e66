// Finds the faces of a structure's plates that a neighbouring plate covers exactly, so a wall of many plates draws
// its outer surface instead of six faces per plate. Keeps its work between calls: a rebuild after a hit costs in
// proportion to the plates the hit changed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"

struct PlatePose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};

class PlateFaceCulling {
public:
    // Face bit of a plate's local axis (0 x, 1 y, 2 z) on its positive or negative side.
    static constexpr uint8_t FaceBit(int axis, bool negative) {
        return static_cast<uint8_t>(1u << (axis * 2 + (negative ? 1 : 0)));
    }

    // masks[i] gets the faces of plates[i] that lie on a face of another plate with the same rotation and the same
    // face size, facing the other way: the two boxes touch there, so neither face can be seen. Faces that another
    // plate covers only in part are kept; drawing them costs time but never shows a hole. Plates equal to those of
    // the previous call, in the same order with some removed and new ones after them, keep their earlier work.
    void Update(const std::vector<PlatePose>& plates, std::vector<uint8_t>& masks);

    // The same as an Update with the plates of the last call less those with the ids in `gone` and with `added`
    // after them, in order, without reading the plates that stayed: the ids of the new plates go to `addedIds`.
    // Needs an earlier Update; false, changing nothing, when there was none or an id is not a plate's.
    bool Edit(const std::vector<uint32_t>& gone, const std::vector<PlatePose>& added, std::vector<uint32_t>& addedIds);

    // Forgets the previous call.
    void Clear();

    // The ids whose plate came, went or had faces hidden or shown again in the last Edit (some may repeat).
    const std::vector<uint32_t>& ChangedIds() const { return changed; }
    bool IsPlate(uint32_t id) const { return id < liveOf.size() && liveOf[id]; }
    uint8_t MaskOf(uint32_t id) const { return maskOf[id]; }
    const PlatePose& PoseOf(uint32_t id) const { return poseOf[id]; }
    // Above every id in use.
    uint32_t IdLimit() const { return nextId; }

    // Each plate's id in the last Update (not kept up by Edit): a plate keeps its id from call to call. The ids of plates that went are
    // given to new plates, but only after they were listed in RemovedIds.
    const std::vector<uint32_t>& Ids() const { return ids; }
    // The ids of the plates the last call found gone, before any of them went to a new plate.
    const std::vector<uint32_t>& RemovedIds() const { return removedIds; }
    // Grows by one on every call and changes otherwise whenever the ids start again, so a reader that missed a
    // call, or that saw ids of before a Clear, can tell.
    uint64_t Generation() const { return generation; }

private:
    struct Key {
        uint64_t place = 0, shape = 0;
        bool operator==(const Key& o) const { return place == o.place && shape == o.shape; }
    };
    struct Faces {
        Key face[6];            // by face bit: axis * 2, plus one on the negative side
        bool usable = false;    // false: never hides a face nor has one hidden (odd size, too far, a duplicate)
        bool duplicate = false;  // lies exactly on a plate before it; takes part again once that one goes
    };
    static constexpr uint32_t kNone = UINT32_MAX;
    // A plate that took a face place, with the serial its id had then: once the plate goes, its id's serial moves
    // on and the side reads as free, so removing a plate never has to visit the places of its faces.
    struct Side {
        uint32_t id = kNone;
        uint32_t serial = 0;
    };
    // The plates whose faces lie at one place: the one whose face there points along the axis and the one whose
    // face points against it. Linear probing; a slot whose sides have both gone is free for another place, and
    // the table is swept of them when half its slots are in use.
    class FaceTable {
    public:
        static constexpr uint64_t kEmpty = UINT64_MAX;      // as a place: never used (real places fit in 63 bits)
        static constexpr uint64_t kMoved = UINT64_MAX - 1;  // as a place in the table being left: moved on
        struct Slot {
            Key key{kEmpty, 0};
            Side side[2];  // [0] the plate whose face points along the axis, [1] against it
        };
        void Reset(size_t expected);
        // Room for `more` new slots without growing, so that slots found meanwhile stay where they are.
        void Reserve(size_t more, const std::vector<uint32_t>& serials);
        // The slot of `k`, made when missing.
        Slot& Get(const Key& k, const std::vector<uint32_t>& serials);
        // Once per update: when the table is filling up, makes the next, bigger one ready a piece at a time. New
        // memory is most of what growing costs, and this way its page faults fall on many updates, not on one.
        void PrepareGrowth();

    private:
        std::vector<Slot> slots;
        size_t used = 0;
        static constexpr size_t kPreparedFrom = size_t{1} << 12;  // slots (128 KB): smaller tables grow at once
        std::vector<Slot> next;  // all empty, made ready up to its size so far
        size_t nextSize = 0;     // the size it is being made ready to
        size_t preparedFrom = 0;  // slots in use when making it ready began
        // The table grown out of, while its slots move to the new one a few at a time (each Reserve takes some,
        // and a slot asked for moves at once): moving them all at once would cost a pass of a hit its time.
        std::vector<Slot> old;
        size_t oldAt = 0;    // old's slots before this have moved or were dropped
        size_t oldLeft = 0;  // old's slots in use that have not moved yet
        static constexpr size_t kMoveStep = 8;

        static size_t SizeFor(size_t expected);
        // Whether a plate still holds either side of the slot.
        static bool Held(const Slot& s, const std::vector<uint32_t>& serials) {
            return SideLive(s.side[0], serials) || SideLive(s.side[1], serials);
        }
        void Insert(const Slot& s);
        void Grow(size_t more, const std::vector<uint32_t>& serials);
        // Moves the next `count` slots of the old table (those still held), dropping it once all have gone.
        void MoveOn(size_t count, const std::vector<uint32_t>& serials);
        // The old table's slot of `k` that has not moved yet, or null.
        Slot* InOld(const Key& k);
    };
    struct Rotation {
        Quaternion q;
        Vector3 axes[3];
    };

    std::vector<PlatePose> poses;  // of the last call, with their ids
    std::vector<uint32_t> ids, spareIds, removedIds;
    std::vector<Faces> facesOf;    // by id
    std::vector<uint8_t> maskOf;   // by id
    std::vector<uint32_t> serialOf;  // by id: moves on when its plate goes
    struct Neighbours {
        uint32_t of[6] = {kNone, kNone, kNone, kNone, kNone, kNone};  // by face bit: the plate that hides that face
    };
    std::vector<Neighbours> neighboursOf;  // by id
    std::vector<PlatePose> poseOf;   // by id
    std::vector<uint64_t> orderOf;   // by id: grows in plate order, so that sorting by it gives the plates' order
    std::vector<char> liveOf;        // by id
    uint64_t nextOrder = 0;
    // False after an Edit: `poses` and `ids` are brought back in order from the ids at the next Update.
    bool listed = true;
    bool started = false;  // an Update was made since the last Clear
    std::vector<uint32_t> changed;
    std::vector<uint32_t> freeIds, duplicateIds;
    FaceTable table;
    std::vector<Rotation> rotations;  // their index goes into the keys
    Quaternion lastQ;
    int lastRotation = -1;  // the id of lastQ, or -1
    uint32_t nextId = 0;
    uint64_t generation = 0;

    static bool SideLive(const Side& s, const std::vector<uint32_t>& serials) {
        return s.id != kNone && serials[s.id] == s.serial;
    }
    bool Live(const Side& s) const { return SideLive(s, serialOf); }
    int RotationId(const Quaternion& q);
    Faces FacesOf(const PlatePose& p);
    uint32_t NewId();
    void Remove(uint32_t id);
    // False when the plate lies exactly on one that takes part already.
    bool Add(uint32_t id);
    // Plates that lay exactly on others, once some plates went: they take part again in plate order.
    void ReAddDuplicates(const std::vector<uint32_t>& keptInOrder);
    void ListInOrder();
};
