// One finger on the screen this frame, in pixels with the origin at the bottom left.
#pragma once

#include "platform/core/Vector2.h"

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 1;          // 1 and up, stable while the finger stays down; 0 is the mouse pointer
    Vector2 position;
    Vector2 deltaPosition;     // movement since the previous frame
    TouchPhase phase = TouchPhase::Began;
};
