#include "platform/net/NetworkService.h"

#include <memory>

#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

namespace {
static const bool reg = (Engine::RegisterServiceInstaller(200, "network",
                                                          [](Engine& e) { e.AddService(std::make_unique<NetworkService>(e)); }),
                         true);
}

NetworkService::NetworkService(Engine& e) : engine(e) {
    loadedHandler = engine.Scenes().sceneLoaded.Add([this](Scene& s) { SceneLoaded(s); });
    unloadedHandler = engine.Scenes().sceneUnloaded.Add([](Scene& s) {
        if (NetworkManager::Singleton) NetworkManager::Singleton->OnSceneUnloaded(s);
    });
}

NetworkService::~NetworkService() {
    engine.Scenes().sceneLoaded.Remove(loadedHandler);
    engine.Scenes().sceneUnloaded.Remove(unloadedHandler);
}

void NetworkService::SceneLoaded(Scene& scene) {
    // Objects present when their scene loads are scene-placed: the same id on every peer loading it.
    NetworkManager::MarkSceneObjects(scene);
    if (NetworkManager::Singleton) NetworkManager::Singleton->OnSceneLoaded(scene);
}

void NetworkService::BeginFrame() {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm) return;
    nm->Tick().BeginFrame(Time::realtimeSinceStartupAsDouble);
    nm->ReceiveMessages();
}

void NetworkService::EndFrame() {
    // Messages are received every frame but sent at the network rate, packed together.
    NetworkManager* nm = NetworkManager::Singleton;
    if (nm && nm->Tick().SendsThisFrame()) nm->FlushMessages();
}
