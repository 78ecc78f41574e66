/*
 * Defines the clock values, with a separate copy for each thread, and the way back to their
 * starting state. Nothing here advances them.
 */
#include "platform/scene/Time.h"

thread_local float Time::deltaTime = 0;
thread_local float Time::unscaledDeltaTime = 0;
thread_local float Time::fixedDeltaTime = 0.02f;
thread_local float Time::time = 0;
thread_local float Time::fixedTime = 0;
thread_local float Time::unscaledTime = 0;
thread_local float Time::timeScale = 1;
thread_local float Time::maximumDeltaTime = 1.0f / 3.0f;
thread_local float Time::realtimeSinceStartup = 0;
thread_local int64_t Time::frameCount = 0;
thread_local bool Time::inFixedTimeStep = false;
thread_local double Time::timeAsDouble = 0;
thread_local double Time::realtimeSinceStartupAsDouble = 0;

// Resets the calling thread's copies only. The starting values stand both here and in the
// definitions above, so a changed default has to be changed in both places.
void Time::Reset() {
    deltaTime = unscaledDeltaTime = 0;
    fixedDeltaTime = 0.02f;
    time = fixedTime = unscaledTime = realtimeSinceStartup = 0;
    timeScale = 1;
    maximumDeltaTime = 1.0f / 3.0f;
    frameCount = 0;
    inFixedTimeStep = false;
    timeAsDouble = realtimeSinceStartupAsDouble = 0;
}
