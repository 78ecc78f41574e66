// Queries on this peer's navigation mesh for game code: paths between points and the nearest walkable point.
#pragma once

#include "platform/navigation/NavMeshHit.h"
#include "platform/navigation/NavMeshPath.h"

// Queries see the tiles in use at the time of the call: tiles being rebuilt answer with their previous shape
// until they are swapped in at a physics step boundary. Non-finite input gives an invalid path or no hit and a
// warning. With no mesh (no surface, the null backend) every path is invalid.
class NavMesh {
public:
    // A path from `source` to `target`. Both are snapped onto the mesh within a small box (about the agent's
    // diameter across and its height up and down); false and PathInvalid when either is off the mesh.
    // A target that the mesh holds but no path reaches gives PathPartial and true.
    static bool CalculatePath(const Vector3& source, const Vector3& target, NavMeshPath& path);
    // The walkable point nearest `position` within `maxDistance` metres (a box of that half size).
    static bool SamplePosition(const Vector3& position, NavMeshHit& hit, float maxDistance);
};
