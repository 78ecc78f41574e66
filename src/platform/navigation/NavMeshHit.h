// Where a position query met the navigation mesh.
#pragma once

#include "platform/core/Vector3.h"

struct NavMeshHit {
    bool hit = false;
    Vector3 position;   // on the mesh surface
    float distance = 0;  // metres from the query point
};
