// Frame and physics time of this peer's engine (thread-local: one engine per thread).
#pragma once

#include <cstdint>

class Time {
public:
    static thread_local float deltaTime;            // scaled seconds of this frame; the fixed step inside FixedUpdate
    static thread_local float unscaledDeltaTime;
    static thread_local float fixedDeltaTime;       // physics step, 0.02 s
    static thread_local float time;                 // scaled seconds since start
    static thread_local float fixedTime;
    static thread_local float unscaledTime;
    static thread_local float timeScale;            // 0 pauses scaled time and physics
    static thread_local float maximumDeltaTime;     // a frame never advances scaled time by more than this
    static thread_local float realtimeSinceStartup;
    static thread_local int64_t frameCount;
    static thread_local bool inFixedTimeStep;

    // Summed in double so that long sessions and many small steps stay exact enough for waits.
    static thread_local double timeAsDouble;
    static thread_local double realtimeSinceStartupAsDouble;

    static void Reset();
};
