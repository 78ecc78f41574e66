/*
 * Events are queued on the input service and become visible to the static Input queries only when
 * a frame runs, so each test queues, steps and then asks. Down, up, began and ended last for one
 * frame, while held keys and resting touches persist until their release is processed. The tests
 * also cover several events falling into the same frame, and events that must be ignored.
 */
#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/input/InputService.h"
#include "support/EngineFixture.h"

class InputTest : public EngineTest {
protected:
    // The service is fetched anew on each call and dereferenced unchecked, so the engine must
    // already have it.
    InputService& input() { return *engine().GetService<InputService>(); }
};

TEST_F(InputTest, KeyIsDownForOneFrameHeldUntilReleasedThenUpForOneFrame) {
    input().QueueKey(KeyCode::W, true);
    env.Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::W));
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1);
    env.Frame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::W));
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
    input().QueueKey(KeyCode::W, false);
    env.Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    env.Frame();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::W));
}

TEST_F(InputTest, PressAndReleaseWithinOneFrameStillCountsAsDownAndUp) {
    input().QueueKey(KeyCode::Space, true);
    // Both edges fall in the same frame: down and up are reported together, yet the key does not
    // count as held.
    input().QueueKey(KeyCode::Space, false);
    env.Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
}

TEST_F(InputTest, AxesFromKeysCancelAndMouseAxesScaleMovement) {
    struct Case {
        std::vector<KeyCode> keys;
        float horizontal, vertical;
    } cases[] = {
        {{KeyCode::D}, 1, 0},
        {{KeyCode::LeftArrow}, -1, 0},
        {{KeyCode::A, KeyCode::D}, 0, 0},
        {{KeyCode::S, KeyCode::RightArrow}, 1, -1},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        for (KeyCode k : c.keys) input().QueueKey(k, true);
        env.Frame();
        EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), c.horizontal);
        EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), c.vertical);
        // The release gets a frame of its own so that the next case starts with no key held.
        for (KeyCode k : c.keys) input().QueueKey(k, false);
        env.Frame();
    }
    input().QueueMouseMove({100, 100});
    env.Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0);  // the first position is not a movement
    input().QueueMouseMove({130, 80});
    env.Frame();
    // The mouse axes are a tenth of the movement: 130 - 100 = 30 gives 3, and 80 - 100 = -20 gives
    // -2. A frame without movement falls back to 0.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 3);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -2);
    env.Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0);
    EXPECT_FLOAT_EQ(Input::GetAxis("No Such Axis"), 0);
    EXPECT_TRUE(log().Contains("No Such Axis", LogLevel::Warning));
}

TEST_F(InputTest, SeveralTouchesKeepTheirIdsAndPhases) {
    input().QueueTouch(1001, TouchPhase::Began, {10, 10});
    input().QueueTouch(2002, TouchPhase::Began, {500, 500});
    env.Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    int first = Input::GetTouch(0).fingerId, second = Input::GetTouch(1).fingerId;
    EXPECT_NE(first, second);
    EXPECT_GE(first, 1);  // 0 is the mouse

    input().QueueTouch(2002, TouchPhase::Moved, {520, 490});
    env.Frame();
    // A finger without an event in this frame is still listed, as stationary.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(1).deltaPosition, Vector2(20, -10));

    input().QueueTouch(1001, TouchPhase::Ended, {10, 10});
    env.Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    env.Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    // An ended touch stays for one frame and is then removed, so the second finger slides from
    // index 1 to 0. Only the finger id is a lasting way to recognise a touch.
    EXPECT_EQ(Input::GetTouch(0).fingerId, second);
    EXPECT_EQ(Input::GetTouch(5).phase, TouchPhase::Ended);  // out of range: a harmless default

    // A tap that begins and ends between two frames still presses and releases its pointer.
    input().QueueTouch(3003, TouchPhase::Began, {50, 50});
    input().QueueTouch(3003, TouchPhase::Ended, {50, 50});
    env.Frame();
    // Without this flag the loop would pass even if the tap had left no pointer at all. The mouse
    // and the finger still down are left out.
    bool seen = false;
    for (const Pointer& p : input().Pointers())
        if (p.id != 0 && p.id != second) {
            seen = true;
            EXPECT_TRUE(p.pressed);
            EXPECT_TRUE(p.released);
        }
    EXPECT_TRUE(seen);
}

TEST_F(InputTest, UntrustedEventsAreDroppedNotApplied) {
    input().QueueText("ok");
    input().QueueText("\xff\xfe");
    input().QueueMouseMove({std::nanf(""), 1});
    input().QueueTouch(9, TouchPhase::Moved, {1, 1});  // never went down
    input().QueueKey(static_cast<KeyCode>(9999), true);
    env.Frame();
    // The frame's text ends up empty, although the well-formed "ok" was queued in it too.
    EXPECT_EQ(Input::inputString(), "");
    EXPECT_TRUE(log().Contains("UTF-8", LogLevel::Warning));
    EXPECT_EQ(Input::touchCount(), 0);
    // The NaN position must not reach the mouse position, where it would spread into everything
    // calculated from it.
    EXPECT_TRUE(IsFinite(Input::mousePosition()));
    // Even i presses and odd i releases, so the flood ends on a release. The check is that text
    // queued afterwards still arrives.
    for (int i = 0; i < 10000; ++i) input().QueueKey(KeyCode::A, i % 2 == 0);  // a flood stays bounded
    env.Frame();
    input().QueueText("é");
    env.Frame();
    EXPECT_EQ(Input::inputString(), "é");
}
