/*
 * Feeds queued mouse, touch, text and key events through the input service and checks which widget
 * reacts and how. A test builds a widget tree, queues events through Pointers() and calls
 * env.Frame(), which is when they take effect, so the expectations come after a frame. Events
 * queued before the same frame are handled in order, which lets a whole tap fit into one.
 * Positions are screen pixels and equal canvas units here, because the canvases keep a scale of 1.
 */
#include <gtest/gtest.h>

#include "platform/content/ComponentRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/TouchField.h"
#include "platform/ui/UiActions.h"
#include "platform/ui/UiService.h"
#include "support/EngineFixture.h"
#include "platform/ui/UiTestSupport.h"

namespace {
// Tallies of one button's events. The button's callbacks hold a reference to it, so it has to live
// as long as the button can still fire; the tests keep it in the test body.
struct Counts {
    int press = 0, release = 0, click = 0;
};

// The fixed size decides what the tests can hit: a centre of (1000, 500) covers x 900..1100 and y
// 450..550. The centre counts from the parent's bottom left, as in MakeWidget.
Button* MakeButton(SceneObject* canvas, Vector2 centre, Counts& n) {
    auto* b = MakeWidget(canvas, "Button", centre, {200, 100})->AddComponent<Button>();
    b->onPress.Add([&n] { ++n.press; });
    b->onRelease.Add([&n] { ++n.release; });
    b->onClick.Add([&n] { ++n.click; });
    return b;
}

Joystick* MakeJoystick(SceneObject* canvas) {
    SceneObject* bg = MakeWidget(canvas, "Joystick", {300, 300}, {200, 200});  // radius 100 around (300, 300)
    // MakeWidget anchors to the bottom left, so both anchors are moved to the middle of the
    // background. A zero anchoredPosition then means the knob at rest in the centre, which the
    // joystick test relies on.
    MakeWidget(bg, "Knob", {0, 0}, {80, 80})->GetComponent<RectTransform>()->anchorMin = {0.5f, 0.5f};
    bg->transform()->GetChild(0)->gameObject()->GetComponent<RectTransform>()->anchorMax = {0.5f, 0.5f};
    return bg->AddComponent<Joystick>();
}
}  // namespace

class UiRoutingTest : public EngineTest {};

TEST_F(UiRoutingTest, ButtonPressReleaseAndClickFollowThePointer) {
    SceneObject* canvas = MakeCanvas();
    Counts n;
    MakeButton(canvas, {1000, 500}, n);
    // A mouse button event carries no position, so the move has to be queued before the press.
    Pointers().QueueMouseMove({1000, 500});
    Pointers().QueueMouseButton(0, true);
    env.Frame();
    EXPECT_EQ(n.press, 1);
    EXPECT_EQ(n.click, 0);
    Pointers().QueueMouseButton(0, false);
    env.Frame();
    EXPECT_EQ(n.release, 1);
    EXPECT_EQ(n.click, 1);

    // Released away from the button: a release, no click.
    Pointers().QueueMouseButton(0, true);
    env.Frame();
    // The pointer leaves and lets go within one frame. The release still goes to the button that
    // took the press, but a click also needs the pointer to be over it at that moment.
    Pointers().QueueMouseMove({1500, 900});
    Pointers().QueueMouseButton(0, false);
    env.Frame();
    EXPECT_EQ(n.press, 2);
    EXPECT_EQ(n.release, 2);
    EXPECT_EQ(n.click, 1);

    // Hidden buttons catch nothing, and a press on empty screen reaches no one.
    canvas->transform()->GetChild(0)->gameObject()->SetActive(false);
    // The pointer returns to the button's old place first, so the miss is due to the button being
    // inactive and not to the position.
    Pointers().QueueMouseMove({1000, 500});
    Pointers().QueueMouseButton(0, true);
    Pointers().QueueMouseButton(0, false);
    env.Frame();
    EXPECT_EQ(n.press, 2);
}

TEST_F(UiRoutingTest, TopmostWidgetTakesThePressAndChildrenPassItToTheirButton) {
    SceneObject* canvas = MakeCanvas();
    Counts under, over;
    Button* lower = MakeButton(canvas, {1000, 500}, under);
    MakeButton(canvas, {1050, 500}, over);  // later sibling: drawn on top
    MakeWidget(lower->gameObject(), "Icon", {100, 50}, {40, 40});  // child of the lower button, its centre
    // The lower button covers x 900..1100 and the upper one 950..1150, so 1060 lies in both and
    // only the order of drawing can decide.
    Pointers().QueueTouch(1, TouchPhase::Began, {1060, 500});
    Pointers().QueueTouch(1, TouchPhase::Ended, {1060, 500});
    env.Frame();
    EXPECT_EQ(over.click, 1);
    EXPECT_EQ(under.click, 0);
    // At 905 the press is left of 950, where the upper button begins.
    Pointers().QueueTouch(2, TouchPhase::Began, {905, 500});  // only the lower button is here
    Pointers().QueueTouch(2, TouchPhase::Ended, {905, 500});
    env.Frame();
    EXPECT_EQ(under.click, 1);
}

