/*
 * Switches scenes for all peers under a rising sequence number. The host sends the name and number
 * to its clients and then loads the scene itself; a client loads on request and sends the number
 * back once a scene has finished loading. Only the client path sets the loading state, which both
 * SceneLoaded and LoadFailed depend on.
 */
#include "platform/net/NetworkSceneManager.h"

#include "platform/core/Log.h"
#include "platform/net/ByteWriter.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Engine.h"

namespace {
// Held per thread: a loader set on one thread is not seen by another.
thread_local NetworkSceneManager::SceneLoader sceneLoader;
}

void NetworkSceneManager::SetSceneLoader(SceneLoader loader) { sceneLoader = std::move(loader); }

void NetworkSceneManager::Load(const std::string& name) {
    if (sceneLoader) sceneLoader(name);
    else Engine::current()->Scenes().LoadScene(name);
}

bool NetworkSceneManager::LoadScene(const std::string& name) {
    if (!manager.IsServer()) {
        Log::Warning("Only the host can switch the scene for every peer");
        return false;
    }
    // Refused before any state changes; 256 bytes still pass, 257 do not.
    if (name.empty() || name.size() > 256) {
        Log::Warning("LoadScene: invalid scene name");
        return false;
    }
    sceneName = name;
    ++sequence;
    // Pending changes belong to the old scene: send them before the switch.
    manager.FlushVariables();
    ByteWriter w;
    w.WriteU8(static_cast<uint8_t>(NetMessage::SceneLoad));
    w.WriteString(name);
    w.WriteVarU64(sequence);
    manager.SendToAllClients(w);
    // Out before the host's own load holds its frames: the clients load at the same time, and hear of the switch
    // instead of only of a silent host.
    manager.FlushMessages();
    // Read before Load, because objects spawned during the load could move nextNetworkId on.
    manager.switchWatermark = manager.nextNetworkId;
    Load(name);
    return true;
}

// The state is set before Load, since a loader that finishes at once may lead straight to
// SceneLoaded, which ignores scenes while loading is false.
void NetworkSceneManager::ClientLoad(const std::string& name, uint32_t seq) {
    sceneName = name;
    loadingName = name;
    sequence = seq;
    loading = true;
    Load(name);
}

void NetworkSceneManager::SceneLoaded(const std::string& name) {
    if (!loading) return;
    // A mismatch is only logged; the load still counts as finished and is reported.
    if (name != loadingName) Log::Warning("Loaded scene '" + name + "' while the network asked for '" + loadingName + "'");
    loading = false;
    loadingName.clear();
    ByteWriter w;
    w.WriteU8(static_cast<uint8_t>(NetMessage::SceneLoaded));
    w.WriteVarU64(sequence);
    manager.SendToServer(w);
}

bool NetworkSceneManager::LoadFailed() const {
    Engine* e = Engine::current();
    return loading && e && !e->Scenes().IsLoadPending() && e->Scenes().GetActiveScene().name != loadingName;
}

void NetworkSceneManager::Reset() {
    sceneName.clear();
    loadingName.clear();
    sequence = 0;
    loading = false;
}
