/*
 * Measures the straight distance from a client's player object, as it stands on this peer, to a
 * requested point, and logs a reason when it refuses for a bad point, a missing body or too great
 * a distance.
 */
#include "player/ClientReach.h"

#include <cmath>
#include <string>

#include "platform/core/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/SceneObject.h"

namespace ClientReach {

bool WithinReach(uint64_t client, const Vector3& point, float reach, const char* what) {
    const std::string who = std::string(what) + " request from client " + std::to_string(client);
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        Log::Warning(who + " at a non-finite position dropped");
        return false;
    }
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm) return false;
    auto it = nm->ConnectedClients().find(client);
    NetworkObject* body = it == nm->ConnectedClients().end() ? nullptr : it->second.PlayerObject.get();
    if (!body) {
        Log::Warning(who + " dropped: the client has no body here");
        return false;
    }
    float d = Vector3::Distance(body->transform()->position(), point);
    // Written as a negation so that a NaN distance is refused too. A block request has 5 + 3 = 8
    // m: exactly 8 passes, 8.1 is dropped.
    if (!(d <= reach)) {
        Log::Warning(who + " dropped: " + std::to_string(d) + " m from its body, reach " + std::to_string(reach) + " m");
        return false;
    }
    return true;
}

}  // namespace ClientReach