TEST_F(UiRoutingTest, JoystickFingerAndButtonFingerWorkAtTheSameTime) {
    SceneObject* canvas = MakeCanvas();
    Joystick* stick = MakeJoystick(canvas);
    Counts n;
    MakeButton(canvas, {1600, 300}, n);
    // The stick gets its finger a frame earlier than the button, so it is already held when the
    // second finger lands.
    Pointers().QueueTouch(11, TouchPhase::Began, {300, 300});
    env.Frame();
    Pointers().QueueTouch(11, TouchPhase::Moved, {350, 300});
    Pointers().QueueTouch(22, TouchPhase::Began, {1600, 300});
    env.Frame();
    // The finger is 50 right of the centre and the radius is 100, which gives 0.5. The press of
    // finger 22 in the same frame must not disturb it.
    EXPECT_FLOAT_EQ(stick->Horizontal(), 0.5f);
    EXPECT_EQ(n.press, 1);
    // One finger lifts in the frame in which the other moves. Finger 11 ends 50 below the centre,
    // so the vertical value is -0.5 and the horizontal one falls back to 0.
    Pointers().QueueTouch(22, TouchPhase::Ended, {1600, 300});
    Pointers().QueueTouch(11, TouchPhase::Moved, {300, 250});
    env.Frame();
    EXPECT_EQ(n.click, 1);
    EXPECT_FLOAT_EQ(stick->Horizontal(), 0);
    EXPECT_FLOAT_EQ(stick->Vertical(), -0.5f);
    Pointers().QueueTouch(11, TouchPhase::Ended, {300, 250});
    env.Frame();
    EXPECT_EQ(stick->Direction(), Vector2::zero);
}

TEST_F(UiRoutingTest, JoystickValuesAtTheCentreTheEdgeAndBeyond) {
    SceneObject* canvas = MakeCanvas();
    Joystick* stick = MakeJoystick(canvas);
    RectTransform* knob = stick->transform()->GetChild(0)->gameObject()->GetComponent<RectTransform>();
    struct Case {
        Vector2 finger;
        Vector2 expected;
    } cases[] = {
        {{300, 300}, {0, 0}},
        {{400, 300}, {1, 0}},
        {{300, 200}, {0, -1}},
        {{600, 300}, {1, 0}},              // beyond the edge: full tilt, not more
        {{500, 500}, {0.70710678f, 0.70710678f}},
        {{330, 340}, {0.3f, 0.4f}},
    };
    // The value is the finger's offset divided by the radius of 100, cut to length 1. Finger (330,
    // 340) is off by (30, 40) and gives (0.3, 0.4); (500, 500) is off by (200, 200), longer than
    // the radius, so just its direction remains, about (0.707, 0.707).
    for (const Case& c : cases) {
        // Each case presses at the centre and lifts at the end, so no tilt carries over and the
        // same finger id can be used again.
        Pointers().QueueTouch(5, TouchPhase::Began, {300, 300});
        env.Frame();
        Pointers().QueueTouch(5, TouchPhase::Moved, c.finger);
        env.Frame();
        EXPECT_NEAR(stick->Horizontal(), c.expected.x, 1e-4f);
        EXPECT_NEAR(stick->Vertical(), c.expected.y, 1e-4f);
        EXPECT_LE(stick->Direction().magnitude(), 1.0001f);
        // The knob follows the limited value and not the finger, so it stops 100 units from the
        // centre even when the finger is at 600.
        EXPECT_NEAR(knob->anchoredPosition.x, c.expected.x * 100, 1e-2f);
        Pointers().QueueTouch(5, TouchPhase::Ended, c.finger);
        env.Frame();
        EXPECT_EQ(stick->Direction(), Vector2::zero);
        EXPECT_EQ(knob->anchoredPosition, Vector2::zero);
    }
    // A finger that starts outside the stick does not move it when it slides in.
    Pointers().QueueTouch(6, TouchPhase::Began, {800, 800});
    env.Frame();
    // Had the stick taken this finger, the horizontal value would now be 0.5. What counts is where
    // a press began.
    Pointers().QueueTouch(6, TouchPhase::Moved, {350, 300});
    env.Frame();
    EXPECT_EQ(stick->Direction(), Vector2::zero);
    // Hidden images (the joystick-visibility setting) leave the stick working.
    stick->GetComponent<Image>()->SetEnabled(false);
    // Finger 6 is still down at this point, so the stick also has to accept a new finger while a
    // foreign one rests on the screen.
    Pointers().QueueTouch(7, TouchPhase::Began, {300, 300});
    env.Frame();
    Pointers().QueueTouch(7, TouchPhase::Moved, {400, 300});
    env.Frame();
    EXPECT_FLOAT_EQ(stick->Horizontal(), 1);
}

