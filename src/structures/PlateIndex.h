// The plates of one structure root packed for distance queries, kept up to date by the damage request that edits
// them, so that the passes of a request do not read the root's children again.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Vector3.h"

class SceneObject;
class Transform;

class PlateIndex {
public:
    PlateIndex() = default;
    // Reads the root's direct children tagged "QuadTreePlate", in child order, with their world centre and size.
    explicit PlateIndex(const Transform& root);
    void Rebuild(const Transform& root);

    // True while the root has neither moved nor changed its children since the index last read or followed them.
    bool InStep(const Transform& root) const;

    // Appends, in child order, every plate whose centre is closer to `point` than its plate size plus `radius`.
    // With `unique`, a plate already returned by a unique query since the last ClearTaken is left out.
    // `slots`, when given, receives each returned plate's entry number, for Remove.
    void Query(const Vector3& point, float radius, std::vector<SceneObject*>& out, bool unique = false,
               std::vector<uint32_t>* slots = nullptr);
    void ClearTaken();
    // Unique queries of several points in one walk, as if made one after the other in point order right after a
    // ClearTaken: each plate goes to the first of the points whose bit is set in `which` that reaches it, and
    // perPoint[k] gets those entry numbers, in child order. Points past the 64th are not queried.
    void QueryEach(const std::vector<Vector3>& points, uint64_t which, float radius,
                   std::vector<std::vector<uint32_t>>& perPoint) const;
    SceneObject* PlateAt(uint32_t slot) const { return plates[slot]; }
    const Vector3& CentreAt(uint32_t slot) const { return entries[slot].centre; }

    // Follow an edit of the root's children made by the caller: a plate gone, a plate added as the last child.
    // Each edit must be reported right after it is made, so that InStep keeps holding.
    void Remove(uint32_t slot);
    void Add(Transform& plate);
    void Followed(const Transform& root);

    size_t size() const { return plates.size() - removed; }

private:
    struct Entry {
        Vector3 centre;
        float size;  // -infinity for a removed plate: no query reaches it
    };
    // Entries by the cube of space their centre lies in, so that a query looks only at the plates near its points:
    // a cell of a large structure's grid holds a few plates, the structure a hundred thousand.
    class Grid {
    public:
        void Reset(const std::vector<Entry>& entries);
        void Insert(const std::vector<Entry>& entries, uint32_t entry);
        // Appends the entries whose centre may lie within `reach` of the box [lo, hi] on every axis, in no
        // particular order; false (nothing appended) when that would visit more cells than walking every entry.
        bool Near(const Vector3& lo, const Vector3& hi, float reach, size_t entryCount,
                  std::vector<uint32_t>& out) const;
        float Largest() const { return largest; }

    private:
        static constexpr uint32_t kNone = UINT32_MAX;
        struct Cell {
            uint64_t key = UINT64_MAX;  // UINT64_MAX: empty
            uint32_t head = kNone;
        };
        std::vector<Cell> cells;  // open addressing
        size_t used = 0;
        std::vector<uint32_t> next;  // per entry: the next entry of its cell
        float side = 1;
        float largest = 0;  // plate size: no plate reaches farther than this plus the radius
        Vector3 lo, hi;     // of the centres in it
        bool any = false;

        bool CellOf(const Vector3& c, int64_t out[3]) const;
        static uint64_t Key(const int64_t c[3]);
        static size_t Hash(uint64_t key);
        Cell& Slot(uint64_t key);
        uint32_t Head(uint64_t key) const;
    };
    std::vector<Entry> entries;
    Grid grid;
    std::vector<SceneObject*> plates;  // beside entries; null once removed
    std::vector<char> taken;           // beside entries, for unique queries
    size_t removed = 0;
    const Transform* owner = nullptr;
    uint64_t ownerPose = 0;
    uint64_t ownerChildren = 0;

    void Compact();
};
