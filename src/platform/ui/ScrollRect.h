// A scroll view: dragging or the wheel moves its content within the viewport, which clips it.
#pragma once

#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/RectTransform.h"

class ScrollRect final : public Component, public PointerHandler {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // null: this object's own rectangle
    bool vertical = true;
    bool horizontal = false;
    float scrollSensitivity = 40;  // canvas units per wheel step
    Event<float> onValueChanged;   // the new vertical position

    // 1 shows the top of the content, 0 its bottom; 1 when the content fits.
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float value);
    float horizontalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float value);

    bool TakesPress() const override { return false; }
    bool TakesDrag() const override { return true; }
    void OnPointerHeld(const PointerEventData& e) override;
    void OnScroll(const Vector2& wheel) override;

private:
    RectTransform* View() const;
    void ScrollBy(const Vector2& canvasUnits);
};
