/*
 * Refuses to start as a client, logging a warning first.
 */
#include "platform/net/NullTransport.h"

#include "platform/core/Log.h"

bool NullTransport::StartClient(const TransportSettings&) {
    Log::Warning("The offline transport cannot join a game");
    return false;
}
