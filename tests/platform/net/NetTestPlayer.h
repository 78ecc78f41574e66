// A networked test body with every kind of replicated member, and helpers that register its template on a peer.
#pragma once

#include <string>
#include <vector>

#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkList.h"
#include "platform/net/NetworkManager.h"
#include "support/PeerGroup.h"
#include "platform/net/NetworkVariable.h"
#include "platform/net/ServerRpc.h"

// A record that serialises itself, as the game's damage points and player records do.
struct NetTestHit {
    Vector3 point;
    float radius = 0;
    bool flag = false;
    void NetworkSerialize(BufferSerializer& s) {
        s.SerializeValue(point);
        s.SerializeValue(radius);
        s.SerializeValue(flag);
    }
    bool operator==(const NetTestHit&) const = default;
};

class NetTestPlayer final : public NetworkBehaviour {
public:
    using Self = NetTestPlayer;
    NetworkVariable<int> Health{this, 100};
    NetworkVariable<std::string> Weapon{this, "", NetworkVariableReadPermission::Everyone,
                                        NetworkVariableWritePermission::Owner};
    NetworkList<int> Items{this};

    ServerRpc<int, NetTestHit> Hit_ServerRpc{this, "Hit_ServerRpc", &Self::OnHit, RequireOwnership::No};
    ServerRpc<> OnShoot_ServerRpc{this, "OnShoot_ServerRpc", &Self::OnShoot, RequireOwnership::Yes};
    ServerRpc<uint32_t> Seq_ServerRpc{this, "Seq_ServerRpc", &Self::OnSeqServer, RequireOwnership::No};
    ServerRpc<std::string> Say_ServerRpc{this, "Say_ServerRpc", &Self::OnSay, RequireOwnership::No};
    ClientRpc<int> Ping_ClientRpc{this, "Ping_ClientRpc", &Self::OnPing};
    ClientRpc<uint32_t> Seq_ClientRpc{this, "Seq_ClientRpc", &Self::OnSeqClient};

    // What arrived, in order.
    std::vector<std::pair<uint64_t, int>> hits;  // (sender, amount)
    NetTestHit lastHit;
    int shots = 0;
    std::vector<std::string> said;
    std::vector<int> pings;
    std::vector<std::pair<uint64_t, uint32_t>> serverSeq;
    std::vector<uint32_t> clientSeq;
    std::vector<std::pair<int, int>> healthChanges;
    std::vector<std::string> weaponChanges;
    std::vector<NetworkListEvent<int>> itemEvents;
    int spawnCalls = 0;
    int healthAtSpawn = -1;

    void OnNetworkSpawn() override;

private:
    void OnHit(int amount, const NetTestHit& hit, const ServerRpcParams& p) {
        hits.push_back({p.SenderClientId, amount});
        lastHit = hit;
    }
    void OnShoot() { ++shots; }
    void OnSay(const std::string& text) { said.push_back(text); }
    void OnSeqServer(uint32_t n, const ServerRpcParams& p) { serverSeq.push_back({p.SenderClientId, n}); }
    void OnPing(int v) { pings.push_back(v); }
    void OnSeqClient(uint32_t n) { clientSeq.push_back(n); }
};

// Registers "Test/Player" (a NetworkObject with a NetTestPlayer) and makes it the player template.
void AddNetTestTemplates(NetworkManager& manager);
// Registers "Test/OwnedMover": a NetworkObject whose owner moves it (owner-authoritative NetworkTransform).
void AddOwnedMoverTemplate(NetworkManager& manager);
// The player body this peer sees for a client id; null when it has not arrived.
NetTestPlayer* FindTestPlayer(uint64_t owner);

// Peer-group setup that registers the test templates on every peer.
inline PeerGroup::Setup NetTestTemplates() {
    return [](int, NetworkManager& nm) { AddNetTestTemplates(nm); };
}
// True once this peer sees the bodies of the host and of clients 1..clients.
inline bool AllTestPlayersArrived(int clients) {
    for (int c = 0; c <= clients; ++c)
        if (!FindTestPlayer(static_cast<uint64_t>(c))) return false;
    return true;
}
