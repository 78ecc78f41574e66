/*
 * Registers Damagable as a component type, exposing its two flags as fields by name.
 */
#include "structures/Damagable.h"

#include "platform/content/ComponentRegistry.h"

namespace {
const auto reg = ComponentType<Damagable>("Damagable")
                     .Field("DamagedByFire", &Damagable::DamagedByFire)
                     .Field("OnlyDirectDamage", &Damagable::OnlyDirectDamage);
}
