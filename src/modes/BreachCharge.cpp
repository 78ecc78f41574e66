/*
 * Carries one charge from placing to blast. Start launches Countdown, which waits out the fuse and
 * then a busy structure manager; Explode requests the damage at the charge's own position, reports
 * to the siege manager and destroys the object.
 */
#include "modes/BreachCharge.h"

#include "modes/SiegeAiManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "structures/DestructionManager.h"

thread_local long long BreachCharge::Explosions = 0;

namespace {
const auto reg = ComponentType<BreachCharge>("BreachCharge")
                     .Field("Fuse", &BreachCharge::Fuse)
                     .Field("Radius", &BreachCharge::Radius)
                     .Field("VoxelSize", &BreachCharge::VoxelSize)
                     .Field("MaxWait", &BreachCharge::MaxWait)
                     .Field("ExplosionSound", &BreachCharge::ExplosionSound);
}

void BreachCharge::Start() { StartCoroutine(Countdown()); }

Coroutine BreachCharge::Countdown() {
    co_await WaitForSeconds(Fuse);
    // One destruction runs at a time on a peer and a request meanwhile is dropped: the blast waits its turn.
    for (float waited = 0; DestructionManager::DestructionThreadBusy && waited < MaxWait; waited += Time::deltaTime)
        co_await NextFrame{};
    // Reached when the structures are free or MaxWait has run out, so with the defaults about 8
    // seconds after Start at the latest.
    Explode();
}

void BreachCharge::Explode() {
    const Vector3 at = transform()->position();
    ++Explosions;
    if (DestructionManager* dm = DestructionManager::instance.get()) {
        if (DestructionManager::DestructionThreadBusy) Log::Warning("Breaching charge went off while the structures were busy", gameObject());
        // Filled by hand, since no ray was cast: point and normal are set and the other fields
        // keep their defaults.
        RaycastHit hit;
        hit.point = at;
        hit.normal = transform()->forward();
        dm->DoDamage(hit, VoxelSize, Radius, nullptr, false, false);
    } else {
        Log::Warning("Breaching charge without a structure manager: nothing is damaged", gameObject());
    }
    // Reported even when no damage was requested, so the siege manager hears of each charge that
    // went off.
    if (SiegeAiManager* m = SiegeAiManager::instance.get()) m->ChargeExploded(at);
    ::Destroy(gameObject());
}
