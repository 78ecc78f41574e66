/*
 * Follows the server's table of connected clients to a client's player object and returns its
 * NetworkPlayer component, or null as soon as a link in that chain is missing.
 */
#include "player/ClientBody.h"

#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "player/NetworkPlayer.h"

NetworkPlayer* FindClientBody(uint64_t clientId) {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm || !nm->IsServer()) return nullptr;
    auto it = nm->ConnectedClients().find(clientId);
    if (it == nm->ConnectedClients().end()) return nullptr;
    NetworkObject* body = it->second.PlayerObject.get();
    return body ? body->gameObject()->GetComponent<NetworkPlayer>() : nullptr;
}
