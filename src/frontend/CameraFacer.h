// Turns its object to face the main camera every frame (signs, name plates).
#pragma once

#include "platform/scene/Behaviour.h"

class CameraFacer final : public Behaviour {
private:
    void Update() override;
};
