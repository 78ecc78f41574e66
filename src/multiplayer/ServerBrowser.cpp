#include "multiplayer/ServerBrowser.h"

#include "platform/content/ComponentRegistry.h"

thread_local Ref<ServerBrowser> ServerBrowser::instance;

namespace {
const auto reg = ComponentType<ServerBrowser>("ServerBrowser");
}

void ServerBrowser::Awake() { instance = this; }

void ServerBrowser::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void ServerBrowser::CloseChosenServerWindow(bool reopenBrowser) {
    ServerBrowser* b = instance.get();
    if (!b) return;
    ++b->windowsClosed;
    (void)reopenBrowser;
}
