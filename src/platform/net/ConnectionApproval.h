// What the approval callback is asked and how it answers (synchronously, once per connection request).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"

struct ConnectionApprovalRequest {
    uint64_t ClientNetworkId = 0;
    std::vector<uint8_t> Payload;  // the joining client's connection data
};

struct ConnectionApprovalResponse {
    bool Approved = false;
    bool CreatePlayerObject = false;
    std::string PlayerTemplate;            // template identity overriding the manager's player template; empty: none
    std::optional<Vector3> Position;
    std::optional<Quaternion> Rotation;
    std::string Reason;                    // for the host's log only; nothing travels to the client
    std::string HostInfo;                  // travels to the approved client, read before it loads the network scene
    bool Pending = false;                  // deferred answers are not supported: treated as a refusal
};
