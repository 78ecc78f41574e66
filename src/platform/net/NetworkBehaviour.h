// Base of networked game components: ownership queries, spawn callbacks, RPC and replicated-variable tables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/ByteReader.h"
#include "platform/net/RpcParams.h"
#include "platform/scene/Behaviour.h"

class NetworkObject;
class NetworkManager;
class NetworkVariableBase;

class NetworkBehaviour : public Behaviour {
public:
    bool IsServer() const;
    bool IsClient() const;
    bool IsHost() const;
    bool IsOwner() const;
    bool IsLocalPlayer() const;
    bool IsSpawned() const;
    uint64_t OwnerClientId() const;
    uint64_t NetworkObjectId() const;
    // Named Get... so that NetworkObject and NetworkManager stay usable as class names inside game behaviours.
    NetworkObject* GetNetworkObject() const;  // on this object or a parent; null when there is none
    NetworkManager* GetNetworkManager() const;

    // Called on every peer once the object is spawned (its replicated state is in place) and before it is despawned.
    virtual void OnNetworkSpawn() {}
    virtual void OnNetworkDespawn() {}
    virtual void OnGainedOwnership() {}
    virtual void OnLostOwnership() {}

    // Wire identity of an RPC name: 16 bits of its FNV-1a hash, unique within a behaviour (registration refuses a
    // collision), which is all a message must tell apart.
    static uint16_t RpcHash(std::string_view name);

    // Used by ServerRpc/ClientRpc/NetworkVariable members; game code does not call these.
    struct RpcEntry {
        uint16_t hash;
        std::string name;
        bool serverRpc;
        RequireOwnership ownership;
        // Decodes the arguments (all of the rest of the message) and runs the handler; false when they do not parse.
        std::function<bool(ByteReader&, uint64_t sender)> invoke;
    };
    void RegisterRpc(RpcEntry entry);
    void RegisterVariable(NetworkVariableBase* variable) { variables.push_back(variable); }
    const RpcEntry* FindRpc(uint16_t hash) const;
    const std::vector<NetworkVariableBase*>& Variables() const { return variables; }
    uint16_t BehaviourIndex() const { return behaviourIndex; }

private:
    friend class NetworkObject;
    std::vector<RpcEntry> rpcs;
    std::vector<NetworkVariableBase*> variables;
    mutable Ref<NetworkObject> networkObject;
    uint16_t behaviourIndex = 0;
};
