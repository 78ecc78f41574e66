// Tilts the hands against a turn of the view, up to a few degrees, and lets them settle back.
#pragma once

#include "platform/scene/Behaviour.h"

class HandSway final : public Behaviour {
public:
    float lerp = 0.2f;  // fraction of the way to the target covered each frame
    float limit = 4;    // degrees, largest sway about each axis

protected:
    void Update() override;
};
