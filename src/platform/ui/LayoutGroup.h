// Base of layout groups: places the active children of its object inside its rectangle minus padding.
#pragma once

#include <vector>

#include "platform/core/Vector2.h"
#include "platform/scene/Component.h"

class RectTransform;

class LayoutGroup : public Component {
public:
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;

    // Positions the children now; the UI service also does it every frame before routing and drawing.
    virtual void Arrange() = 0;
    // Width and height the children need, padding included.
    virtual Vector2 PreferredSize() const = 0;

protected:
    // Children that take part: active, with a rectangle, not ignoring layout; in sibling order.
    std::vector<RectTransform*> Children() const;
    static Vector2 ChildSize(const RectTransform* child);
    // Puts a child's top-left corner at (x, y) below the parent's top-left corner, with the given size.
    static void Place(RectTransform* child, float x, float y, float w, float h);
};
