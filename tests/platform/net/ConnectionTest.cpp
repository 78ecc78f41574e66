/*
 * Runs a host and its clients as a PeerGroup and checks who is admitted, which connection events
 * each peer sees and what happens to player objects when a connection ends. The setup function
 * prepares each peer's manager, RunOn runs checks on a given peer, and WaitUntil lets the group go
 * on until a condition holds. Peer 0 is the host. The event record is thread-local, so it has to
 * be read on the peer it belongs to.
 */
#include <gtest/gtest.h>

#include <string>

#include "NetTestPlayer.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/enet/EnetTransport.h"
#include "support/PeerGroup.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Counts of the connection events each peer saw.
struct Events {
    std::vector<uint64_t> connected, disconnected;
    int serverStarted = 0;
};
// One record for each thread, so peers do not mix their events and need no lock. Read outside
// RunOn or a peer's wait condition, it would be another, unrelated record.
thread_local Events events;

// Approval admits payloads starting with "ok" and gives those clients a player object.
PeerGroup::Setup ApprovingSetup() {
    return [](int, NetworkManager& nm) {
        // Clears whatever an earlier peer may have left on the same thread, since the tests
        // compare the exact lists.
        events = {};
        AddNetTestTemplates(nm);
        nm.ConnectionApproval = true;
        nm.ConnectionApprovalCallback = [&nm](const ConnectionApprovalRequest& req, ConnectionApprovalResponse& res) {
            std::string text(req.Payload.begin(), req.Payload.end());
            // The prefix must be at the very start, so "ok@alice" passes and "nope" does not. The
            // host is in the list of ids too, so the limit of 3 leaves room for two clients.
            res.Approved = text.rfind("ok", 0) == 0 && nm.ConnectedClientsIds().size() < 3;
            res.CreatePlayerObject = res.Approved;
        };
        nm.OnServerStarted.Add([] { ++events.serverStarted; });
        nm.OnClientConnectedCallback.Add([](uint64_t id) { events.connected.push_back(id); });
        nm.OnClientDisconnectCallback.Add([](uint64_t id) { events.disconnected.push_back(id); });
    };
}

TEST(NetConnectionTest, ApprovedClientsGetIdsAndPlayerObjectsAndTheHostNoEventForItself) {
    PeerGroup g(2, ApprovingSetup());
    // The data goes out with the client's request for approval, so it has to be set before the
    // group starts.
    g.RunOn(1, [&] { g.Manager(1).ConnectionData = Bytes("ok@alice"); });
    g.RunOn(2, [&] { g.Manager(2).ConnectionData = Bytes("ok@bob"); });
    ASSERT_TRUE(g.Start());
    // Every peer sees all three player bodies.
    ASSERT_TRUE(g.WaitUntil([&](int) { return FindTestPlayer(0) && FindTestPlayer(1) && FindTestPlayer(2); }));
    g.RunOn(0, [&] {
        NetworkManager& nm = g.Manager(0);
        EXPECT_TRUE(nm.IsHost() && nm.IsServer() && nm.IsClient());
        EXPECT_EQ(nm.LocalClientId(), 0u);
        EXPECT_EQ(nm.ConnectedClientsIds(), (std::vector<uint64_t>{0, 1, 2}));
        EXPECT_EQ(events.serverStarted, 1);
        EXPECT_EQ(events.connected, (std::vector<uint64_t>{1, 2})) << "no connected event for the host itself";
        EXPECT_EQ(nm.ConnectedClients().at(1).PlayerObject.get(), FindTestPlayer(1)->GetNetworkObject());
        EXPECT_TRUE(FindTestPlayer(0)->IsLocalPlayer());
    });
    for (int c = 1; c <= 2; ++c) {
        g.RunOn(c, [&] {
            NetworkManager& nm = g.Manager(c);
            EXPECT_TRUE(nm.IsClient());
            EXPECT_FALSE(nm.IsServer() || nm.IsHost());
            // The checks rely on client c having id c after Start. The refusal test starts its
            // clients itself and must ask for the id instead.
            EXPECT_EQ(nm.LocalClientId(), static_cast<uint64_t>(c));
            EXPECT_EQ(events.connected, (std::vector<uint64_t>{static_cast<uint64_t>(c)}));
            EXPECT_TRUE(FindTestPlayer(c)->IsLocalPlayer());
            // The host's body exists on this client as well, but seeing an object does not mean
            // owning it.
            EXPECT_FALSE(FindTestPlayer(0)->IsOwner());
        });
    }
}

TEST(NetConnectionTest, RefusedClientSeesOnlyADisconnect) {
    PeerGroup g(2, ApprovingSetup());
    g.RunOn(1, [&] { g.Manager(1).ConnectionData = Bytes("ok"); });
    g.RunOn(2, [&] { g.Manager(2).ConnectionData = Bytes("nope"); });
    ASSERT_TRUE(g.StartHost());
    g.StartClient(1);
    g.StartClient(2);
    // The condition must hold on every peer: the host passes at once, peer 1 waits to be connected
    // and peer 2 waits for its disconnect event.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 2 ? g.Manager(p).IsConnectedClient() || p == 0
                                                      : !events.disconnected.empty(); }));
    g.RunOn(2, [&] {
        EXPECT_FALSE(g.Manager(2).IsListening());
        EXPECT_TRUE(events.connected.empty());
        EXPECT_EQ(events.disconnected.size(), 1u);
        EXPECT_EQ(FindTestPlayer(0), nullptr) << "a refused client receives no objects";
    });
    uint64_t accepted = g.Get(1, [&] { return g.Manager(1).LocalClientId(); });  // both asked at once: any order
    g.RunOn(0, [&] {
        EXPECT_EQ(g.Manager(0).ConnectedClientsIds(), (std::vector<uint64_t>{0, accepted}));
        EXPECT_EQ(events.connected, (std::vector<uint64_t>{accepted}));
        EXPECT_TRUE(events.disconnected.empty()) << "a refused client was never connected";
    });
}

