// What a widget implements to receive routed pointers (the mouse is pointer 0, fingers 1 and up).
#pragma once

#include "platform/core/Vector2.h"

struct PointerEventData {
    int pointerId = 0;
    Vector2 position;       // screen pixels from the bottom left
    Vector2 delta;          // movement since the previous frame
    Vector2 pressPosition;
    float canvasScale = 1;  // screen pixels per canvas unit of the widget's canvas
};

class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void OnPointerDown(const PointerEventData&) {}
    // Every frame while the pointer that pressed this widget stays down (also without movement).
    virtual void OnPointerHeld(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    // Released over the widget it pressed, without having dragged something else.
    virtual void OnPointerClick(const PointerEventData&) {}
    virtual void OnScroll(const Vector2&) {}
    // Press (and click) goes to the first handler above the hit point that takes presses; drags likewise.
    virtual bool TakesPress() const { return true; }
    virtual bool TakesDrag() const { return false; }
    // Hit by its own rectangle even with no graphic (touch areas whose images may be hidden).
    virtual bool HitWithoutGraphic() const { return false; }
};
