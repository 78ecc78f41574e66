// Keeps a client's copy of a rocket's smoke trail on the rocket's image, and lets it fade in the air once the
// host's removal of the rocket reaches this peer.
#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Transform;

class TrailFollower final : public Behaviour {
public:
    Ref<Transform> target;  // where the trail was on the rocket
    float fadeSeconds = 5;  // how long the puffs stay once the rocket is gone

protected:
    void LateUpdate() override;
};
