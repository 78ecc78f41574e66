/*
 * Binds three named animation events to methods that pass them on to the WeaponController above
 * this object in the hierarchy.
 */
#include "player/HandsViewmodel.h"

#include "platform/content/ComponentRegistry.h"
#include "player/WeaponController.h"

namespace {
const auto reg = ComponentType<HandsViewmodel>("HandsViewmodel");
}

void HandsViewmodel::Awake() {
    // The strings must match the event names in the animations, or the handler is not reached.
    RegisterAnimationEvent("OnHit", [this] { OnHit(); });
    RegisterAnimationEvent("PlayTimedReloadSound", [this] { PlayTimedReloadSound(); });
    RegisterAnimationEvent("PlayShellSound", [this] { PlayShellSound(); });
}

// Looked up anew for each event; without a controller among the parents the result is null and the
// event is ignored.
WeaponController* HandsViewmodel::Controller() const { return GetComponentInParent<WeaponController>(); }

void HandsViewmodel::OnHit() {
    if (WeaponController* w = Controller()) w->OnHit();
}

void HandsViewmodel::PlayTimedReloadSound() {
    if (WeaponController* w = Controller()) w->PlayTimedReloadSound();
}

void HandsViewmodel::PlayShellSound() {
    if (WeaponController* w = Controller()) w->PlayShellSound();
}
