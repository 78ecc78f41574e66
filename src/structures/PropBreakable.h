// Turns a damageable prop into its broken version the first time any damage reaches it.
#pragma once

#include <memory>

#include "platform/audio/AudioClip.h"
#include "platform/content/Template.h"
#include "platform/scene/Behaviour.h"

class Damagable;

class PropBreakable final : public Behaviour {
public:
    std::shared_ptr<Template> BrokenProp;  // the broken version
    std::shared_ptr<AudioClip> BreakSound;

    // Breaks this peer's copy; every peer breaks its own when the replicated damage reaches it.
    void Break_ClientRpc();

private:
    void Awake() override;
    void OnDestroy() override;

    Ref<Damagable> damageable;
    uint64_t subscription = 0;
};
