// Scene switching for every peer: the host names a scene, clients load it and report back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Event.h"

class NetworkManager;

class NetworkSceneManager {
public:
    explicit NetworkSceneManager(NetworkManager& owner) : manager(owner) {}

    // Host only: every peer loads `name`; objects kept across scenes survive, later spawns arrive after the load.
    bool LoadScene(const std::string& name);
    const std::string& ActiveNetworkScene() const { return sceneName; }
    bool IsLoading() const { return loading; }

    // Host: a client finished loading (client id, scene name).
    Event<uint64_t, const std::string&> OnLoadComplete;

    // How a peer loads a scene by name; the default asks the engine's scene manager. Tests supply scenes built in code.
    using SceneLoader = std::function<void(const std::string& name)>;
    static void SetSceneLoader(SceneLoader loader);

    // Used by the network manager.
    void ClientLoad(const std::string& name, uint32_t sequence);
    void SceneLoaded(const std::string& name);  // any scene finished loading on this peer
    bool LoadFailed() const;                    // client: the requested load ended without the scene
    void Reset();
    void SetNetworkScene(const std::string& name) { sceneName = name; }

private:
    NetworkManager& manager;
    std::string sceneName;       // the scene the host last switched every peer to; empty before any switch
    std::string loadingName;
    uint32_t sequence = 0;
    bool loading = false;

    static void Load(const std::string& name);
};
