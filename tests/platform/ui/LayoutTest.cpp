/*
 * Checks the rectangles that the vertical group, the grid and the scroll view give their children,
 * against numbers worked out by hand. Canvas y grows upwards and a Rect is given by its lower left
 * corner, so rows further down have smaller y. A layout is brought up to date either by an
 * explicit rebuild or by the next frame, and a test has to do one of the two before it reads
 * rectangles that a group placed.
 */
#include <gtest/gtest.h>

#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/VerticalLayoutGroup.h"
#include "support/EngineFixture.h"
#include "platform/ui/UiTestSupport.h"

class LayoutTest : public EngineTest {};

TEST_F(LayoutTest, VerticalGroupStacksActiveRowsAndTheFitterGrowsTheContent) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* list = MakeWidget(canvas, "List", {500, 800}, {400, 10});  // x 300..700, top at 805
    auto* rt = list->GetComponent<RectTransform>();
    // With the pivot on the top edge the list hangs from y = 800 and grows downwards as the fitter
    // makes it taller, so the top used below is 800 and not 805.
    rt->pivot = {0.5f, 1};
    auto* group = list->AddComponent<VerticalLayoutGroup>();
    group->spacing = 10;
    group->paddingTop = 5;
    group->paddingLeft = 20;
    group->paddingRight = 20;
    list->AddComponent<ContentSizeFitter>();
    std::vector<RectTransform*> rows;
    for (float h : {50.0f, 30.0f, 40.0f}) {
        SceneObject* row = MakeWidget(list, "Row", {0, 0}, {10, h});
        rows.push_back(row->GetComponent<RectTransform>());
    }
    // Takes precedence over the row's own height of 30.
    rows[1]->gameObject()->AddComponent<LayoutElement>()->preferredHeight = 70;
    LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
    float top = 800;
    // The padding, the three rows and the two gaps add up to 185, in place of the height of 10 the
    // list was made with.
    EXPECT_FLOAT_EQ(rt->canvasRect().height, 5 + 50 + 10 + 70 + 10 + 40);
    EXPECT_EQ(rows[0]->canvasRect(), Rect(320, top - 5 - 50, 360, 50));
    // The row starts 5 + 50 + 10 = 65 below the top. Its x is 300 + 20 and its width 400 - 20 - 20
    // = 360, so the row's own width of 10 is replaced.
    EXPECT_EQ(rows[1]->canvasRect(), Rect(320, top - 65 - 70, 360, 70));
    EXPECT_EQ(rows[2]->canvasRect(), Rect(320, top - 145 - 40, 360, 40));

    rows[1]->gameObject()->SetActive(false);  // hidden rows leave no gap, after the next frame's refresh
    env.Frame();
    EXPECT_EQ(rows[2]->canvasRect(), Rect(320, top - 65 - 40, 360, 40));
    EXPECT_FLOAT_EQ(rt->canvasRect().height, 5 + 50 + 10 + 40);
}

TEST_F(LayoutTest, GridFillsRowsLeftToRightThenDown) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* grid = MakeWidget(canvas, "Grid", {500, 500}, {330, 400});  // x 335..665, top 700
    auto* g = grid->AddComponent<GridLayoutGroup>();
    g->cellSize = {100, 80};
    g->spacing = {10, 20};
    for (int i = 0; i < 7; ++i) MakeWidget(grid, "Cell", {0, 0}, {5, 5});
    env.Frame();
    EXPECT_EQ(g->ColumnCount(), 3);  // 3 * 100 + 2 * 10 = 320 fits in 330
    auto cell = [&](int i) { return grid->transform()->GetChild(i)->gameObject()->GetComponent<RectTransform>()->canvasRect(); };
    // The cell's own size of 5 by 5 gives way to cellSize. Columns are 110 apart, so cell 2 starts
    // at 335 + 220 = 555. Rows are 100 apart, so cell 3 opens the second row at 620 - 100 = 520.
    EXPECT_EQ(cell(0), Rect(335, 620, 100, 80));
    EXPECT_EQ(cell(2), Rect(555, 620, 100, 80));
    EXPECT_EQ(cell(3), Rect(335, 520, 100, 80));
    EXPECT_EQ(cell(6), Rect(335, 420, 100, 80));
    EXPECT_EQ(g->PreferredSize(), Vector2(320, 3 * 80 + 2 * 20));
    g->constraint = GridConstraint::FixedColumnCount;
    g->constraintCount = 2;
    env.Frame();
    // With two columns the third cell moves to the start of the second row.
    EXPECT_EQ(cell(2), Rect(335, 520, 100, 80));
}

TEST_F(LayoutTest, ScrollRectPositionRunsFromTopOneToBottomZero) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* view = MakeWidget(canvas, "Scroll", {500, 500}, {400, 200});  // y 400..600
    SceneObject* content = MakeWidget(view, "Content", {0, 0}, {400, 600});
    auto* crt = content->GetComponent<RectTransform>();
    crt->anchorMin = {0, 1};
    crt->anchorMax = {1, 1};
    crt->pivot = {0.5f, 1};
    // The anchors span the view's width, so an x of 0 means as wide as the view. The height is 600
    // against the view's 200, which leaves 400 to scroll.
    crt->sizeDelta = {0, 600};
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->content = crt;
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(crt->canvasRect().yMin(), 400);  // the content's bottom at the viewport's bottom
    scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.5f);
    scroll->SetVerticalNormalizedPosition(7);  // limited
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);

    // Dragging up moves the content up; the drag stops at the end.
    Pointers().QueueTouch(1, TouchPhase::Began, {500, 450});
    env.Frame();
    Pointers().QueueTouch(1, TouchPhase::Moved, {500, 550});
    env.Frame();
    // The finger went up by 100 of the 400 that can be scrolled, so the position falls from 1 to 1
    // - 0.25.
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.75f);
    Pointers().QueueTouch(1, TouchPhase::Moved, {500, 1000});
    env.Frame();
    // A further 450 would carry the content past its end, so the position is held at 0.
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0);
    // Content that fits does not scroll.
    crt->sizeDelta = {0, 100};
    // At a height of 100 there is nothing left to scroll, and the position reads as the top.
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
}
