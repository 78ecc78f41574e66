// Wall markers the operators use to find openings and breaching points; refreshed after structures change.
#pragma once

#include <vector>

#include "platform/scene/Behaviour.h"

class AiWall final : public Behaviour {
public:
    // Re-examines every registered marker, in registration order.
    static void UpdateWallsAtPoints();
    void UpdateWall() {}

    static thread_local std::vector<Ref<AiWall>> walls;  // registered markers; none until siege maps carry them
};
