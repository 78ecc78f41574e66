#include "platform/navigation/NavigationService.h"

#include "platform/scene/Engine.h"

namespace {
// Components ask for the service often; the lookup through the engine's services is remembered per thread.
struct ServiceCache {
    Engine* engine = nullptr;
    NavigationService* service = nullptr;
};
thread_local ServiceCache cache;
}  // namespace

NavigationService::~NavigationService() {
    if (cache.service == this) cache = {};
}

NavigationService* NavigationService::Get() {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    if (cache.engine == e && cache.service) return cache.service;
    NavigationService* s = e->GetService<NavigationService>();
    if (s) cache = {e, s};
    return s;
}
