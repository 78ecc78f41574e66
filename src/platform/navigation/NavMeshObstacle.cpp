/*
 * Registers an obstacle with the navigation service while the component is enabled, and computes
 * the world corners of its box.
 */
#include "platform/navigation/NavMeshObstacle.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/navigation/NavigationService.h"
#include "platform/scene/Transform.h"

namespace {
const auto reg = ComponentType<NavMeshObstacle>("NavMeshObstacle")
                     .Field("shape", &NavMeshObstacle::shape)
                     .Field("center", &NavMeshObstacle::center)
                     .Field("size", &NavMeshObstacle::size)
                     .Field("carving", &NavMeshObstacle::carving)
                     .Field("carvingMoveThreshold", &NavMeshObstacle::carvingMoveThreshold);
}  // namespace

void NavMeshObstacle::OnEnable() {
    if (NavigationService* s = NavigationService::Get()) s->AddObstacle(*this);
}

void NavMeshObstacle::OnDisable() {
    if (NavigationService* s = NavigationService::Get()) s->RemoveObstacle(*this);
}

// The low three bits of the index choose the side on x, y and z. With center 0 and size (2, 1, 4),
// corner 5 (bits 1 and 4) is (1, -0.5, 2) in local space, before the object's matrix is applied.
void NavMeshObstacle::WorldCorners(Vector3 out[8]) const {
    const Matrix4x4& m = transform()->localToWorldMatrix();
    Vector3 h = size * 0.5f;
    for (int i = 0; i < 8; ++i) {
        Vector3 local(center.x + ((i & 1) ? h.x : -h.x), center.y + ((i & 2) ? h.y : -h.y),
                      center.z + ((i & 4) ? h.z : -h.z));
        out[i] = m.MultiplyPoint3x4(local);
    }
}
