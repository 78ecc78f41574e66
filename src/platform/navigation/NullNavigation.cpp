/*
 * Records agent requests in the agent's own state without ever placing it or finding a path, so
 * callers get a definite failure at once instead of a pending request.
 */
#include "platform/navigation/NullNavigation.h"

#include "platform/navigation/NavMeshAgent.h"

void NullNavigation::AddAgent(NavMeshAgent& a) {
    a.state.onNavMesh = false;
    a.state.status = NavMeshPathStatus::PathInvalid;
}

// The destination is kept although the call returns false; pending is cleared so nobody waits for
// a path.
bool NullNavigation::SetAgentDestination(NavMeshAgent& a, const Vector3& target) {
    a.state.destination = target;
    a.state.hasDestination = true;
    a.state.pending = false;
    a.state.status = NavMeshPathStatus::PathInvalid;
    return false;
}

bool NullNavigation::WarpAgent(NavMeshAgent& a, const Vector3&) {
    a.state.onNavMesh = false;
    a.state.onOffMeshLink = false;
    a.state.status = NavMeshPathStatus::PathInvalid;
    return false;
}

void NullNavigation::ResetAgentPath(NavMeshAgent& a) {
    a.state.hasDestination = false;
    a.state.pending = false;
    a.state.status = NavMeshPathStatus::PathInvalid;
}

bool NullNavigation::CalculatePath(const Vector3&, const Vector3&, NavMeshPath& path) {
    path.ClearCorners();
    return false;
}

// Resets the caller's hit, so no values from an earlier query remain.
bool NullNavigation::SamplePosition(const Vector3&, float, NavMeshHit& hit) {
    hit = {};
    return false;
}
