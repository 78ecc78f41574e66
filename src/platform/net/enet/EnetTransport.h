// The ENet backend of the transport: one ENet host per peer, channel 0 reliable, channel 1 unreliable sequenced.
#pragma once

#include <unordered_map>

#include "platform/net/Transport.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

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
    ENetHost* host = nullptr;
    std::unordered_map<uint32_t, ENetPeer*> peers;
    uint32_t nextConnection = 1;
    uint16_t localPort = 0;
    size_t maxMessageBytes = 0;
    TransportStats totals;  // ENet's counters are 32-bit: folded in here before they wrap

    bool CreateHost(const TransportSettings& s, bool server);
    void Close(uint32_t code);
    void FoldCounters() const;
};
