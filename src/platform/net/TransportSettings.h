// Where a transport listens or connects, and its safety limits.
#pragma once

#include <cstdint>
#include <string>

struct TransportSettings {
    std::string ConnectAddress = "127.0.0.1";  // the server a client joins
    uint16_t Port = 7777;                       // 0 when hosting: an ephemeral port (tests)
    std::string ListenAddress = "0.0.0.0";
    std::string ClientAddress;                  // the local address a client connects from; empty: any
    bool UseRelay = false;                      // no relay service exists yet: connects directly
    bool Offline = false;                       // host without opening a port (single player); joining fails
    int MaxConnections = 16;                    // hard limit above the game's own approval limit
    uint32_t ConnectTimeoutMs = 5000;
    // A connected peer that answers nothing for this long is lost. Long enough for the other side to load a map,
    // which holds its frames (and so its answers) for several seconds on a slow or busy device.
    uint32_t SilenceTimeoutMs = 20000;
    uint32_t ConnectData = 0;                   // travels with a client's connection attempt (the protocol version)
    size_t MaxMessageBytes = 256 * 1024;
};
