// Where the AI decides: on the host of a network game, or on this peer when there is no network game (tools,
// engine tests).
#pragma once

#include "platform/net/NetworkManager.h"

inline bool AiDecidesHere() {
    NetworkManager* nm = NetworkManager::Singleton;
    return !nm || !nm->IsListening() || nm->IsServer();
}
