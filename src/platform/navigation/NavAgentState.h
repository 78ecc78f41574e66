// What the navigation service knows of one agent: plain data it writes and the agent's getters read.
#pragma once

#include "platform/core/Vector3.h"
#include "platform/navigation/NavMeshPath.h"

struct NavAgentState {
    Vector3 destination;
    bool hasDestination = false;
    bool pending = false;  // a destination was asked for and its path is not found yet
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    bool onNavMesh = false;
    bool onOffMeshLink = false;
    bool stopped = false;
    Vector3 position;  // on the mesh, at the feet
    Vector3 velocity;  // metres per second
};
