/*
 * Copies the target's pose each frame, then stops the smoke and leaves a timer once the target is
 * gone.
 */
#include "player/TrailFollower.h"

#include "platform/fx/ParticleSystem.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "structures/DestroyTimer.h"

void TrailFollower::LateUpdate() {
    if (target) {
        transform()->SetPositionAndRotation(target->position(), target->rotation());
        return;
    }
    // An empty target is the signal that the rocket has been removed.
    if (auto* smoke = GetComponent<ParticleSystem>()) smoke->emissionEnabled = false;
    auto* timer = gameObject()->AddComponent<DestroyTimer>();
    timer->seconds = fadeSeconds;
    Destroy(this);
}