TEST_F(UiRoutingTest, TouchFieldReportsMovementSinceThePreviousFrameOnlyWhilePressed) {
    SceneObject* canvas = MakeCanvas();
    // The last argument leaves out the Image, so the field has to catch presses by its rectangle
    // alone: x 900..1900 over the full height of the screen.
    auto* field = MakeWidget(canvas, "Look", {1400, 540}, {1000, 1080}, false)->AddComponent<TouchField>();
    Pointers().QueueTouch(3, TouchPhase::Began, {1200, 500});
    env.Frame();
    EXPECT_TRUE(field->Pressed);
    // The frame of the press has no earlier position to measure from, so the distance starts at
    // zero instead of jumping.
    EXPECT_EQ(field->TouchDist, Vector2::zero);
    Pointers().QueueTouch(3, TouchPhase::Moved, {1210, 495});
    env.Frame();
    EXPECT_EQ(field->TouchDist, Vector2(10, -5));
    Pointers().QueueTouch(3, TouchPhase::Moved, {1215, 495});
    // The sum runs from the last frame's position: (1210, 495) to (1215, 495) to (1230, 505) is
    // (5, 0) + (15, 10) = (20, 10).
    Pointers().QueueTouch(3, TouchPhase::Moved, {1230, 505});  // two moves in one frame add up
    env.Frame();
    EXPECT_EQ(field->TouchDist, Vector2(20, 10));
    // No event arrives in this frame, yet the distance has to be cleared; a value left standing
    // would be read as movement again.
    env.Frame();  // held still
    EXPECT_EQ(field->TouchDist, Vector2::zero);
    Pointers().QueueTouch(3, TouchPhase::Moved, {1600, 505});  // dragged outside the field: still its pointer
    env.Frame();
    EXPECT_EQ(field->TouchDist, Vector2(370, 0));
    Pointers().QueueTouch(3, TouchPhase::Ended, {1600, 505});
    env.Frame();
    EXPECT_FALSE(field->Pressed);
    EXPECT_EQ(field->TouchDist, Vector2::zero);
    // The mouse is pointer 0 and drives the field the same way.
    Pointers().QueueMouseMove({1000, 100});
    // The move to (1000, 100) is queued ahead of the press, so it is not counted as dragging; the
    // later step to (990, 130) alone gives (-10, 30).
    Pointers().QueueMouseButton(0, true);
    env.Frame();
    Pointers().QueueMouseMove({990, 130});
    env.Frame();
    EXPECT_EQ(field->PointerId, 0);
    EXPECT_EQ(field->TouchDist, Vector2(-10, 30));
}

