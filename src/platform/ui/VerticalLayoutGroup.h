// Stacks the children from the top down, or left to right when `horizontal` is set.
#pragma once

#include "platform/ui/LayoutGroup.h"

class VerticalLayoutGroup final : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = true;    // children take the group's inner width (height when horizontal)
    bool childControlHeight = false;  // children take their preferred height (width when horizontal)
    bool horizontal = false;          // a horizontal layout group

    void Arrange() override;
    Vector2 PreferredSize() const override;
};
