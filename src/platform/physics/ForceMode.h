// How a force given to a rigid body is applied: over the step or at once, scaled by mass or not.
#pragma once

enum class ForceMode {
    Force,           // newtons, over the physics step
    Acceleration,    // metres per second squared, over the step, whatever the mass
    Impulse,         // newton seconds, at once
    VelocityChange,  // metres per second, at once, whatever the mass
};
