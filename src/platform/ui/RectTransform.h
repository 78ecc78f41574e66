// The rectangle of a UI object inside its parent's: anchors, pivot, size and offsets, in canvas units (y up).
#pragma once

#include "platform/core/Rect.h"
#include "platform/core/Vector2.h"
#include "platform/scene/Component.h"

class Canvas;

class RectTransform final : public Component {
public:
    // Fractions of the parent's rectangle that the corners hang from; equal anchors give a fixed size.
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};       // the point, as a fraction of the own size, that anchoredPosition places
    Vector2 anchoredPosition;        // pivot relative to the anchors' reference point
    Vector2 sizeDelta{100, 100};     // size minus the anchors' span

    // The rectangle relative to the pivot (x, y are the bottom-left corner's offsets from it).
    Rect rect() const;
    // In canvas units from the canvas' bottom left.
    Rect canvasRect() const;
    // In screen pixels from the bottom left.
    Rect screenRect() const;
    // Lower-left and upper-right corners relative to the anchors' corners.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(const Vector2& v);
    void SetOffsetMax(const Vector2& v);
    void SetSizeWithCurrentAnchors(bool vertical, float size);
    // Anchors at the parent's corners with no offsets: the object fills its parent.
    void Stretch();

    // The canvas this object is drawn on (the nearest one above it, itself included); null when none.
    Canvas* canvas() const;
    // The parent's rectangle in canvas units (the whole canvas at the top).
    Rect ParentCanvasRect() const;
    bool ContainsScreenPoint(const Vector2& screen) const { return screenRect().Contains(screen); }
};
