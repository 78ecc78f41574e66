// Development aid: a click casts a ray along the camera's view and cuts a small hole where it hits.
#pragma once

#include "platform/scene/Behaviour.h"

class DebugCamera final : public Behaviour {
public:
    // The hit of an unlimited ray from the camera along its view, as a damage request of voxel 0.1, radius 0.3.
    void Shoot();

private:
    void Update() override;
};
