// The on-screen movement stick: the finger on its area gives Horizontal and Vertical in [-1, 1].
#pragma once

#include "platform/core/Vector2.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/RectTransform.h"

class Joystick final : public Component, public PointerHandler {
public:
    float handleRange = 1;  // how far the knob travels, in background radii
    float deadZone = 0;     // inputs shorter than this read as zero
    Ref<RectTransform> background;  // null: this object's rectangle
    Ref<RectTransform> handle;      // null: the first child's rectangle

    float Horizontal() const { return input.x; }
    float Vertical() const { return input.y; }
    Vector2 Direction() const { return input; }

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerHeld(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    bool TakesDrag() const override { return true; }
    bool HitWithoutGraphic() const override { return true; }

protected:
    void OnDisable() override;

private:
    Vector2 input;
    void Follow(const Vector2& screen);
    RectTransform* Background() const;
    RectTransform* Handle() const;
};
