// The network's place in the frame: receive and dispatch at the start of every frame, send at the end of the
// frames the network tick picks; scene hooks.
#pragma once

#include <cstdint>

#include "platform/net/NetworkManager.h"
#include "platform/scene/EngineService.h"

class Engine;
class Scene;

class NetworkService final : public EngineService {
public:
    explicit NetworkService(Engine& engine);
    ~NetworkService() override;
    void BeginFrame() override;
    void EndFrame() override;

private:
    Engine& engine;
    uint64_t builtHandler = 0;
    uint64_t loadedHandler = 0;
    uint64_t unloadedHandler = 0;
    NetworkManager::SceneObjectMarks marks;  // of the scene being loaded
    void SceneBuilt(Scene& scene);
    void SceneLoaded(Scene& scene);
};
