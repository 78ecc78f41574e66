// Spins its object about its own forward axis (menu props, pickups).
#pragma once

#include "platform/scene/Behaviour.h"

class Rotator final : public Behaviour {
public:
    float RotationSpeed = 100;  // degrees per second

private:
    void Update() override;
};
