#include "structures/DynamicStructure.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "structures/DestructionManager.h"

namespace {
const auto reg = ComponentType<DynamicStructure>("DynamicStructure").Field("IgnoreLod", &DynamicStructure::IgnoreLod);
}

void DynamicStructure::Awake() {
    if (!gameObject()->CompareTag("QuadTreeParent")) return;
    if (DestructionManager* manager = DestructionManager::instance.get()) {
        manager->InitStructure(gameObject());
        return;
    }
    // The map's manager is created later in the same scene load; register once it exists.
    StartCoroutine([](DynamicStructure* self) -> Coroutine {
        co_await NextFrame();
        if (DestructionManager* m = DestructionManager::instance.get())
            m->InitStructure(self->gameObject());
        else
            Log::Warning("A dynamic structure was created in a scene without a DestructionManager", self->gameObject());
    }(this));
}

void DynamicStructure::FixedUpdate() { Updated = false; }

void DynamicStructure::OnMeshChange() {
    if (Updated) return;
    Updated = true;
    // The navigation surface is rebuilt here once the map carries one.
    if (transform()->childCount() == 0) Destroy(gameObject());
}
