// The ENet backend of the transport: one ENet host per peer, channel 0 reliable, channel 1 unreliable sequenced.
// Sent packets wait here until Flush: ENet would put anything it holds on the wire at the next poll.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/net/Transport.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetPacket ENetPacket;

class EnetTransport final : public Transport {
public:
    EnetTransport();
    ~EnetTransport() override;

    bool StartServer(const TransportSettings& settings) override;
    bool StartClient(const TransportSettings& settings) override;
    bool Send(uint32_t connection, TransportChannel channel, const uint8_t* data, size_t size) override;
    bool Poll(TransportEvent& out) override;
    void Flush() override;
    void Disconnect(uint32_t connection, uint32_t code) override;
    void Drop(uint32_t connection, uint32_t code) override;
    void Shutdown(uint32_t code) override;
    uint16_t LocalPort() const override { return localPort; }
    TransportStats Stats() const override;

private:
    struct Outgoing {
        uint32_t connection;
        TransportChannel channel;
        ENetPacket* packet;
    };
    ENetHost* host = nullptr;
    std::vector<Outgoing> outgoing;  // in order of sending
    std::unordered_map<uint32_t, ENetPeer*> peers;
    uint32_t nextConnection = 1;
    uint16_t localPort = 0;
    size_t maxMessageBytes = 0;
    uint32_t silenceTimeoutMs = 0;
    TransportStats totals;  // ENet's counters are 32-bit: folded in here before they wrap

    bool CreateHost(const TransportSettings& s, bool server);
    void Close(uint32_t code);
    void FoldCounters() const;
    // Hands the waiting packets (of one connection, or all with 0) to ENet in order.
    void HandOver(uint32_t connection);
    void DiscardOutgoing(uint32_t connection);
};