TEST_F(UiRoutingTest, InputFieldTypesSubmitsAndEndsEditingOnAPressElsewhere) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* o = MakeWidget(canvas, "Name", {500, 500}, {400, 60});
    auto* label = MakeWidget(o, "Text", {200, 30}, {400, 60}, false)->AddComponent<Text>();
    auto* field = o->AddComponent<InputField>();
    field->textComponent = label;
    // The limit counts code points and not bytes. The first four letters typed take eight bytes in
    // UTF-8 and still leave room for one more, so of "ov" the "o" is kept and the "v" dropped.
    field->characterLimit = 5;
    std::vector<std::string> changes, ends;
    field->onValueChanged.Add([&](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.Add([&](const std::string& s) { ends.push_back(s); });

    Pointers().QueueTouch(1, TouchPhase::Began, {500, 500});
    Pointers().QueueTouch(1, TouchPhase::Ended, {500, 500});
    env.Frame();
    EXPECT_TRUE(field->isFocused());
    Pointers().QueueText("Иван");
    env.Frame();
    Pointers().QueueText("ov");  // over the limit of 5 code points
    env.Frame();
    EXPECT_EQ(field->text, "Иванo");
    EXPECT_EQ(label->text, "Иванo");
    // The press removes one letter, the repeat a second and the release none. A Cyrillic letter is
    // two bytes in UTF-8, so a deletion has to take the whole code point or the text would be
    // broken.
    Pointers().QueueKey(KeyCode::Backspace, true);
    env.Frame();
    Pointers().QueueKeyRepeat(KeyCode::Backspace);  // held: the platform repeats it
    env.Frame();
    Pointers().QueueKey(KeyCode::Backspace, false);
    env.Frame();
    EXPECT_EQ(field->text, "Ива");
    // One report per edit, with the text as it stands after the limit was applied: the cut "ov"
    // shows up once, and the key release adds nothing.
    EXPECT_EQ(changes, (std::vector<std::string>{"Иван", "Иванo", "Иван", "Ива"}));
    Pointers().QueueKey(KeyCode::Return, true);
    env.Frame();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, std::vector<std::string>{"Ива"});
    Pointers().QueueText("x");  // not focused: typing goes nowhere
    env.Frame();
    EXPECT_EQ(field->text, "Ива");

    // This time the focus comes from code and not from a tap. The press on empty screen ends the
    // editing and reports it a second time, although the text has not changed since.
    field->ActivateInputField();
    Pointers().QueueTouch(2, TouchPhase::Began, {1500, 900});
    env.Frame();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends.size(), 2u);

    // SetText refreshes the label at once, without a frame. The mask has one star for each letter
    // of "abc".
    field->contentType = InputContentType::Password;
    field->SetText("abc");
    EXPECT_EQ(label->text, "***");
}

TEST_F(UiRoutingTest, ToggleFlipsOnClickAndShowsItsCheckMark) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* o = MakeWidget(canvas, "Toggle", {300, 300}, {60, 60});
    // The mark sits at the middle of the 60x60 toggle, right where the taps land. While it is
    // shown it lies over the toggle and must pass the click on; once hidden, the tap has to reach
    // the toggle itself.
    auto* check = MakeWidget(o, "Check", {30, 30}, {40, 40})->GetComponent<Image>();
    auto* t = o->AddComponent<Toggle>();
    t->graphic = check;
    std::vector<bool> values;
    t->onValueChanged.Add([&](bool v) { values.push_back(v); });
    // The toggle starts switched on, so the first tap reports false and the second true.
    for (int i = 0; i < 2; ++i) {
        Pointers().QueueTouch(1, TouchPhase::Began, {300, 300});
        Pointers().QueueTouch(1, TouchPhase::Ended, {300, 300});
        env.Frame();
    }
    EXPECT_EQ(values, (std::vector<bool>{false, true}));
    EXPECT_TRUE(check->enabled());
    // With false as second argument the change is silent: the check mark follows, but no third
    // value is reported.
    t->SetIsOn(false, false);
    EXPECT_FALSE(check->enabled());
    EXPECT_EQ(values.size(), 2u);
}

namespace {
// Stands in for a game component that content can call: one operation without an argument and one
// that takes a string. The fields record the calls so that the test can read them.
struct Receiver final : Component {
    int shots = 0;
    std::string last;
    void Shoot() { ++shots; }
    void Say(const std::string& s) { last = s; }
};
// Runs during static initialisation, so both operations are known before any scene is loaded. The
// flag is false if either definition fails, and the test asserts it before relying on the names.
const bool receiverActions = UiActions::Define<Receiver>("TestReceiver", "Shoot", &Receiver::Shoot) &&
                             UiActions::Define<Receiver>("TestReceiver", "Say", &Receiver::Say);
// Ties the type to the name used under "type" in the scene below. The value itself is not read,
// hence the attribute.
[[maybe_unused]] const auto receiverType = ComponentType<Receiver>("TestReceiver");
}  // namespace

