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

    // Forgets the previous call.
    void Clear();

    // Each plate's id in the last call: a plate keeps its id from call to call until the ids start again.
    const std::vector<uint32_t>& Ids() const { return ids; }
    // Changes whenever the ids start again, so that an id may name another plate than before.
    uint64_t Generation() const { return generation; }

private:
    struct Key {
        uint64_t place = 0, shape = 0;
        bool operator==(const Key& o) const { return place == o.place && shape == o.shape; }
    };
    struct Faces {
        Key plus[3], minus[3];  // the faces on the positive and the negative side of each axis
        bool usable = false;     // false: never hides a face nor has one hidden (odd size, too far, a duplicate)
        bool duplicate = false;  // lies exactly on a plate before it; takes part again once that one goes
    };
    // One face key per plate id; open addressing with tombstones, grown and swept when half full.
    class FaceTable {
    public:
        static constexpr uint32_t kNone = UINT32_MAX;
        void Reset(size_t expected);
        bool Contains(const Key& k) const { return Find(k) != kNone; }
        uint32_t Find(const Key& k) const;
        void Insert(const Key& k, uint32_t id);
        void Erase(const Key& k, uint32_t id);

    private:
        struct Slot {
            Key key;
            uint32_t id = kNone;
            uint8_t state = 0;  // 0 empty, 1 live, 2 erased
        };
        std::vector<Slot> slots;
        size_t live = 0, used = 0;
        void Grow();
    };
    struct Rotation {
        Quaternion q;
        Vector3 axes[3];
    };

    std::vector<PlatePose> poses;
    std::vector<uint32_t> ids, spareIds;
    std::vector<Faces> faces, spareFaces;  // the spares become the next call's lists
    std::vector<uint8_t> lastMasks;
    FaceTable plusFaces, minusFaces;
    std::vector<Rotation> rotations;  // their index goes into the keys
    Quaternion lastQ;
    int lastRotation = -1;  // the id of lastQ, or -1
    uint32_t nextId = 0;
    uint64_t generation = 0;

    int RotationId(const Quaternion& q);
    Faces FacesOf(const PlatePose& p);
    void Remove(uint32_t id, const Faces& f, std::vector<uint32_t>& dirty);
    void Add(uint32_t id, Faces& f, std::vector<uint32_t>& dirty, bool findNeighbours);
    uint8_t MaskOf(uint32_t id, const Faces& f) const;
};
