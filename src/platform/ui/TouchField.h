// The look area: while a pointer holds it, TouchDist is that pointer's movement in pixels since the previous frame.
#pragma once

#include "platform/core/Vector2.h"
#include "platform/scene/Component.h"
#include "platform/ui/PointerHandler.h"

class TouchField final : public Component, public PointerHandler {
public:
    Vector2 TouchDist;   // zero while not pressed
    bool Pressed = false;
    int PointerId = -1;

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerHeld(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    bool TakesDrag() const override { return true; }
    bool HitWithoutGraphic() const override { return true; }

protected:
    void OnDisable() override;
};
