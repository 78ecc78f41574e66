/*
 * Answers a component's role questions through the calling thread's NetworkManager singleton, and
 * its ownership and identity questions through the NetworkObject on itself or a parent. Without
 * either, the answers are false, 0 or null. It also keeps the table in which an incoming RPC hash
 * is matched to its handler.
 */
#include "platform/net/NetworkBehaviour.h"

#include "platform/core/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"

bool NetworkBehaviour::IsServer() const { return NetworkManager::Singleton && NetworkManager::Singleton->IsServer(); }
bool NetworkBehaviour::IsClient() const { return NetworkManager::Singleton && NetworkManager::Singleton->IsClient(); }
bool NetworkBehaviour::IsHost() const { return NetworkManager::Singleton && NetworkManager::Singleton->IsHost(); }

NetworkObject* NetworkBehaviour::GetNetworkObject() const {
    // Only a successful lookup is cached, so a component that has no NetworkObject yet searches
    // again on the next call.
    if (!networkObject) networkObject = GetComponentInParent<NetworkObject>();
    return networkObject.get();
}

NetworkManager* NetworkBehaviour::GetNetworkManager() const { return NetworkManager::Singleton; }

bool NetworkBehaviour::IsOwner() const {
    auto* o = GetNetworkObject();
    return o && o->IsOwner();
}

bool NetworkBehaviour::IsLocalPlayer() const {
    auto* o = GetNetworkObject();
    return o && o->IsLocalPlayer();
}

bool NetworkBehaviour::IsSpawned() const {
    auto* o = GetNetworkObject();
    return o && o->IsSpawned();
}

uint64_t NetworkBehaviour::OwnerClientId() const {
    auto* o = GetNetworkObject();
    return o ? o->OwnerClientId() : 0;
}

uint64_t NetworkBehaviour::NetworkObjectId() const {
    auto* o = GetNetworkObject();
    return o ? o->NetworkObjectId() : 0;
}

uint16_t NetworkBehaviour::RpcHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    // Folds the upper half into the lower, so all 32 bits influence the 16 sent.
    return static_cast<uint16_t>(h ^ (h >> 16));
}

void NetworkBehaviour::RegisterRpc(RpcEntry entry) {
    for (const RpcEntry& e : rpcs) {
        // The first registration stays and the later one is dropped, which keeps each hash tied to
        // one handler.
        if (e.hash == entry.hash) {
            Log::Error(e.name == entry.name ? "RPC " + entry.name + " is registered twice"
                                            : "RPCs " + e.name + " and " + entry.name + " have the same wire hash; rename one");
            return;
        }
    }
    rpcs.push_back(std::move(entry));
}

// The pointer refers into `rpcs`, so a later RegisterRpc() can invalidate it.
const NetworkBehaviour::RpcEntry* NetworkBehaviour::FindRpc(uint16_t hash) const {
    for (const RpcEntry& e : rpcs)
        if (e.hash == hash) return &e;
    return nullptr;
}
