// The lobby screen of the main menu: lobby name and password, the player rows and the start of a game.
#pragma once

#include <cstdint>
#include <string>

#include "multiplayer/PlayerData.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkListEvent.h"
#include "platform/scene/Ref.h"

class ServerLobbyUi final : public NetworkBehaviour {
public:
    using Self = ServerLobbyUi;

    static thread_local Ref<ServerLobbyUi> instance;
    // Set when the host starts the game; closes the game to newcomers.
    static thread_local bool GameStarted;
    static thread_local std::string LobbyPassword;
    static thread_local std::string LobbyName;

    // The scene name of a build index: the path's text between its last "/" and its last ".".
    static std::string NameFromIndex(int buildIndex);
    static std::string NameFromPath(const std::string& path);

    // The host's lobby information for a joining client: map index, lobby name, mode name.
    ClientRpc<int32_t, std::string, std::string> LobbyInfo_ClientRpc{this, "LobbyInfo_ClientRpc", &Self::LobbyInfo};

    void AddPlayer(const PlayerData& player);
    void LobbyPlayerListUpdated(const NetworkListEvent<PlayerData>& e);
    void onPlayerDisconnected(uint64_t id);
    // Leaves the lobby and ends the network game on this peer.
    void OnLobbyQuit();

    // What the lobby has been told, until its rows exist.
    int rowsAdded = 0;
    int lastMapIndex = -1;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void LobbyInfo(const int32_t& mapIndex, const std::string& lobbyName, const std::string& mode);
};
