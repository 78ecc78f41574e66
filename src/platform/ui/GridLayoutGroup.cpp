/*
 * Lays children out in a grid of equal cells. ColumnCount decides the columns for both Arrange and
 * PreferredSize, so placement and reported size agree.
 */
#include "platform/ui/GridLayoutGroup.h"

#include <cmath>

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/RectTransform.h"

static const auto reg = ComponentType<GridLayoutGroup>("GridLayoutGroup")
                            .Field<float>("paddingLeft", &GridLayoutGroup::paddingLeft)
                            .Field<float>("paddingRight", &GridLayoutGroup::paddingRight)
                            .Field<float>("paddingTop", &GridLayoutGroup::paddingTop)
                            .Field<float>("paddingBottom", &GridLayoutGroup::paddingBottom)
                            .Field("cellSize", &GridLayoutGroup::cellSize)
                            .Field("spacing", &GridLayoutGroup::spacing)
                            .Field("constraint", &GridLayoutGroup::constraint)
                            .Field("constraintCount", &GridLayoutGroup::constraintCount);

// The result is at least 1, since the callers divide by it.
int GridLayoutGroup::ColumnCount() const {
    if (constraint == GridConstraint::FixedColumnCount) return std::max(1, constraintCount);
    auto* self = GetComponent<RectTransform>();
    // Without a RectTransform, the width of one cell gives one column.
    float width = self ? self->rect().width - paddingLeft - paddingRight : cellSize.x;
    float step = cellSize.x + spacing.x;
    if (step <= 0) return 1;
    // n cells need n steps less one spacing, hence the added spacing: width 320, cell 100 and
    // spacing 10 give 330 / 110 = 3. The small addend keeps rounding from turning an exact fit
    // into 2.
    return std::max(1, static_cast<int>(std::floor((width + spacing.x) / step + 1e-4f)));
}

void GridLayoutGroup::Arrange() {
    int cols = ColumnCount();
    int i = 0;
    for (RectTransform* c : Children()) {
        // With 3 columns the fifth child (i = 4) gets column 1, row 1.
        int col = i % cols, row = i / cols;
        Place(c, paddingLeft + static_cast<float>(col) * (cellSize.x + spacing.x),
              paddingTop + static_cast<float>(row) * (cellSize.y + spacing.y), cellSize.x, cellSize.y);
        ++i;
    }
}

Vector2 GridLayoutGroup::PreferredSize() const {
    int n = static_cast<int>(Children().size());
    int cols = ColumnCount();
    // Rounds up: 7 children in 3 columns give 9 / 3 = 3 rows.
    int rows = n == 0 ? 0 : (n + cols - 1) / cols;
    int usedCols = std::min(n, cols);
    // Spacing lies only between cells, so two cells of 100 with spacing 10 take 210; the zero case
    // avoids a negative spacing.
    float w = usedCols == 0 ? 0 : static_cast<float>(usedCols) * cellSize.x + static_cast<float>(usedCols - 1) * spacing.x;
    float h = rows == 0 ? 0 : static_cast<float>(rows) * cellSize.y + static_cast<float>(rows - 1) * spacing.y;
    return {w + paddingLeft + paddingRight, h + paddingTop + paddingBottom};
}
