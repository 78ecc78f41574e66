/*
 * Static front for game code that forwards each query to the current engine's InputService. Most
 * queries pass through Open, so with no service or with game input blocked they report nothing
 * held, pressed, typed or touched. The service is looked up anew on each call, so no pointer
 * outlives an engine change.
 */
#include "platform/input/Input.h"

#include "platform/input/InputService.h"
#include "platform/scene/Engine.h"

InputService* Input::Service() {
    Engine* e = Engine::current();
    return e ? e->GetService<InputService>() : nullptr;
}

namespace {
// The service when game code may read it: none while a full-screen advertisement has the input.
InputService* Open() {
    // Input::Service ignores the block, so code that must read input regardless can call it
    // directly.
    InputService* s = Input::Service();
    return s && !s->GameInputBlocked() ? s : nullptr;
}
}  // namespace

bool Input::GetKey(KeyCode key) { auto* s = Open(); return s && s->GetKey(key); }
bool Input::GetKeyDown(KeyCode key) { auto* s = Open(); return s && s->GetKeyDown(key); }
bool Input::GetKeyUp(KeyCode key) { auto* s = Open(); return s && s->GetKeyUp(key); }
float Input::GetAxis(const std::string& n) { auto* s = Open(); return s ? s->GetAxis(n) : 0.0f; }
float Input::GetAxisRaw(const std::string& n) { auto* s = Open(); return s ? s->GetAxisRaw(n) : 0.0f; }
bool Input::GetMouseButton(int b) { auto* s = Open(); return s && s->GetMouseButton(b); }
bool Input::GetMouseButtonDown(int b) { auto* s = Open(); return s && s->GetMouseButtonDown(b); }
bool Input::GetMouseButtonUp(int b) { auto* s = Open(); return s && s->GetMouseButtonUp(b); }
// The pointer's position is no input by itself; it stays readable.
Vector2 Input::mousePosition() { auto* s = Service(); return s ? s->mousePosition() : Vector2::zero; }
Vector2 Input::mouseScrollDelta() { auto* s = Open(); return s ? s->mouseScrollDelta() : Vector2::zero; }
int Input::touchCount() { auto* s = Open(); return s ? s->touchCount() : 0; }
std::string Input::inputString() { auto* s = Open(); return s ? s->inputString() : std::string(); }
bool Input::anyKeyDown() { auto* s = Open(); return s && s->anyKeyDown(); }

Touch Input::GetTouch(int index) {
    auto* s = Open();
    // While input is blocked every index ends here, matching a touchCount of 0.
    if (!s || index < 0 || index >= s->touchCount()) {
        Touch t;
        t.fingerId = 0;
        // Ended keeps callers from taking the placeholder for a finger that is down.
        t.phase = TouchPhase::Ended;
        return t;
    }
    // Returned by value, so the caller's copy survives the next frame's rebuild of the list.
    return s->touches()[static_cast<size_t>(index)];
}
