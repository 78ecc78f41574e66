#include "platform/ui/UiCall.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/UiActions.h"

void UiCall::Invoke() const {
    SceneObject* o = target.get();
    if (!o) return;  // the target is gone: nothing to call, as with any dead listener
    const UiActions::Action* action = UiActions::Find(component, method);
    if (!action) {
        Log::Warning("UI: no operation " + component + "." + method + " to call", o);
        return;
    }
    std::vector<Ref<Component>> targets;
    for (const auto& c : o->Components()) {
        if (!c->IsAlive() || !c->typeInfo) {
            // Components made in code carry no type info; look their type up by identity.
            if (!c->IsAlive()) continue;
            const ComponentTypeInfo* info = ComponentRegistry::Instance().Find(std::type_index(typeid(*c)));
            if (!info || info->name != component) continue;
        } else if (c->typeInfo->name != component) {
            continue;
        }
        targets.push_back(c.get());
    }
    // Called after the scan: an operation may add or remove components of the target.
    for (auto& c : targets)
        if (c) (*action)(*c, argument);
}

void UiCall::InvokeAll(const std::vector<UiCall>& calls) {
    for (const UiCall& c : calls) c.Invoke();
}
