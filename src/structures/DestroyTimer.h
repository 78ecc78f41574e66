// Removes or hides its object after a number of seconds: debris, spent trails, dead bodies, fading chat lines.
#pragma once

#include "platform/scene/Behaviour.h"

class NetworkObject;

class DestroyTimer final : public Behaviour {
public:
    float seconds = 5;     // -1: the timer removes itself without acting
    bool Disable = false;  // at expiry hide the object and count again instead of removing it

    void Pause() { paused = true; }
    void Resume() { paused = false; }
    void ResetTimer() { elapsed = 0; }
    float Elapsed() const { return elapsed; }

private:
    void Awake() override;
    void Update() override;

    float elapsed = 0;
    Ref<NetworkObject> networkIdentity;
    bool paused = false;
};
