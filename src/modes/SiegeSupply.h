// A supply crate the players defend in a siege; the chosen one is the main supplies.
#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class SiegeSupply final : public Behaviour {
public:
    static thread_local Ref<SiegeSupply> MainSupplies;

protected:
    void OnDestroy() override;
};
