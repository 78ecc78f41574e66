/*
 * Turns a finished path query into readable values: a printable name for its status, and its
 * length summed over consecutive corner points.
 */
#include "platform/navigation/NavMeshPath.h"

const char* NavMeshPathStatusName(NavMeshPathStatus status) {
    switch (status) {
        case NavMeshPathStatus::PathComplete: return "PathComplete";
        case NavMeshPathStatus::PathPartial: return "PathPartial";
        case NavMeshPathStatus::PathInvalid: return "PathInvalid";
    }
    return "PathInvalid";
}

// The loop starts at 1, so a path with zero or one corner has length 0.
float NavMeshPath::Length() const {
    float sum = 0;
    for (size_t i = 1; i < corners.size(); ++i) sum += (corners[i] - corners[i - 1]).magnitude();
    return sum;
}
