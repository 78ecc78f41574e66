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
    builtHandler = engine.Scenes().sceneBuilt.Add([this](Scene& s) { SceneBuilt(s); });
    loadedHandler = engine.Scenes().sceneLoaded.Add([this](Scene& s) { SceneLoaded(s); });
    unloadedHandler = engine.Scenes().sceneUnloaded.Add([](Scene& s) {
        if (NetworkManager::Singleton) NetworkManager::Singleton->OnSceneUnloaded(s);
    });
}

NetworkService::~NetworkService() {
    engine.Scenes().sceneBuilt.Remove(builtHandler);
    engine.Scenes().sceneLoaded.Remove(loadedHandler);
    engine.Scenes().sceneUnloaded.Remove(unloadedHandler);
}

void NetworkService::SceneBuilt(Scene& scene) {
    // Objects present when their scene is built are scene-placed: the same id on every peer loading it, taken before
    // the scene's code can remove or move any of them.
    marks = {};
    NetworkManager::MarkSceneObjects(scene, marks);
}

void NetworkService::SceneLoaded(Scene& scene) {
    // So are the ones the scene's code made as it woke.
    NetworkManager::MarkSceneObjects(scene, marks);
    if (NetworkManager::Singleton) NetworkManager::Singleton->OnSceneLoaded(scene, marks);
    marks = {};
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
