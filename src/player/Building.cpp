#include "player/Building.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"

thread_local Ref<Building> Building::instance;

namespace {
const auto reg = ComponentType<Building>("Building");
}

void Building::Awake() { instance = this; }

void Building::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void Building::Build(const Vector3&, const Vector3&) {
    if (!canbuild) {
        Log::Info("Building: no ghost to place a block at");
        return;
    }
    // The ghost and the networked block come with the building hammer itself.
    Log::Info("Building: block placement is not available yet");
}
