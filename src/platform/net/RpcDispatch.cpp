/*
 * Decides where an RPC call should run and hands its bytes to the network manager. A server RPC
 * first asks BeginServerRpc, then either runs its handler in place or writes the header, appends
 * its arguments and calls SendToServer. There is no state here: each call looks at the manager
 * singleton afresh.
 */
#include "platform/net/RpcDispatch.h"

#include "platform/core/Log.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkManager.h"

// The manager is tested before the object and ownership, so a call made while offline logs one
// warning about the network and stops there.
RpcDispatch::Target RpcDispatch::BeginServerRpc(const NetworkBehaviour& b, bool requireOwnership) {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm || !nm->IsListening()) {
        Log::Warning("A ServerRpc was called while the network is not running", b.gameObject());
        return Target::None;
    }
    if (!b.IsSpawned()) {
        Log::Warning("A ServerRpc was called on an object that is not spawned", b.gameObject());
        return Target::None;
    }
    if (requireOwnership && !b.IsOwner()) {
        Log::Warning("Only the owner can invoke a ServerRpc that requires ownership!", b.gameObject());
        return Target::None;
    }
    // The server gets Local even when it has a client of its own, so its calls skip serialization.
    // A client that is not connected gets None without a warning.
    if (nm->IsServer()) return Target::Local;
    return nm->IsConnectedClient() ? Target::Remote : Target::None;
}

bool RpcDispatch::CanSendClientRpc(const NetworkBehaviour& b) {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm || !nm->IsServer()) return false;  // a client RPC called anywhere but the host does nothing
    if (!b.IsSpawned()) {
        Log::Warning("A ClientRpc was called on an object that is not spawned", b.gameObject());
        return false;
    }
    return true;
}

uint64_t RpcDispatch::LocalClientId() {
    return NetworkManager::Singleton ? NetworkManager::Singleton->LocalClientId() : 0;
}

// The arguments follow directly after these four fields, so the field order and widths are part of
// the wire format.
void RpcDispatch::WriteHeader(ByteWriter& w, bool serverRpc, const NetworkBehaviour& b, uint16_t hash) {
    w.WriteU8(static_cast<uint8_t>(serverRpc ? NetMessage::ServerRpc : NetMessage::ClientRpc));
    w.WriteVarU64(b.NetworkObjectId());
    w.WriteVarU64(b.BehaviourIndex());
    w.WriteU16(hash);
}

void RpcDispatch::SendToServer(const ByteWriter& w) {
    if (NetworkManager::Singleton) NetworkManager::Singleton->SendToServer(w);
}

bool RpcDispatch::SendToClients(const ByteWriter& w, const ClientRpcParams& params) {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!params.TargetClientIds) {
        nm->SendToAllClients(w);
        return true;
    }
    // Our own id is never sent to; it only sets the result. With targets {0, 3} and local id 0,
    // one message goes to 3 and the result is true.
    bool local = false;
    for (uint64_t id : *params.TargetClientIds) {
        if (id == nm->LocalClientId()) local = true;
        else nm->SendToClient(id, w);
    }
    return local;
}
