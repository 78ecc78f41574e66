// A transport with no network at all: hosting works (single player), nobody can connect, sends go nowhere.
#pragma once

#include "platform/net/Transport.h"

class NullTransport final : public Transport {
public:
    bool StartServer(const TransportSettings&) override { return true; }
    bool StartClient(const TransportSettings&) override;
    bool Send(uint32_t, TransportChannel, const uint8_t*, size_t) override { return false; }
    bool Poll(TransportEvent&) override { return false; }
    void Flush() override {}
    void Disconnect(uint32_t, uint32_t) override {}
    void Drop(uint32_t, uint32_t) override {}
    void Shutdown(uint32_t) override {}
    uint16_t LocalPort() const override { return 0; }
    TransportStats Stats() const override { return {}; }
};
