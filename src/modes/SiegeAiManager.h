// The siege's waves of operators; for now the countdown start is only logged.
#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class SiegeAiManager final : public Behaviour {
public:
    static thread_local Ref<SiegeAiManager> instance;

    // Starts (or restarts) the countdown to the attack.
    void Begin();
    int beginCalls = 0;

protected:
    void Awake() override;
    void OnDestroy() override;
};
