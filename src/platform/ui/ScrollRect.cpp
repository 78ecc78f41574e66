/*
 * Scrolls by shifting the content's anchoredPosition. The scroll offset is not stored but measured
 * each time from the edges of content and viewport, and the position is corrected by the
 * difference, so the content may have any anchors and pivot. Drags and the wheel both end in
 * ScrollBy, which clamps the movement to the content's edges.
 */
#include "platform/ui/ScrollRect.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Mathf.h"
#include "platform/scene/SceneObject.h"

static const auto reg = ComponentType<ScrollRect>("ScrollRect")
                            .Field("content", &ScrollRect::content)
                            .Field("viewport", &ScrollRect::viewport)
                            .Field("vertical", &ScrollRect::vertical)
                            .Field("horizontal", &ScrollRect::horizontal)
                            .Field("scrollSensitivity", &ScrollRect::scrollSensitivity);

RectTransform* ScrollRect::View() const { return viewport ? viewport.get() : GetComponent<RectTransform>(); }

float ScrollRect::verticalNormalizedPosition() const {
    RectTransform* v = View();
    if (!content || !v) return 1;
    Rect c = content->canvasRect(), r = v->canvasRect();
    float range = c.height - r.height;
    // Content that fits has no range to divide by.
    if (range <= 0) return 1;
    float scrolled = c.yMax() - r.yMax();  // how far the content's top is above the viewport's top
    // Content 1000 high in a 400 high viewport has a range of 600; with its top 150 above the
    // viewport's top the result is 0.75.
    return Mathf::Clamp01(1 - scrolled / range);
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
    RectTransform* v = View();
    // A NaN could otherwise end up in the content's position and stay there.
    if (!content || !v || !std::isfinite(value)) return;
    Rect c = content->canvasRect(), r = v->canvasRect();
    float range = std::max(0.0f, c.height - r.height);
    float want = (1 - Mathf::Clamp01(value)) * range;
    float scrolled = c.yMax() - r.yMax();
    content->anchoredPosition.y += want - scrolled;
    onValueChanged.Invoke(verticalNormalizedPosition());
}

float ScrollRect::horizontalNormalizedPosition() const {
    RectTransform* v = View();
    if (!content || !v) return 0;
    Rect c = content->canvasRect(), r = v->canvasRect();
    float range = c.width - r.width;
    if (range <= 0) return 0;
    return Mathf::Clamp01((r.xMin() - c.xMin()) / range);
}

void ScrollRect::SetHorizontalNormalizedPosition(float value) {
    RectTransform* v = View();
    if (!content || !v || !std::isfinite(value)) return;
    Rect c = content->canvasRect(), r = v->canvasRect();
    float range = std::max(0.0f, c.width - r.width);
    float want = Mathf::Clamp01(value) * range;
    // Scrolling right means moving the content left, hence the subtraction.
    content->anchoredPosition.x -= want - (r.xMin() - c.xMin());
}

void ScrollRect::ScrollBy(const Vector2& d) {
    RectTransform* v = View();
    if (!content || !v) return;
    Rect c = content->canvasRect(), r = v->canvasRect();
    // Skipping an axis whose content fits also keeps the upper clamp bound above zero.
    if (vertical && c.height > r.height) {
        float scrolled = c.yMax() - r.yMax();
        float next = Mathf::Clamp(scrolled + d.y, 0.0f, c.height - r.height);
        content->anchoredPosition.y += next - scrolled;
    }
    if (horizontal && c.width > r.width) {
        float scrolled = r.xMin() - c.xMin();
        // A drag to the right has a positive x and lowers the offset, so the content follows the
        // finger; for y the signs agree and d.y is added.
        float next = Mathf::Clamp(scrolled - d.x, 0.0f, c.width - r.width);
        content->anchoredPosition.x -= next - scrolled;
    }
    onValueChanged.Invoke(verticalNormalizedPosition());
}

void ScrollRect::OnPointerHeld(const PointerEventData& e) {
    if (e.delta == Vector2::zero) return;
    // Pixels become canvas units: 30 pixels at scale 2 move the content by 15. The lower bound
    // prevents division by zero.
    ScrollBy(e.delta / std::max(e.canvasScale, 1e-4f));
}

void ScrollRect::OnScroll(const Vector2& wheel) { ScrollBy(Vector2(wheel.x, -wheel.y) * scrollSensitivity); }
