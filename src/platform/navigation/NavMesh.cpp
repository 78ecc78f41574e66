/*
 * Checks the arguments of mesh queries and passes them to the current navigation service; without
 * a service both queries return false.
 */
#include "platform/navigation/NavMesh.h"

#include "platform/core/Log.h"
#include "platform/navigation/NavigationService.h"

bool NavMesh::CalculatePath(const Vector3& source, const Vector3& target, NavMeshPath& path) {
    // Cleared before the checks, so a refused call leaves no corners from an earlier query.
    path.ClearCorners();
    if (!IsFinite(source) || !IsFinite(target)) {
        Log::Warning("NavMesh.CalculatePath: the points must be finite");
        return false;
    }
    NavigationService* s = NavigationService::Get();
    return s && s->CalculatePath(source, target, path);
}

bool NavMesh::SamplePosition(const Vector3& position, NavMeshHit& hit, float maxDistance) {
    hit = {};
    // Written as !(maxDistance >= 0) so that NaN is refused along with negative values; zero is
    // allowed.
    if (!IsFinite(position) || !(maxDistance >= 0) || !std::isfinite(maxDistance)) {
        Log::Warning("NavMesh.SamplePosition: the position and distance must be finite");
        return false;
    }
    NavigationService* s = NavigationService::Get();
    return s && s->SamplePosition(position, maxDistance, hit);
}
