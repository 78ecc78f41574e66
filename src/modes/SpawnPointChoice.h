// Which spawn point a player takes: its own slot's point when nobody stands there, else the next free one, so
// that players who appear together never appear inside each other.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/Vector3.h"

class SpawnPointChoice {
public:
    static constexpr float kClearance = 1.5f;  // metres between a newcomer and anyone already standing

    // `slot` picks the first point to try (taken modulo the count); `occupied` are where the other players stand.
    // With every point taken, the point farthest from everyone, moved aside until clear. Zero when no points.
    static Vector3 Choose(const std::vector<Vector3>& points, const std::vector<Vector3>& occupied, size_t slot);
};
