// The host's view of a client's networked player body, for judging what that client asks for.
#pragma once

#include <cstdint>

class NetworkPlayer;

// The body the client owns on this host, or none (not connected, not spawned yet, or this peer is no host).
NetworkPlayer* FindClientBody(uint64_t clientId);
