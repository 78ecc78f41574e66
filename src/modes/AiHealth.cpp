/*
 * Turns damage events into one death. Awake subscribes Damaged to the Damagable on the same
 * object, and OnDestroy takes the subscription back. When Health runs out, Damaged reports the
 * kill to the siege manager, hands the pose to OnDied, by RPC if spawned, and removes the
 * operator.
 */
#include "modes/AiHealth.h"

#include <cmath>

#include "modes/AiAuthority.h"
#include "modes/SiegeAiManager.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Transform.h"
#include "structures/Damagable.h"

namespace {
const auto reg = ComponentType<AiHealth>("AiHealth")
                     .Field("Health", &AiHealth::Health)
                     .Field("RadiusDamage", &AiHealth::RadiusDamage)
                     .Field("Ragdoll", &AiHealth::Ragdoll);
}

void AiHealth::Awake() {
    if (Damagable* d = GetComponent<Damagable>())
        damageHandler = d->onDamaged.Add(
            [this](const RaycastHit& hit, float radius, float force, Collider* c) { Damaged(hit, radius, force, c); });
}

void AiHealth::OnDestroy() {
    if (damageHandler)
        if (Damagable* d = GetComponent<Damagable>()) d->onDamaged.Remove(damageHandler);
}

void AiHealth::Damaged(const RaycastHit&, float radius, float, Collider*) {
    // Clients' hits reach the host as damage points of their own; only the host counts.
    if (dead || !AiDecidesHere()) return;
    // A radius of 0.5 costs 1 + 0.5 * 3 = 2.5 with the defaults, so the third such hit ends a
    // Health of 6. A zero, negative or non-finite radius costs 1.
    Health -= 1 + (std::isfinite(radius) && radius > 0 ? radius * RadiusDamage : 0);
    if (Health > 0) return;
    // Set before the calls below, so a further hit before the object is gone cannot count the kill
    // twice.
    dead = true;
    if (SiegeAiManager* m = SiegeAiManager::instance.get()) m->OperatorKilled();
    const Vector3 at = transform()->position();
    const Quaternion rot = transform()->rotation();
    if (IsSpawned()) {
        // Must go out before Despawn, while the object can still carry an RPC.
        Died_ClientRpc(at, rot);
        if (NetworkObject* no = GetNetworkObject()) no->Despawn();
    } else {
        OnDied(at, rot);
        ::Destroy(gameObject());
    }
}

void AiHealth::OnDied(const Vector3& position, const Quaternion& rotation) {
    if (!Vector3::IsFinite(position) || !Quaternion::IsFinite(rotation))
        return Log::Warning("Operator death at a pose that is not finite; no ragdoll", gameObject());
    if (Ragdoll && Ragdoll->Root()) Instantiate(*Ragdoll, position, rotation);
}
