#include "modes/SiegeAiManager.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"

thread_local Ref<SiegeAiManager> SiegeAiManager::instance;

namespace {
const auto reg = ComponentType<SiegeAiManager>("SiegeAiManager");
}

void SiegeAiManager::Awake() { instance = this; }

void SiegeAiManager::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void SiegeAiManager::Begin() {
    ++beginCalls;
    Log::Info("Siege countdown started");
}
