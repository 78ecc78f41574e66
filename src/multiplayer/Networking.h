// The network game of this peer: hosting, connection approval, the replicated player list, kicks and shutdown.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/Hook.h"
#include "game/Session.h"
#include "multiplayer/PlayerData.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkList.h"
#include "platform/net/ServerRpc.h"
#include "platform/scene/Ref.h"

class NetworkManager;

// RunningSingleplayer is Session's, which the folders below the network game read; Networking::RunningSingleplayer
// names the same value.
class Networking final : public NetworkBehaviour, public Session {
public:
    using Self = Networking;

    // Development environment only: talk to a master server on the loopback address.
    static thread_local bool TestServer;
    static thread_local Ref<Networking> instance;

    static constexpr size_t kMaxPlayers = 8;   // the host and 7 clients
    static constexpr size_t kMinNameLength = 3;   // UTF-16 units
    static constexpr size_t kMaxNameLength = 20;

    // The players in order of joining; only the host writes.
    NetworkList<PlayerData> Players{this};

    // The approval reply: create player object, template override, approved, position, rotation.
    using ApprovalCallback = std::function<void(bool, std::optional<std::string>, bool, std::optional<Vector3>,
                                                std::optional<Quaternion>)>;

    static bool UsingTestServer();
    // Begins hosting; installs the approval handler first in multiplayer.
    static void StartServer();
    // Makes `Approval` the manager's connection approval handler.
    static void InstallApproval(NetworkManager& manager);
    // Ends the network game on this peer and destroys the network-game object.
    void StopNet();
    // Host only: despawns the client's body, disconnects it and drops its record.
    static void KickPlayer(uint64_t id);
    // The first record with this id, or null. The pointer is valid until the list next changes.
    PlayerData* GetPlayer(uint64_t id);
    // Host only; elsewhere nothing happens.
    void RemovePlayer(uint64_t id);
    // This client lost its network game: back to the main menu with a notification.
    void OnKicked();

    // A client's spawn-menu request; any peer may send it.
    ServerRpc<Vector3, int32_t> SpawnClientItem_ServerRpc{this, "SpawnClientItem_ServerRpc", &Self::SpawnClientItem,
                                                          RequireOwnership::No};
    // The host's spawn menu places what a client asked for: position, item index, client id; false when the map
    // has no spawn menu. The spawn menu sits above the network game and binds it.
    static inline constinit Hook<bool(const Vector3&, int32_t, uint64_t)> PlaceClientItem;

    // Event handlers.
    void ServerStarted() {}
    void ClientConnected(uint64_t id);
    void ClientDisconnected(uint64_t id);
    void PlayerListChanged(const NetworkListEvent<PlayerData>& e);
    static void Approval(const std::vector<uint8_t>& data, uint64_t id, const ApprovalCallback& callback);

    // The approval rules alone: true when a request with this payload is let in while `connectedClients` peers
    // (the host included) are connected. `fields` receives the split payload. Invalid UTF-8 is refused.
    static bool CheckApproval(const std::vector<uint8_t>& data, size_t connectedClients,
                              std::vector<std::string>* fields = nullptr, std::string* reason = nullptr);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    void OnNetworkSpawn() override;

private:
    void SpawnClientItem(const Vector3& pos, const int32_t& id, const ServerRpcParams& params);
    void Subscribe();
    void Unsubscribe();

    uint64_t listHandler = 0;
    uint64_t startedHandler = 0, connectedHandler = 0, disconnectedHandler = 0;
    Ref<NetworkManager> subscribedTo;
};
