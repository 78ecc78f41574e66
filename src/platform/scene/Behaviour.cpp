/*
 * Ties a behaviour's coroutines to the current engine's scheduler, and refuses to start one unless
 * the behaviour is alive on an active object.
 */
#include "platform/scene/Behaviour.h"

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

CoroutineHandle Behaviour::StartCoroutine(Coroutine routine) {
    if (!IsAlive() || !gameObject() || !gameObject()->activeInHierarchy()) {
        Log::Warning("Coroutine couldn't be started because the game object '" + name() + "' is inactive!",
                     gameObject());
        return {};
    }
    return Engine::current()->Coroutines().Start(this, std::move(routine));
}

void Behaviour::StopCoroutine(const CoroutineHandle& handle) {
    // Only marks the routine; the scheduler frees its frames later.
    if (auto s = handle.Lock()) s->stopped = true;
}

void Behaviour::StopAllCoroutines() {
    if (auto* e = Engine::current()) e->Coroutines().StopAll(this);
}
