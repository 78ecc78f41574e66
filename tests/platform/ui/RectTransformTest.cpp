/*
 * Checks the layout arithmetic of RectTransform and the scale factor of Canvas, with no input sent
 * and no frame run. The tests build small trees with MakeCanvas and MakeWidget, write the layout
 * fields directly and read the outcome back at once. Rectangles are given in canvas units from the
 * bottom left corner, on a screen of 1920x1080.
 */
#include <gtest/gtest.h>

#include "platform/ui/UiService.h"
#include "support/EngineFixture.h"
#include "platform/ui/UiTestSupport.h"

class RectTransformTest : public EngineTest {};

TEST_F(RectTransformTest, AnchorsPivotAndOffsetsPlaceTheRectangleInItsParent) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* panel = MakeWidget(canvas, "Panel", {400, 300}, {600, 400});  // x 100..700, y 100..500
    struct Case {
        Vector2 anchorMin, anchorMax, pivot, pos, size;
        Rect expected;  // canvas units
    } cases[] = {
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {350, 275, 100, 50}},
        {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {110, 120, 100, 50}},
        {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 50}, {600, 450, 100, 50}},
        {{0, 1}, {0, 1}, {0.5f, 1}, {60, -10}, {100, 50}, {110, 440, 100, 50}},
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 100, 600, 400}},           // stretched
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {110, 120, 580, 360}},      // stretched with inset
        {{0, 0}, {1, 0}, {0.5f, 0}, {0, 5}, {0, 30}, {100, 105, 600, 30}},            // bottom bar
    };
    // Take the fourth case: anchor (0, 1) is the panel's top left, (100, 500). The position moves
    // the pivot to (160, 490), and pivot (0.5, 1) puts the left edge at 160 - 50 = 110 and the
    // bottom at 490 - 50 = 440. With spread anchors the size is added to the anchored span, so -20
    // on a width of 600 leaves 580.
    for (const Case& c : cases) {
        SceneObject* child = MakeWidget(panel, "Child", c.pos, c.size);
        auto* rt = child->GetComponent<RectTransform>();
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        Rect r = rt->canvasRect();
        EXPECT_NEAR(r.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(r.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(r.width, c.expected.width, 1e-3f);
        EXPECT_NEAR(r.height, c.expected.height, 1e-3f);
        // Offsets round-trip: setting what we read changes nothing.
        Vector2 mn = rt->offsetMin(), mx = rt->offsetMax();
        rt->SetOffsetMin(mn);
        rt->SetOffsetMax(mx);
        EXPECT_EQ(rt->canvasRect(), r);
        Destroy(child);
    }
}

TEST_F(RectTransformTest, OffsetsMoveOneCornerOnly) {
    SceneObject* canvas = MakeCanvas();
    auto* rt = MakeWidget(canvas, "Stretch", {0, 0}, {0, 0})->GetComponent<RectTransform>();
    rt->Stretch();
    rt->SetOffsetMin({10, 20});
    rt->SetOffsetMax({-30, -40});
    // Stretched, the right edge lies at 1920 - 30 = 1890 and the left at 10, so the width is 1880.
    // The height is 1080 - 40 - 20 = 1020.
    EXPECT_EQ(rt->canvasRect(), Rect(10, 20, 1920 - 40, 1080 - 60));
    EXPECT_EQ(rt->offsetMin(), Vector2(10, 20));
    EXPECT_EQ(rt->offsetMax(), Vector2(-30, -40));
}

TEST_F(RectTransformTest, CanvasScalesFromTheReferenceResolution) {
    auto* canvas = MakeCanvas()->GetComponent<Canvas>();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1);  // the headless screen is 1920x1080
    canvas->referenceResolution = {960, 540};
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2);
    canvas->referenceResolution = {1920, 540};  // width says 1, height says 2: the blend is their geometric mean
    EXPECT_NEAR(canvas->scaleFactor(), std::sqrt(2.0f), 1e-5f);
    // Zero takes the width alone, 1920 / 1920 = 1, and the height's ratio of 2 no longer counts.
    canvas->matchWidthOrHeight = 0;
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1);
    canvas->referenceResolution = {0, 0};  // nonsense content: no scaling rather than infinities
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1);
}
