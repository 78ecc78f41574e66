// The bridge between RPC members and the network manager, so the RPC templates stay light.
#pragma once

#include <cstdint>

#include "platform/net/ByteWriter.h"
#include "platform/net/RpcParams.h"

class NetworkBehaviour;

class RpcDispatch {
public:
    enum class Target { None, Local, Remote };
    // None (logged) when not listening, not spawned, or owner-only and not the owner; Local on the server.
    static Target BeginServerRpc(const NetworkBehaviour& b, bool requireOwnership);
    static bool CanSendClientRpc(const NetworkBehaviour& b);
    static uint64_t LocalClientId();
    static void WriteHeader(ByteWriter& w, bool serverRpc, const NetworkBehaviour& b, uint16_t hash);
    static void SendToServer(const ByteWriter& w);
    // Sends to the remote targets; true when the host's own client is among the targets.
    static bool SendToClients(const ByteWriter& w, const ClientRpcParams& params);
};
