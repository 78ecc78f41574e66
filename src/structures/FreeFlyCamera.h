// Development flying camera: WASD moves, Q and E sink and rise, the right mouse button held turns the view.
#pragma once

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"
#include "platform/scene/Behaviour.h"

class FreeFlyCamera final : public Behaviour {
public:
    float speed = 6;            // metres per second; Shift doubles it
    float lookSensitivity = 3;  // degrees per unit of mouse axis

    // Moves the camera there and looks the way `rotation` does (its roll dropped).
    void TakePose(const Vector3& position, const Quaternion& rotation);

private:
    void Start() override;
    void Update() override;

    float yaw = 0;
    float pitch = 0;
    bool posed = false;  // TakePose came before Start
};
