// The input service: keyboard, mouse and touch state per frame, fed by window events or by tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Vector2.h"
#include "platform/input/KeyCode.h"
#include "platform/input/Pointer.h"
#include "platform/input/Touch.h"
#include "platform/scene/EngineService.h"

class InputService final : public EngineService {
public:
    // Events are queued as they arrive and applied together at the start of the next frame, so that
    // "down this frame" means the same thing to every reader during that frame.
    void QueueKey(KeyCode key, bool down);
    // The platform's key repeat while a key is held (text editing uses it; GetKeyDown does not).
    void QueueKeyRepeat(KeyCode key);
    void QueueMouseMove(const Vector2& position);  // pixels, origin bottom left
    void QueueMouseButton(int button, bool down);  // 0 left, 1 right, 2 middle
    void QueueScroll(const Vector2& delta);
    // `deviceFinger` is the platform's finger identity; touches get small ids of their own.
    void QueueTouch(int64_t deviceFinger, TouchPhase phase, const Vector2& position);
    void QueueText(const std::string& utf8);
    void SetScreenSize(int width, int height);

    void BeginFrame() override;

    bool GetKey(KeyCode key) const;
    bool GetKeyDown(KeyCode key) const;
    bool GetKeyUp(KeyCode key) const;
    // Went down this frame, or repeated while held.
    bool GetKeyDownOrRepeat(KeyCode key) const;
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    // "Horizontal", "Vertical": -1, 0 or 1 from WASD and the arrows. "Mouse X", "Mouse Y": mouse movement
    // this frame in pixels times 0.1. "Mouse ScrollWheel": wheel steps. Unknown names give 0 with a warning once.
    float GetAxis(const std::string& name) const;
    float GetAxisRaw(const std::string& name) const { return GetAxis(name); }
    Vector2 mousePosition() const { return mouse; }
    Vector2 mouseDelta() const { return mouseMove; }
    Vector2 mouseScrollDelta() const { return scroll; }
    const std::vector<Touch>& touches() const { return touchList; }
    int touchCount() const { return static_cast<int>(touchList.size()); }
    // Text typed this frame, UTF-8.
    const std::string& inputString() const { return typed; }
    bool anyKeyDown() const { return anyDown; }
    int screenWidth() const { return width; }
    int screenHeight() const { return height; }

    // The mouse (always present, id 0) followed by the fingers, for UI routing.
    std::vector<Pointer> Pointers() const;

    // While blocked, game code reading through Input sees no keys, buttons, axes, wheel or touches (a
    // full-screen advertisement covers the game); the UI still reads this service and routes as usual.
    void SetGameInputBlocked(bool blocked) { gameBlocked = blocked; }
    bool GameInputBlocked() const { return gameBlocked; }

private:
    enum class Kind { Key, KeyRepeat, MouseMove, MouseButton, Scroll, Touch, Text };
    struct Queued {
        explicit Queued(Kind k, int c = 0, bool d = false) : kind(k), code(c), down(d) {}
        Kind kind;
        int code = 0;
        bool down = false;
        int64_t finger = 0;
        TouchPhase phase = TouchPhase::Began;
        Vector2 value;
        std::string text;
    };
    struct Finger {
        int64_t device = 0;
        Touch touch;
        Vector2 frameStart;
        bool began = false;
        bool ended = false;
    };
    static constexpr size_t kMaxQueued = 4096;  // a stalled frame must not grow the queue without bound
    static constexpr size_t kMaxFingers = 10;
    static constexpr size_t kMaxText = 256;

    std::vector<Queued> queue;
    std::array<bool, static_cast<size_t>(KeyCode::Count)> held{}, downNow{}, upNow{}, repeatNow{};
    std::vector<Finger> fingers;
    std::vector<Touch> touchList;
    Vector2 mouse, mouseFrameStart, mouseMove, scroll;
    std::string typed;
    bool anyDown = false;
    bool mouseKnown = false;
    bool gameBlocked = false;
    int width = 1920;
    int height = 1080;
    mutable std::vector<std::string> warnedAxes;

    void Push(Queued q);
    void ApplyKey(KeyCode key, bool down);
    void ApplyTouch(const Queued& q);
    int FreeFingerId() const;
};
