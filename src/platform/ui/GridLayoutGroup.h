// Places the children in cells of one size, left to right and top to bottom.
#pragma once

#include "platform/ui/LayoutGroup.h"

enum class GridConstraint { Flexible, FixedColumnCount };

class GridLayoutGroup final : public LayoutGroup {
public:
    Vector2 cellSize{100, 100};
    Vector2 spacing;
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;  // columns when fixed

    int ColumnCount() const;
    void Arrange() override;
    Vector2 PreferredSize() const override;
};
