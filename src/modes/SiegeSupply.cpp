#include "modes/SiegeSupply.h"

#include "platform/content/ComponentRegistry.h"

thread_local Ref<SiegeSupply> SiegeSupply::MainSupplies;

namespace {
const auto reg = ComponentType<SiegeSupply>("SiegeSupply");
}

void SiegeSupply::OnDestroy() {
    if (MainSupplies.get() == this) MainSupplies = nullptr;
}
