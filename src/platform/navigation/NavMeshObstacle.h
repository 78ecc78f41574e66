// A box that keeps agents out: a carving obstacle cuts its footprint (and the agent radius around it) out of
// the navigation mesh, and the cut follows it when it moves or changes.
#pragma once

#include "platform/core/Vector3.h"
#include "platform/scene/Behaviour.h"

enum class NavMeshObstacleShape : int { Box = 0 };

// Only carving obstacles change paths; a non-carving one is shown in the debug view and otherwise ignored.
// Changes (moves beyond `carvingMoveThreshold`, size, carving switched) rebuild the tiles of its old and new
// box at the next physics step.
class NavMeshObstacle final : public Behaviour {
public:
    NavMeshObstacleShape shape = NavMeshObstacleShape::Box;
    Vector3 center;                 // in the object's local space
    Vector3 size{1, 1, 1};          // metres before the object's scale
    bool carving = false;
    float carvingMoveThreshold = 0.1f;  // metres

    // The box's eight corners in world space.
    void WorldCorners(Vector3 out[8]) const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};
