/*
 * Works out a UI rectangle from anchors, pivot, position and size on each call, with nothing
 * cached, so a change to a parent shows in its children at once. canvasRect climbs through
 * ParentCanvasRect to the nearest canvas or RectTransform above, and screenRect multiplies the
 * result by the canvas scale. The offset and size setters work backwards, adjusting sizeDelta and
 * anchoredPosition until the wanted edges or size come out.
 */
#include "platform/ui/RectTransform.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiService.h"

static const auto reg = ComponentType<RectTransform>("RectTransform")
                            .Field("anchorMin", &RectTransform::anchorMin)
                            .Field("anchorMax", &RectTransform::anchorMax)
                            .Field("pivot", &RectTransform::pivot)
                            .Field("anchoredPosition", &RectTransform::anchoredPosition)
                            .Field("sizeDelta", &RectTransform::sizeDelta);

Rect RectTransform::rect() const {
    Rect p = ParentCanvasRect();
    // Anchors 0 and 1 in a parent 800 wide with sizeDelta -20 give 780; with equal anchors the
    // parent's size drops out.
    Vector2 size((anchorMax.x - anchorMin.x) * p.width + sizeDelta.x, (anchorMax.y - anchorMin.y) * p.height + sizeDelta.y);
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Canvas* RectTransform::canvas() const {
    for (const Transform* t = transform(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>()) return c;
    return nullptr;
}

Rect RectTransform::ParentCanvasRect() const {
    if (gameObject()->GetComponent<Canvas>()) {
        // A canvas is the screen; its own anchors do not apply.
        return Rect();
    }
    // Ancestors with neither component are skipped. The canvas is tested first, because an object
    // with both counts as the canvas.
    for (const Transform* t = transform()->parent(); t; t = t->parent()) {
        if (auto* c = t->gameObject()->GetComponent<Canvas>()) return c->canvasRect();
        if (auto* rt = t->gameObject()->GetComponent<RectTransform>()) return rt->canvasRect();
    }
    Vector2 screen = UiService::ScreenSize();
    return {0, 0, screen.x, screen.y};
}

Rect RectTransform::canvasRect() const {
    if (auto* c = gameObject()->GetComponent<Canvas>()) return c->canvasRect();
    Rect p = ParentCanvasRect();
    float minX = p.x + anchorMin.x * p.width, maxX = p.x + anchorMax.x * p.width;
    float minY = p.y + anchorMin.y * p.height, maxY = p.y + anchorMax.y * p.height;
    Vector2 size(maxX - minX + sizeDelta.x, maxY - minY + sizeDelta.y);
    // The anchors' reference point is where the pivot would sit with a zero anchored position.
    Vector2 ref(minX + (maxX - minX) * pivot.x, minY + (maxY - minY) * pivot.y);
    // In an 800 by 600 parent at the origin, centred anchors and pivot give the reference (400,
    // 300); position (100, 0) and size 100 by 100 then put the corner at (450, 250).
    Vector2 pivotPos = ref + anchoredPosition;
    return {pivotPos.x - pivot.x * size.x, pivotPos.y - pivot.y * size.y, size.x, size.y};
}

Rect RectTransform::screenRect() const {
    Canvas* c = canvas();
    float s = c ? c->scaleFactor() : 1;
    Rect r = canvasRect();
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

Vector2 RectTransform::offsetMin() const {
    Rect r = rect();
    Rect p = ParentCanvasRect();
    // Lower-left corner minus the lower-left anchor, in the parent's units.
    Vector2 anchorPoint(anchorMin.x * p.width, anchorMin.y * p.height);
    // The parent's own x and y are left out, since they would cancel when anchorPoint is
    // subtracted.
    Vector2 ref((anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x) * p.width,
                (anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y) * p.height);
    return ref + anchoredPosition + Vector2(r.x, r.y) - anchorPoint;
}

Vector2 RectTransform::offsetMax() const {
    Rect r = rect();
    Rect p = ParentCanvasRect();
    Vector2 anchorPoint(anchorMax.x * p.width, anchorMax.y * p.height);
    Vector2 ref((anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x) * p.width,
                (anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y) * p.height);
    return ref + anchoredPosition + Vector2(r.x + r.width, r.y + r.height) - anchorPoint;
}

void RectTransform::SetOffsetMin(const Vector2& v) {
    Vector2 delta = v - offsetMin();
    // Moves the lower-left corner and keeps the upper-right one in place: with pivot 0.5, moving
    // the left edge by 10 takes 10 off the width and shifts the pivot by 5.
    sizeDelta -= delta;
    anchoredPosition += Vector2(delta.x * (1 - pivot.x), delta.y * (1 - pivot.y));
}

void RectTransform::SetOffsetMax(const Vector2& v) {
    Vector2 delta = v - offsetMax();
    sizeDelta += delta;
    // The pivot takes only its own share of the growth, which keeps the lower-left corner in
    // place; at pivot 0 the position does not change.
    anchoredPosition += Vector2(delta.x * pivot.x, delta.y * pivot.y);
}

// Solves the size formula of rect() for sizeDelta: 200 high between anchors 0 and 1 of a 600 high
// parent needs -400. The position is untouched, so the object grows around its pivot, and a pivot
// y of 1 keeps the top edge still.
void RectTransform::SetSizeWithCurrentAnchors(bool vertical, float size) {
    Rect p = ParentCanvasRect();
    if (vertical) sizeDelta.y = size - (anchorMax.y - anchorMin.y) * p.height;
    else sizeDelta.x = size - (anchorMax.x - anchorMin.x) * p.width;
}

void RectTransform::Stretch() {
    anchorMin = Vector2::zero;
    anchorMax = Vector2::one;
    anchoredPosition = Vector2::zero;
    sizeDelta = Vector2::zero;
}
