// Seeded random numbers for game code: one PCG32 generator per peer thread, same sequence for a seed on every platform.
#pragma once

#include <cstdint>

#include "platform/core/Vector2.h"
#include "platform/core/Vector3.h"

class Random {
public:
    // Seeds this thread's generator. A thread that never calls it is seeded from std::random_device on first use.
    static void InitState(uint32_t seed);

    // Uniform integer in [min, max); returns min when max <= min. Any int bounds, no bias.
    static int Range(int min, int max);
    // Uniform float between min and max, both ends included; the bounds may come in either order.
    static float Range(float min, float max);
    // Uniform float in [0, 1], both ends included.
    static float value();
    // A chance of 1 in n: true when Range(0, n) gives 0; always true for n <= 1.
    static bool Chance(int n);

    // Uniform point inside (or on) the sphere of radius 1.
    static Vector3 insideUnitSphere();
    // Uniform point on the surface of the sphere of radius 1.
    static Vector3 onUnitSphere();
    // Uniform point inside (or on) the circle of radius 1.
    static Vector2 insideUnitCircle();
};