TEST(NetConnectionTest, KickedClientLosesItsBodyEverywhereAndSeesItsOwnDisconnect) {
    PeerGroup g(2, ApprovingSetup());
    g.RunOn(1, [&] { g.Manager(1).ConnectionData = Bytes("ok"); });
    g.RunOn(2, [&] { g.Manager(2).ConnectionData = Bytes("ok"); });
    ASSERT_TRUE(g.Start());
    // All peers must have the body first; otherwise its absence later could simply mean that it
    // never arrived.
    ASSERT_TRUE(g.WaitUntil([&](int) { return FindTestPlayer(1) != nullptr; }));
    g.RunOn(0, [&] {
        NetworkObject* body = g.Manager(0).ConnectedClients().at(1).PlayerObject.get();
        ASSERT_NE(body, nullptr);
        // The body is despawned while the client is still connected; in this test its removal does
        // not depend on what the disconnect does with player objects.
        body->Despawn();
        g.Manager(0).DisconnectClient(1);
        // Checked within the same call, so the id must leave the list at once and not some frames
        // later.
        EXPECT_EQ(g.Manager(0).ConnectedClientsIds(), (std::vector<uint64_t>{0, 2}));
    });
    // The kicked client waits for its own event, while the host and the other client wait for the
    // body to go.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 1 ? !events.disconnected.empty() : FindTestPlayer(1) == nullptr; }));
    g.RunOn(1, [&] { EXPECT_FALSE(g.Manager(1).IsListening()); });
    g.RunOn(2, [&] {
        EXPECT_TRUE(events.disconnected.empty()) << "other clients are not told";
        EXPECT_NE(FindTestPlayer(2), nullptr);
    });
}

TEST(NetConnectionTest, ClientOfAHostThatShutsDownGetsItsDisconnectAndDropsSpawnedObjects) {
    PeerGroup g(1, ApprovingSetup());
    g.RunOn(1, [&] { g.Manager(1).ConnectionData = Bytes("ok"); });
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.WaitUntil([&](int) { return FindTestPlayer(0) && FindTestPlayer(1); }));
    g.RunOn(0, [&] { g.Manager(0).Shutdown(); });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 0 || !events.disconnected.empty(); }));
    // The event may come before the objects are gone, so two more frames are allowed for them to
    // be dropped.
    g.Frames(2);
    g.RunOn(1, [&] {
        EXPECT_EQ(events.disconnected, (std::vector<uint64_t>{1}));
        EXPECT_TRUE(g.Env(1).engine().FindObjectsOfType<NetTestPlayer>(true).empty());
    });
}

TEST(NetConnectionTest, SilentConnectionIsDroppedAfterTheApprovalTimeOut) {
    // No clients are started, and the short time-out keeps the wait for the silent connection
    // brief.
    PeerGroup g(0, [](int, NetworkManager& nm) { nm.ApprovalTimeout = 0.2f; });
    ASSERT_TRUE(g.StartHost());
    // A bare transport connects and never asks for approval.
    EnetTransport raw;
    TransportSettings s;
    s.Port = g.Port();
    // The right protocol version gets the connection accepted by the transport, so the missing
    // approval is all that can end it.
    s.ConnectData = NetworkManager::kProtocolVersion;
    ASSERT_TRUE(raw.StartClient(s));
    bool connected = false, dropped = false;
    ASSERT_TRUE(g.WaitUntil([&] {
        TransportEvent ev;
        // Each check drains the whole queue, and the flags only ever turn on, so neither event is
        // lost when both arrive together.
        while (raw.Poll(ev)) {
            connected |= ev.type == TransportEvent::Type::Connected;
            dropped |= ev.type == TransportEvent::Type::Disconnected;
        }
        return dropped;
    }));
    // Without this, a connection that was refused from the start would also pass as dropped.
    EXPECT_TRUE(connected);
    g.RunOn(0, [&] {
        EXPECT_EQ(g.Manager(0).ConnectedClientsIds(), (std::vector<uint64_t>{0}));
        EXPECT_TRUE(g.Log(0).Contains("not approved in time", LogLevel::Warning));
    });
}

TEST(NetConnectionTest, OversizeConnectionDataIsRefusedBeforeConnecting) {
    // One byte over the limit is the smallest size that must be refused.
    PeerGroup g(1, [](int, NetworkManager& nm) { nm.ConnectionData.assign(NetworkManager::kMaxPayloadBytes + 1, 'x'); });
    ASSERT_TRUE(g.StartHost());
    g.RunOn(1, [&] {
        // StartClient is called on the manager itself here, so the port is set by hand. The size
        // of the data is then the only reason for the call to fail.
        g.Manager(1).Transport.Port = g.Port();
        EXPECT_FALSE(g.Manager(1).StartClient());
        EXPECT_FALSE(g.Manager(1).IsListening());
    });
}

}  // namespace
