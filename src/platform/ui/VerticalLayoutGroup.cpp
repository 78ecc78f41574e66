/*
 * Places children one after another along one axis and reports the size that takes. Arrange and
 * PreferredSize use the same ChildSize, padding and spacing, so a change to one has to be matched
 * in the other.
 */
#include "platform/ui/VerticalLayoutGroup.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/RectTransform.h"

static const auto reg = ComponentType<VerticalLayoutGroup>("VerticalLayoutGroup")
                            .Field<float>("paddingLeft", &VerticalLayoutGroup::paddingLeft)
                            .Field<float>("paddingRight", &VerticalLayoutGroup::paddingRight)
                            .Field<float>("paddingTop", &VerticalLayoutGroup::paddingTop)
                            .Field<float>("paddingBottom", &VerticalLayoutGroup::paddingBottom)
                            .Field("spacing", &VerticalLayoutGroup::spacing)
                            .Field("childControlWidth", &VerticalLayoutGroup::childControlWidth)
                            .Field("childControlHeight", &VerticalLayoutGroup::childControlHeight)
                            .Field("horizontal", &VerticalLayoutGroup::horizontal);

void VerticalLayoutGroup::Arrange() {
    auto* self = GetComponent<RectTransform>();
    if (!self) return;
    Rect r = self->rect();
    // The space across the stacking direction: a vertical group 300 wide with side paddings of 10
    // and 20 leaves 270.
    float inner = horizontal ? r.height - paddingTop - paddingBottom : r.width - paddingLeft - paddingRight;
    float at = horizontal ? paddingLeft : paddingTop;
    for (RectTransform* c : Children()) {
        Vector2 s = ChildSize(c);
        if (horizontal) {
            float h = childControlWidth ? inner : s.y;
            Place(c, at, paddingTop, s.x, h);
            at += s.x + spacing;
        } else {
            float w = childControlWidth ? inner : s.x;
            // `at` is the offset from the group's top: with paddingTop 10, spacing 5 and heights
            // 30 and 40, the children start at 10 and 45.
            Place(c, paddingLeft, at, w, s.y);
            at += s.y + spacing;
        }
    }
}

Vector2 VerticalLayoutGroup::PreferredSize() const {
    float along = 0, across = 0;
    auto kids = Children();
    for (RectTransform* c : kids) {
        Vector2 s = ChildSize(c);
        along += horizontal ? s.x : s.y;
        across = std::max(across, horizontal ? s.y : s.x);
    }
    // Gaps lie between children, so three children have two. The empty check matters because
    // size() is unsigned and 0 - 1 would wrap to a huge number.
    if (!kids.empty()) along += spacing * static_cast<float>(kids.size() - 1);
    return horizontal ? Vector2(along + paddingLeft + paddingRight, across + paddingTop + paddingBottom)
                      : Vector2(across + paddingLeft + paddingRight, along + paddingTop + paddingBottom);
}
