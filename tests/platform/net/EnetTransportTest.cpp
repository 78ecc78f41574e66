/*
 * Exercises the ENet transport over real loopback sockets: when queued messages leave, what a
 * disconnect or a drop does to them, and how long a client puts up with a silent server. Pair owns
 * both ends and drives them from the test's thread, so nothing moves unless a test polls and
 * flushes. Connect must succeed first, as it fills in the connection ids used for sending. After
 * that Pump runs both sides, and Take records their events in the fields the tests check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "platform/net/enet/EnetTransport.h"

namespace {

// A server and a client transport on 127.0.0.1, connected, polled from this one thread.
struct Pair {
    // Each id is the one its sender uses: the server sends to toClient, the client to toServer.
    // Zero means that side has not reported its connection yet, which is what Connect waits on.
    EnetTransport server, client;
    uint32_t toClient = 0, toServer = 0;

    bool Connect(TransportSettings s = {}) {
        s.ListenAddress = "127.0.0.1";
        // Port 0 lets the system pick a free port, so the client has to read the real one from
        // LocalPort() after the server has started.
        s.Port = 0;
        if (!server.StartServer(s)) return false;
        s.ConnectAddress = "127.0.0.1";
        s.Port = server.LocalPort();
        if (!client.StartClient(s)) return false;
        return Pump([&] { return toClient && toServer; });
    }
    // Polls both sides until `done` holds or a second has passed; data received lands in `got`.
    template <class F> bool Pump(F done, double seconds = 1.0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            TransportEvent ev;
            while (server.Poll(ev)) Take(ev, true);
            while (client.Poll(ev)) Take(ev, false);
            // Sends only queue, so without a flush in each round neither side's messages would
            // leave.
            server.Flush();
            client.Flush();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Checks once more after the deadline, in case the condition came true during the last
        // sleep. A predicate that returns false turns Pump into a plain wait that keeps both sides
        // running.
        return done();
    }
    // Data from both directions lands in the same list without its side, so a test should send one
    // way only or tell the payloads apart itself.
    void Take(const TransportEvent& ev, bool onServer) {
        if (ev.type == TransportEvent::Type::Connected) (onServer ? toClient : toServer) = ev.connection;
        if (ev.type == TransportEvent::Type::Data) got.push_back(ev.data);
        if (ev.type == TransportEvent::Type::Disconnected) (onServer ? serverLost : clientLost) = true;
    }
    std::vector<std::vector<uint8_t>> got;
    bool serverLost = false, clientLost = false;
};

TEST(EnetTransportTest, NothingLeavesBeforeTheFlushAndOneFlushPacksEverythingIntoOneDatagram) {
    Pair p;
    ASSERT_TRUE(p.Connect());
    p.Pump([] { return false; }, 0.1);  // let the handshake's own traffic end
    const uint8_t reliable[] = {1, 2, 3};
    const uint8_t unreliable[] = {4, 5};
    // Taken after the handshake has settled, so that the difference counts only this test's
    // datagrams.
    uint64_t before = p.client.Stats().datagramsSent;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(p.client.Send(p.toServer, TransportChannel::Reliable, reliable, sizeof reliable));
    ASSERT_TRUE(p.client.Send(p.toServer, TransportChannel::UnreliableSequenced, unreliable, sizeof unreliable));
    // Polling alone must not send what is queued.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    // Polls by hand because Pump would flush and so send the very messages that must stay queued.
    while (std::chrono::steady_clock::now() < end) {
        TransportEvent ev;
        while (p.server.Poll(ev)) p.Take(ev, true);
        while (p.client.Poll(ev)) p.Take(ev, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(p.got.empty());
    EXPECT_EQ(p.client.Stats().datagramsSent, before);
    p.client.Flush();
    EXPECT_EQ(p.client.Stats().datagramsSent, before + 1) << "six messages, one datagram";
    ASSERT_TRUE(p.Pump([&] { return p.got.size() == 6; }));
    // The five reliable messages must fill places 0 to 4, which leaves the sequenced one last.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p.got[i], std::vector<uint8_t>(reliable, reliable + 3));
}

TEST(EnetTransportTest, WhatWasQueuedForAConnectionGoesBeforeItsGracefulDisconnectAndNotAfterADrop) {
    Pair p;
    ASSERT_TRUE(p.Connect());
    const uint8_t last[] = {9, 9};
    ASSERT_TRUE(p.server.Send(p.toClient, TransportChannel::Reliable, last, sizeof last));
    // No flush comes between the send and the disconnect, so the message is still queued here and
    // goes out while Pump runs.
    p.server.Disconnect(p.toClient, 5);
    ASSERT_TRUE(p.Pump([&] { return !p.got.empty(); }));
    EXPECT_EQ(p.got.front(), std::vector<uint8_t>(last, last + 2));

    Pair q;
    ASSERT_TRUE(q.Connect());
    ASSERT_TRUE(q.server.Send(q.toClient, TransportChannel::Reliable, last, sizeof last));
    // Same steps as above but with Drop, which discards the queue: nothing arrives in the next 0.1
    // seconds, and the id is refused for further sends.
    q.server.Drop(q.toClient, 5);
    q.Pump([] { return false; }, 0.1);
    EXPECT_TRUE(q.got.empty());
    EXPECT_FALSE(q.server.Send(q.toClient, TransportChannel::Reliable, last, sizeof last)) << "the connection is gone";
}

// A host loading a map answers nothing for seconds; its clients keep sending and must not give it up before the
// silence time-out, however short the connect time-out is.
struct SilenceCase {
    const char* name;
    uint32_t silenceTimeoutMs;
    double silentSeconds;
    bool lost;
};

std::ostream& operator<<(std::ostream& os, const SilenceCase& c) { return os << c.name; }

class EnetSilenceTest : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(EnetSilenceTest, AConnectionOutlastsASilentPeerUpToTheSilenceTimeOut) {
    const SilenceCase& c = GetParam();
    Pair p;
    TransportSettings s;
    s.ConnectTimeoutMs = 300;
    s.SilenceTimeoutMs = c.silenceTimeoutMs;
    ASSERT_TRUE(p.Connect(s));
    const uint8_t tick[] = {7};
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(c.silentSeconds);
    // The server is not polled at all in this loop, which is what makes it silent. The client
    // keeps polling, since that is how it learns of a lost connection.
    while (std::chrono::steady_clock::now() < end && !p.clientLost) {
        TransportEvent ev;
        while (p.client.Poll(ev)) p.Take(ev, false);
        // The poll just above may have reported the loss, so the flag is tested again before
        // sending.
        if (!p.clientLost) p.client.Send(p.toServer, TransportChannel::Reliable, tick, sizeof tick);
        p.client.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The server is polled again from here. At one message per 50 ms, 1.5 seconds of silence leave
    // up to about 30 waiting, well above the 10 asked for.
    p.Pump([&] { return p.clientLost || (!p.got.empty() && p.got.size() >= 10); }, 1.0);
    EXPECT_EQ(p.clientLost, c.lost);
    if (!c.lost) {
        EXPECT_FALSE(p.serverLost);
        EXPECT_GE(p.got.size(), 10u) << "what the client sent meanwhile arrives";
    }
}

// With a connect time-out of 300 ms, the first case is silent for 1500 ms, five times that but
// below its 5000 ms limit, so the connection stays. The second is silent for 2500 ms against a
// limit of 600 ms and is lost.
const SilenceCase kSilences[] = {
    {"FiveTimesTheConnectTimeOut", 5000, 1.5, false},
    {"LongerThanTheSilenceTimeOut", 600, 2.5, true},
};

INSTANTIATE_TEST_SUITE_P(Silences, EnetSilenceTest, ::testing::ValuesIn(kSilences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
