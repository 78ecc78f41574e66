// The operators' breaching charge: lies on a wall for its fuse, then blows a hole through the structures
// around it, hurts what stands near, and removes itself.
#pragma once

#include <memory>

#include "platform/core/Vector3.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Coroutine.h"

class AudioClip;

class BreachCharge final : public Behaviour {
public:
    float Fuse = 3;             // seconds from placing to the blast
    float Radius = 1.3f;        // metres of wall taken out
    float VoxelSize = 0.2f;     // metres: the size of the pieces the blast cuts
    float MaxWait = 5;          // seconds it waits for a busy structure manager before giving up
    std::shared_ptr<AudioClip> ExplosionSound;

    static thread_local long long Explosions;  // blasts on this peer, for the demo's summary

protected:
    void Start() override;

private:
    Coroutine Countdown();
    void Explode();
};
