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
    std::vector<Entry> entries;
    std::vector<SceneObject*> plates;  // beside entries; null once removed
    std::vector<char> taken;           // beside entries, for unique queries
    size_t removed = 0;
    const Transform* owner = nullptr;
    uint64_t ownerPose = 0;
    uint64_t ownerChildren = 0;

    void Compact();
};
