// Real SDL finger events, pumped by the window of an OpenGL ES context, reach game code as separate touches.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <optional>

#include "platform/input/Input.h"
#include "platform/render/GlTestEngine.h"

namespace {

void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Pumps the window's events into the input service and steps one frame.
void PumpAndStep(GlTestEngine& gl) {
    ASSERT_TRUE(gl.engine->GetService<Window>()->PumpEvents());
    gl.engine->Step(1.0f / 60.0f);
}

std::optional<Touch> FindAt(float x, float y) {
    for (int i = 0; i < Input::touchCount(); ++i) {
        Touch t = Input::GetTouch(i);
        if (std::abs(t.position.x - x) < 1.5f && std::abs(t.position.y - y) < 1.5f) return t;
    }
    return std::nullopt;
}

TEST(SdlTouch, TwoFingersOnAnEsWindowAreTwoTouchesWithTheirOwnPhases) {
    GlTestEngine gl(true);
    if (!gl.ok) GTEST_SKIP() << "no OpenGL off-screen: " << gl.error;
    ASSERT_TRUE(gl.isGles);
    gl.Frame();
    const float w = static_cast<float>(gl.w), h = static_cast<float>(gl.h);

    // Joystick finger bottom left, look finger on the right half, in SDL's normalised top-left coordinates.
    PushFinger(SDL_FINGERDOWN, 11, 0.1f, 0.8f);
    PushFinger(SDL_FINGERDOWN, 12, 0.75f, 0.5f);
    PumpAndStep(gl);
    ASSERT_EQ(Input::touchCount(), 2);
    std::optional<Touch> stick = FindAt(0.1f * w, 0.2f * h);
    ASSERT_TRUE(stick) << "positions are drawable pixels from the bottom left";
    EXPECT_EQ(stick->phase, TouchPhase::Began);
    int stickId = stick->fingerId;
    std::optional<Touch> look = FindAt(0.75f * w, 0.5f * h);
    ASSERT_TRUE(look);
    EXPECT_NE(look->fingerId, stickId);
    EXPECT_GE(look->fingerId, 1) << "0 belongs to the mouse";

    // The look finger drags while the stick finger holds still, then lifts.
    PushFinger(SDL_FINGERMOTION, 12, 0.8f, 0.5f);
    PumpAndStep(gl);
    ASSERT_EQ(Input::touchCount(), 2);
    look = FindAt(0.8f * w, 0.5f * h);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->phase, TouchPhase::Moved);
    EXPECT_NEAR(look->deltaPosition.x, 0.05f * w, 1.5f);
    ASSERT_TRUE(FindAt(0.1f * w, 0.2f * h));
    EXPECT_EQ(FindAt(0.1f * w, 0.2f * h)->fingerId, stickId) << "a finger keeps its id while it stays down";

    PushFinger(SDL_FINGERUP, 12, 0.8f, 0.5f);
    PumpAndStep(gl);
    ASSERT_TRUE(FindAt(0.8f * w, 0.5f * h));
    EXPECT_EQ(FindAt(0.8f * w, 0.5f * h)->phase, TouchPhase::Ended);
    PumpAndStep(gl);
    EXPECT_EQ(Input::touchCount(), 1) << "only the stick finger is left";
}

}  // namespace
