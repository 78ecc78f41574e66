// The result of a path query: how far it gets and the corner points of the straight path, start to end.
#pragma once

#include <vector>

#include "platform/core/Vector3.h"

enum class NavMeshPathStatus {
    PathComplete,  // reaches the target (snapped onto the mesh)
    PathPartial,   // ends at the reachable point nearest the target
    PathInvalid,   // no path: the start or the target is off the mesh, or there is no mesh
};

const char* NavMeshPathStatusName(NavMeshPathStatus status);

class NavMeshPath {
public:
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    // Start first; a partial path ends where it stops. Empty when invalid. Points lie on the mesh surface;
    // off-mesh links show as a corner at each end.
    std::vector<Vector3> corners;

    void ClearCorners() {
        corners.clear();
        status = NavMeshPathStatus::PathInvalid;
    }
    // Sum of the straight segments between corners, metres.
    float Length() const;
};
