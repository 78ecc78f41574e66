/*
 * Subscribes to the damage event of the Damagable beside it and, when that fires, plays a sound,
 * puts the broken version in the prop's place and destroys the prop.
 */
#include "structures/PropBreakable.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/Engine.h"
#include "structures/Damagable.h"
#include "structures/DestructionManager.h"

namespace {
const auto reg = ComponentType<PropBreakable>("PropBreakable")
                     .Field("BrokenProp", &PropBreakable::BrokenProp)
                     .Field("BreakSound", &PropBreakable::BreakSound);
}

void PropBreakable::Awake() {
    damageable = GetComponent<Damagable>();
    if (!damageable) return;
    Ref<PropBreakable> self = this;
    // Without a BrokenProp damage leaves the prop standing. The Ref is tested because the handler
    // may run when the component is gone.
    subscription = damageable->onDamaged.Add([self](const RaycastHit&, float, float, Collider*) {
        if (self && self->BrokenProp) self->Break_ClientRpc();
    });
}

void PropBreakable::OnDestroy() {
    if (damageable) damageable->onDamaged.Remove(subscription);
}

void PropBreakable::Break_ClientRpc() {
    if (!gameObject()->IsAlive()) return;  // two events in one request break it once
    Transform* t = transform();
    if (BreakSound)
        if (DestructionManager* m = DestructionManager::instance.get())
            m->PlayClipPooled(BreakSound, t->position(), 1, 0.8f, 1.2f);
    if (BrokenProp && BrokenProp->Root()) {
        SceneObject* broken = Instantiate(*BrokenProp, t->position(), t->rotation());
        // Instantiate is given only position and rotation, so the scale has to be carried over
        // separately.
        if (broken) broken->transform()->SetLocalScale(t->localScale());
    }
    Destroy(gameObject());
}
