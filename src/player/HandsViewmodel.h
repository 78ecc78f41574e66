// The hands model's animation-event targets: melee impact, reload and shell sounds, passed to the weapon controller.
#pragma once

#include "platform/anim/AnimationEventReceiver.h"
#include "platform/scene/Behaviour.h"

class WeaponController;

class HandsViewmodel final : public Behaviour, public AnimationEventReceiver {
public:
    void OnHit();
    void PlayTimedReloadSound();
    void PlayShellSound();

protected:
    void Awake() override;

private:
    WeaponController* Controller() const;
};
