// Parameters seen by RPC handlers and given to client RPC calls.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct ServerRpcParams {
    uint64_t SenderClientId = 0;
};

struct ClientRpcParams {
    // None: every connected client, the host included. An empty list reaches nobody.
    std::optional<std::vector<uint64_t>> TargetClientIds;
};

enum class RequireOwnership { No, Yes };
