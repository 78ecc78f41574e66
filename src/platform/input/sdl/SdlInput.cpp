/*
 * Turns one SDL event at a time into calls on the input service's queue. Feed reads the window's
 * size and its drawable size, hands the drawable size to the service, and then switches on the
 * event type, converting positions to drawable pixels on the way. Keys pass through a translation
 * table first, and a key without an entry there is dropped. Nothing is kept between calls, so
 * events are queued in the order in which Feed receives them.
 */
#include "platform/input/sdl/SdlInput.h"

#include <SDL.h>

#include "platform/input/InputService.h"

namespace {
KeyCode Translate(SDL_Keycode k) {
    // The three range checks need the letters, digits and function keys to be consecutive in
    // KeyCode, in SDL's order. For example, SDLK_c is 2 above SDLK_a and so becomes KeyCode::A +
    // 2.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
    case SDLK_SPACE: return KeyCode::Space;
    // Both Enter keys give the same code, so readers of the service cannot tell them apart.
    case SDLK_RETURN: case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_INSERT: return KeyCode::Insert;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_PAGEUP: return KeyCode::PageUp;
    case SDLK_PAGEDOWN: return KeyCode::PageDown;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_RALT: return KeyCode::RightAlt;
    case SDLK_MINUS: return KeyCode::Minus;
    case SDLK_EQUALS: return KeyCode::Equals;
    case SDLK_COMMA: return KeyCode::Comma;
    case SDLK_PERIOD: return KeyCode::Period;
    case SDLK_SLASH: return KeyCode::Slash;
    case SDLK_BACKQUOTE: return KeyCode::BackQuote;
    default: return KeyCode::None;
    }
}
}  // namespace

void SdlInput::Feed(const void* ev, InputService& input, void* sdlWindow) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
    SDL_Window* win = static_cast<SDL_Window*>(sdlWindow);
    // With no window these values stay, giving a scale of 1 and a screen of 1 by 1.
    int ww = 1, wh = 1, dw = 1, dh = 1;
    if (win) {
        SDL_GetWindowSize(win, &ww, &wh);
        SDL_GL_GetDrawableSize(win, &dw, &dh);
    }
    // Only the window size is clamped, because fromWindow divides by it.
    ww = ww > 0 ? ww : 1;
    wh = wh > 0 ? wh : 1;
    input.SetScreenSize(dw, dh);
    // Scales first and then flips y. With an 800x600 window and a 1600x1200 drawable, the point
    // (100, 50) becomes (200, 1200 - 100) = (200, 1100).
    auto fromWindow = [&](float x, float y) {
        float sx = static_cast<float>(dw) / static_cast<float>(ww), sy = static_cast<float>(dh) / static_cast<float>(wh);
        return Vector2(x * sx, static_cast<float>(dh) - y * sy);
    };
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (KeyCode k = Translate(e.key.keysym.sym); k != KeyCode::None) {
            // SDL sends further key-down events while a key is held. They go to their own queue
            // entry, so a held key does not count as pressed again.
            if (e.key.repeat) input.QueueKeyRepeat(k);
            else input.QueueKey(k, e.type == SDL_KEYDOWN);
        }
        break;
    case SDL_TEXTINPUT: input.QueueText(e.text.text); break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // fingers arrive as finger events
        input.QueueMouseMove(fromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        // Other buttons give -1: their position is still queued, but no button change.
        int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
        // Queued ahead of the button, so the press or release follows the position where it
        // happened.
        input.QueueMouseMove(fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        if (b >= 0) input.QueueMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    case SDL_MOUSEWHEEL:
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        input.QueueScroll(Vector2(static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)));
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Finger coordinates are normalised to the window.
        Vector2 p(e.tfinger.x * static_cast<float>(dw), (1.0f - e.tfinger.y) * static_cast<float>(dh));
        TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                         : e.type == SDL_FINGERUP   ? TouchPhase::Ended
                                                    : TouchPhase::Moved;
        input.QueueTouch(static_cast<int64_t>(e.tfinger.fingerId), phase, p);
        break;
    }
    default: break;
    }
}
