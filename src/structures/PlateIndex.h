// The plates of one structure root packed for distance queries, so a request with several points walks the root's
// children once instead of once per point.
#pragma once

#include <vector>

#include "platform/core/Vector3.h"

class SceneObject;
class Transform;

class PlateIndex {
public:
    // Reads the root's direct children tagged "QuadTreePlate", in child order, with their world centre and size.
    explicit PlateIndex(const Transform& root);

    // Appends, in child order, every plate whose centre is closer to `point` than its plate size plus `radius`.
    // With `unique`, a plate already returned by an earlier query of this index is left out.
    void Query(const Vector3& point, float radius, std::vector<SceneObject*>& out, bool unique = false);

    size_t size() const { return plates.size(); }

private:
    struct Entry {
        Vector3 centre;
        float size;
    };
    std::vector<Entry> entries;
    std::vector<SceneObject*> plates;
    std::vector<char> taken;  // beside plates, for unique queries
};
