// Input of this peer for game code: keys, axes, mouse and touches of the current frame.
#pragma once

#include <string>

#include "platform/core/Vector2.h"
#include "platform/input/KeyCode.h"
#include "platform/input/Touch.h"

class InputService;

class Input {
public:
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static float GetAxis(const std::string& axisName);
    static float GetAxisRaw(const std::string& axisName);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();      // pixels, origin bottom left
    static Vector2 mouseScrollDelta();
    static int touchCount();
    // A default touch (id 0, Ended) for an index out of range.
    static Touch GetTouch(int index);
    static std::string inputString();
    static bool anyKeyDown();

    // The service of the current engine; null when there is none (no engine, or input not installed).
    static InputService* Service();
};
