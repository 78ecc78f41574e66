// Development flying camera: WASD moves, Q and E sink and rise, the right mouse button held turns the view.
#pragma once

#include "platform/scene/Behaviour.h"

class FreeFlyCamera final : public Behaviour {
public:
    float speed = 6;            // metres per second; Shift doubles it
    float lookSensitivity = 3;  // degrees per unit of mouse axis

private:
    void Start() override;
    void Update() override;

    float yaw = 0;
    float pitch = 0;
};
