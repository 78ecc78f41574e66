#include "multiplayer/ServerLobbyUi.h"

#include "modes/GamemodeManager.h"
#include "multiplayer/Networking.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/net/NetworkManager.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/scene/Engine.h"

thread_local Ref<ServerLobbyUi> ServerLobbyUi::instance;
thread_local bool ServerLobbyUi::GameStarted = false;
thread_local std::string ServerLobbyUi::LobbyPassword;
thread_local std::string ServerLobbyUi::LobbyName;

namespace {
const auto reg = ComponentType<ServerLobbyUi>("ServerLobbyUi");
}

std::string ServerLobbyUi::NameFromPath(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < start) return path.substr(start);
    return path.substr(start, dot - start);
}

std::string ServerLobbyUi::NameFromIndex(int buildIndex) {
    Engine* e = Engine::current();
    if (!e) return "";
    std::string name = e->Scenes().NameFromIndex(buildIndex);
    if (name.empty()) {
        Log::Warning("No scene with build index " + std::to_string(buildIndex));
        return "";
    }
    return NameFromPath("scenes/" + name + ".json");
}

void ServerLobbyUi::Awake() { instance = this; }

void ServerLobbyUi::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void ServerLobbyUi::AddPlayer(const PlayerData& player) {
    ++rowsAdded;
    Log::Info("Lobby: player " + player.Name + " (" + std::to_string(player.Id) + ")");
}

void ServerLobbyUi::LobbyPlayerListUpdated(const NetworkListEvent<PlayerData>& e) {
    if (GameStarted) return;
    NetworkManager* nm = GetNetworkManager();
    if (e.Type == NetworkListEventType::Add && nm && e.Value.Id != nm->LocalClientId()) AddPlayer(e.Value);
}

void ServerLobbyUi::onPlayerDisconnected(uint64_t id) {
    Log::Info("Lobby: client " + std::to_string(id) + " left");
}

void ServerLobbyUi::OnLobbyQuit() {
    if (Networking::instance) Networking::instance->StopNet();
}

void ServerLobbyUi::LobbyInfo(const int32_t& mapIndex, const std::string& lobbyName, const std::string& mode) {
    if (!Utf::IsValidUtf8(lobbyName)) {
        Log::Warning("Lobby information with a name that is not valid UTF-8; dropped");
        return;
    }
    lastMapIndex = mapIndex;
    LobbyName = lobbyName;
    GamemodeManager::Gamemode m;
    if (GamemodeManager::GamemodeFromName(mode, m)) GamemodeManager::CurrentGamemode = m;
    else Log::Warning("Lobby information names an unknown game mode '" + mode + "'");
}
