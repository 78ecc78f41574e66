// The transport interface the network manager speaks through: connections, reliable and unreliable messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/TransportSettings.h"

enum class TransportChannel : uint8_t { Reliable = 0, UnreliableSequenced = 1 };

struct TransportEvent {
    enum class Type { Connected, Data, Disconnected };
    Type type = Type::Data;
    uint32_t connection = 0;     // a transport-assigned id, never 0 for a real connection
    std::vector<uint8_t> data;   // Data only
    TransportChannel channel = TransportChannel::Reliable;
    uint32_t code = 0;           // Connected on a server: the client's connect data; Disconnected: the other side's code
    std::string address;         // Connected on a server: the client's address, without port
};

struct TransportStats {
    uint64_t bytesSent = 0;        // UDP payload bytes including the transport's own headers
    uint64_t datagramsSent = 0;
    uint64_t bytesReceived = 0;
    uint64_t datagramsReceived = 0;
};

class Transport {
public:
    virtual ~Transport() = default;
    virtual bool StartServer(const TransportSettings& settings) = 0;
    // Begins connecting; a Connected (or Disconnected) event for the server follows.
    virtual bool StartClient(const TransportSettings& settings) = 0;
    // Queues a message: nothing goes on the wire before the next Flush, so what is sent between two flushes shares
    // datagrams. Polling may still answer the other side (acknowledgements, pings).
    virtual bool Send(uint32_t connection, TransportChannel channel, const uint8_t* data, size_t size) = 0;
    // Next event without blocking; false when none is waiting.
    virtual bool Poll(TransportEvent& out) = 0;
    // Puts every queued message on the wire.
    virtual void Flush() = 0;
    // Graceful: messages queued for it go out first, then the peer sees a disconnect with `code`.
    virtual void Disconnect(uint32_t connection, uint32_t code) = 0;
    // At once, freeing the connection's slot: the peer is told `code` if the notice arrives; no Disconnected event
    // follows here.
    virtual void Drop(uint32_t connection, uint32_t code) = 0;
    // Ends every connection, telling each peer `code`.
    virtual void Shutdown(uint32_t code) = 0;
    virtual uint16_t LocalPort() const = 0;
    virtual TransportStats Stats() const = 0;
};
