#include "structures/PlateIndex.h"

#include <cmath>
#include <string>

#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "structures/PlateGeometry.h"

PlateIndex::PlateIndex(const Transform& root) {
    static const std::string kPlateTag = "QuadTreePlate";
    const auto& children = root.Children();
    entries.reserve(children.size());
    plates.reserve(children.size());
    for (Transform* child : children) {
        if (!child->IsAlive() || !child->gameObject()->CompareTag(kPlateTag)) continue;
        entries.push_back({child->position(), PlateGeometry::GetVoxelSize(child->lossyScale())});
        plates.push_back(child->gameObject());
    }
}

void PlateIndex::Query(const Vector3& point, float radius, std::vector<SceneObject*>& out, bool unique) {
    if (unique && taken.size() != plates.size()) taken.assign(plates.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const float reach = e.size + radius;
        // The distance is at least each axis' offset: most plates of a large structure fail here, without a root.
        if (std::fabs(point.x - e.centre.x) >= reach || std::fabs(point.y - e.centre.y) >= reach ||
            std::fabs(point.z - e.centre.z) >= reach)
            continue;
        // Same test as Vector3::Distance(point, centre) < size + radius, in the same single precision.
        if (!(Vector3::Distance(point, e.centre) < reach)) continue;
        if (unique) {
            if (taken[i]) continue;
            taken[i] = 1;
        }
        out.push_back(plates[i]);
    }
}
