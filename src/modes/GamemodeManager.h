// The game mode of this peer and its rules: loadouts, spawn points, the siege ready check and title line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/MatchMode.h"
#include "platform/core/Vector3.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/ServerRpc.h"
#include "platform/scene/Coroutine.h"
#include "platform/scene/Ref.h"

class InventoryItem;
class NetworkManager;

// Gamemode, CurrentGamemode, AiEnabled() and the mode names are MatchMode's, which the folders below the
// modes read; GamemodeManager::CurrentGamemode names the same value.
class GamemodeManager final : public NetworkBehaviour, public MatchMode {
public:
    using Self = GamemodeManager;

    static thread_local Ref<GamemodeManager> instance;

    // A spawn position for the local player; the zero vector when the map has none for the mode.
    static Vector3 GetSpawnPoint();
    // The local player's starting items, in weapon list order.
    static std::vector<InventoryItem> GetLoadout();

    // The local player is in the map (every peer).
    void PlayerReady();
    ServerRpc<> PlayerReadyServerRpc{this, "PlayerReadyServerRpc", &Self::OnPlayerReadyServer, RequireOwnership::No};
    void CheckForGameReady();

    static void SiegeSetTitle(const std::string& title);
    ClientRpc<std::string> UpdateSiegeTitle_ClientRpc{this, "UpdateSiegeTitle_ClientRpc", &Self::OnSiegeTitle};
    // The loss hook: the siege goes on.
    static void SiegeLost(const std::string& Reason);

    // Registered with the network game's client-connected event; despite the name it runs on connects.
    void ClientDisconencted(uint64_t clientId);
    // Host: a player left; the check runs again once the player list no longer holds the leaver.
    void ClientLeft(uint64_t clientId);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OnPlayerReadyServer(const ServerRpcParams& params);
    void OnSiegeTitle(const std::string& txt);

    Coroutine CheckAfterLeave();

    Ref<NetworkManager> connectManager;
    uint64_t connectHandler = 0;
    uint64_t disconnectHandler = 0;
};
