// A pointer the UI routes by hit test: the mouse (id 0) or a finger (id 1 and up), screen pixels from the bottom left.
#pragma once

#include "platform/core/Vector2.h"

struct Pointer {
    int id = 0;
    Vector2 position;
    Vector2 delta;          // movement since the previous frame
    bool held = false;      // left button or finger down now
    bool pressed = false;   // went down this frame
    bool released = false;  // went up this frame (a tap may press and release in one frame)
};
