/*
 * Keeps a listener component listed with its engine's audio service while it is enabled, and
 * defines the per-thread master volume and pause flag.
 */
#include "platform/audio/AudioListener.h"

#include "platform/audio/AudioService.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/scene/Engine.h"

thread_local float AudioListener::volume = 1;
thread_local bool AudioListener::pause = false;

static const auto reg = ComponentType<AudioListener>("AudioListener");

void AudioListener::Register(bool on) {
    Engine* e = Engine::current();
    auto* service = e ? e->GetService<AudioService>() : nullptr;
    // Does nothing when the state already matches, so OnKilled after OnDisable is a no-op.
    if (!service || on == registered) return;
    if (on)
        service->AddListener(this);
    else
        service->RemoveListener(this);
    registered = on;
}

void AudioListener::OnEnable() { Register(true); }
void AudioListener::OnDisable() { Register(false); }
void AudioListener::OnKilled() { Register(false); }
