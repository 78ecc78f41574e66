// Told after structures changed shape (a damage request applied, a building piece placed), so that the AI's
// wall analysis looks at the walls again. The wall markers bind it.
#pragma once

#include "game/Hook.h"

struct WallAnalysis {
    static inline constinit Hook<void()> WallsChanged;
};
