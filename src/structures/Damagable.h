// Anything that can be hurt: a meeting point where damage is raised and each kind of body subscribes its reaction.
#pragma once

#include "platform/core/Event.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/Behaviour.h"

class Collider;

class Damagable final : public Behaviour {
public:
    // (hit, radius, force, collider): subscribers are called in subscription order.
    using OnDamaged = Event<const RaycastHit&, float, float, Collider*>;
    OnDamaged onDamaged;

    bool DamagedByFire = false;    // also reacts to damage meant only for burnable things
    bool OnlyDirectDamage = false; // ignores area damage from damage requests

    // Direct damage: raises onDamaged with exactly these values, whatever the two flags say.
    void Damage(const RaycastHit& hit, float radius, float force, Collider* c) { onDamaged.Invoke(hit, radius, force, c); }
};