TEST_F(UiRoutingTest, ContentBoundCallsReachNamedOperations) {
    ASSERT_TRUE(receiverActions);
    // The button finds its target through the id "hud", so the "ref" entries and the object's "id"
    // must match. The release list holds a valid call with an argument, followed by one to an
    // operation that was never defined.
    nlohmann::json scene = {
        {"objects",
         {{{"name", "Hud"}, {"id", "hud"}, {"components", {{{"type", "TestReceiver"}}}}},
          {{"name", "Canvas"},
           {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}},
           {"children",
            {{{"name", "Shoot"},
              {"components",
               {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"anchoredPosition", {100, 100}}},
                {{"type", "Image"}},
                {{"type", "Button"},
                 {"onPress", {{{"target", {{"ref", "hud"}}}, {"component", "TestReceiver"}, {"method", "Shoot"}}}},
                 {"onRelease",
                  {{{"target", {{"ref", "hud"}}}, {"component", "TestReceiver"}, {"method", "Say"}, {"argument", "up"}},
                   {{"target", {{"ref", "hud"}}}, {"component", "TestReceiver"}, {"method", "Missing"}}}}}}}}}}}}}};
    ASSERT_TRUE(env.LoadSceneJson(scene));
    auto* receiver = engine().Find("Hud")->GetComponent<Receiver>();
    Pointers().QueueTouch(1, TouchPhase::Began, {100, 100});
    env.Frame();
    EXPECT_EQ(receiver->shots, 1);
    Pointers().QueueTouch(1, TouchPhase::Ended, {100, 100});
    env.Frame();
    EXPECT_EQ(receiver->last, "up");
    // A wrong name in content ends as a warning naming component and operation. It neither throws
    // nor keeps the valid call listed before it from running.
    EXPECT_TRUE(log().Contains("TestReceiver.Missing", LogLevel::Warning));
}

TEST_F(UiRoutingTest, DraggingAButtonInsideAScrollViewScrollsInsteadOfClicking) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* view = MakeWidget(canvas, "Scroll", {500, 500}, {400, 200});
    SceneObject* content = MakeWidget(view, "Content", {0, 0}, {0, 600}, false);
    auto* crt = content->GetComponent<RectTransform>();
    // The content hangs from the view's top edge at y 600 and is 600 tall, while the view shows
    // 200 (y 400..600). That leaves 400 to scroll.
    crt->anchorMin = {0, 1};
    crt->anchorMax = {1, 1};
    crt->pivot = {0.5f, 1};
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->content = crt;
    Counts n;
    Button* row = MakeButton(content, {200, -50}, n);  // 50 below the content's top
    auto* rowRt = row->GetComponent<RectTransform>();
    // Anchored to the content's top left, (300, 600), the row's centre is at (500, 550), where the
    // taps below are aimed.
    rowRt->anchorMin = rowRt->anchorMax = Vector2(0, 1);
    // A tap on the row clicks it.
    Pointers().QueueTouch(1, TouchPhase::Began, {500, 550});
    Pointers().QueueTouch(1, TouchPhase::Ended, {500, 550});
    env.Frame();
    EXPECT_EQ(n.click, 1);
    // A drag that starts on the row scrolls the list and does not click.
    Pointers().QueueTouch(2, TouchPhase::Began, {500, 550});
    env.Frame();
    // The content moves up with the finger, so the row is still under it at the release. The
    // missing click therefore comes from the drag and not from letting go elsewhere.
    Pointers().QueueTouch(2, TouchPhase::Moved, {500, 590});
    env.Frame();
    Pointers().QueueTouch(2, TouchPhase::Ended, {500, 590});
    env.Frame();
    EXPECT_EQ(n.press, 2);
    EXPECT_EQ(n.release, 2);
    EXPECT_EQ(n.click, 1);
    // One is the top of the list and zero its bottom, so 40 of 400 gives 1 - 0.1 = 0.9.
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.9f);  // 40 of 400 scrolled
    // Rows scrolled out of the viewport are clipped: a tap there reaches nothing below the view.
    scroll->SetVerticalNormalizedPosition(0);
    Pointers().QueueTouch(3, TouchPhase::Began, {500, 650});  // above the viewport, where the row now is
    Pointers().QueueTouch(3, TouchPhase::Ended, {500, 650});
    env.Frame();
    EXPECT_EQ(n.press, 2);
}

TEST_F(UiRoutingTest, HigherSortingOrderCanvasIsHitFirst) {
    SceneObject* front = MakeCanvas();
    SceneObject* back = MakeCanvas();
    front->GetComponent<Canvas>()->sortingOrder = 5;
    Counts f, b;
    // Both buttons cover the same rectangle, so nothing but the canvases can settle which of them
    // is hit.
    MakeButton(front, {400, 400}, f);
    MakeButton(back, {400, 400}, b);
    Pointers().QueueTouch(1, TouchPhase::Began, {400, 400});
    Pointers().QueueTouch(1, TouchPhase::Ended, {400, 400});
    env.Frame();
    EXPECT_EQ(f.click, 1);
    EXPECT_EQ(b.click, 0);
    // With the front canvas inactive the same tap has to fall through to the one behind it.
    front->SetActive(false);
    Pointers().QueueTouch(1, TouchPhase::Began, {400, 400});
    Pointers().QueueTouch(1, TouchPhase::Ended, {400, 400});
    env.Frame();
    EXPECT_EQ(b.click, 1);
}
