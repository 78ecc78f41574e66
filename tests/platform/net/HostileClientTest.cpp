// A hostile client against a real host on loopback: whatever it sends, the host stays up, a well-behaved client
// still joins, and what the host passes on stays within its bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "NetTestPlayer.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkTransform.h"
#include "platform/net/PoseWire.h"
#include "platform/net/enet/EnetTransport.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "support/PeerGroup.h"

namespace {

constexpr int kBystander = 1, kHostile = 2;

double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The test templates plus a body whose owner moves it.
PeerGroup::Setup HostileSetup(std::function<void(int, NetworkManager&)> more = {}) {
    return [more](int peer, NetworkManager& nm) {
        AddNetTestTemplates(nm);
        AddOwnedMoverTemplate(nm);
        if (more) more(peer, nm);
    };
}

// One server RPC on `body` as a client that skips its own checks would send it.
std::vector<uint8_t> RpcBytes(const NetTestPlayer& body, const std::string& name, const std::vector<uint8_t>& args = {}) {
    ByteWriter w;
    w.WriteU8(static_cast<uint8_t>(NetMessage::ServerRpc));
    w.WriteVarU64(body.NetworkObjectId());
    w.WriteVarU64(body.BehaviourIndex());
    w.WriteU16(NetworkBehaviour::RpcHash(name));
    std::vector<uint8_t> out = w.Data();
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

// Disconnects the peer if it is connected, then joins again; true once approved within the bound.
bool Rejoins(PeerGroup& g, int peer, double seconds = 5) {
    g.RunOn(peer, [&] { g.Manager(peer).Shutdown(); });
    g.StartClient(peer);
    return g.WaitUntil([&] { return g.Get(peer, [&] { return g.Manager(peer).IsConnectedClient(); }); }, seconds);
}

struct BadInput {
    const char* name;
    // The bytes of one message from the hostile client, made on its own thread.
    std::function<std::vector<uint8_t>()> message;
};

void PrintTo(const BadInput& b, std::ostream* os) { *os << b.name; }

class HostileInputTest : public ::testing::TestWithParam<BadInput> {};

// Each bad input counts against its sender: a flood of it ends that client's connection with a reason, the host
// and its other players carry on, and the sender can come back and join like anyone.
TEST_P(HostileInputTest, AFloodEndsTheSendersConnectionAndNobodyElses) {
    PeerGroup g(2, HostileSetup());
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.WaitUntil([](int) { return AllTestPlayersArrived(2); }));
    g.RunOn(kHostile, [&] {
        std::vector<uint8_t> m = GetParam().message();
        for (int i = 0; i < 10000; ++i) g.Manager(kHostile).SendRaw(0, m);
    });
    ASSERT_TRUE(g.WaitUntil([&] { return !g.Get(kHostile, [&] { return g.Manager(kHostile).IsListening(); }); }));
    g.RunOn(kHostile, [&] {
        const ConnectionEnd& end = g.Manager(kHostile).LastConnectionEnd();
        EXPECT_EQ(end.Reason, DisconnectReason::BadMessages) << end.Describe();
        EXPECT_TRUE(end.WasApproved);
    });
    g.RunOn(0, [&] {
        EXPECT_EQ(g.Manager(0).ConnectedClientsIds(), (std::vector<uint64_t>{0, kBystander}));
        EXPECT_TRUE(g.Log(0).Contains("sent too many bad messages and is disconnected", LogLevel::Warning));
    });
    // The bystander still talks to the host.
    g.RunOn(kBystander, [&] { FindTestPlayer(kBystander)->OnShoot_ServerRpc(); });
    EXPECT_TRUE(g.WaitUntil([&](int p) { return p != 0 || FindTestPlayer(kBystander)->shots == 1; }));
    EXPECT_TRUE(Rejoins(g, kHostile));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInputTest,
    ::testing::Values(
        BadInput{"not the owner", [] { return RpcBytes(*FindTestPlayer(0), "OnShoot_ServerRpc"); }},
        BadInput{"unknown call", [] { return RpcBytes(*FindTestPlayer(0), "NoSuch_ServerRpc"); }},
        BadInput{"arguments cut short", [] { return RpcBytes(*FindTestPlayer(0), "Hit_ServerRpc", {1, 2}); }},
        BadInput{"unknown object",
                 [] {
                     ByteWriter w;
                     w.WriteU8(static_cast<uint8_t>(NetMessage::ServerRpc));
                     w.WriteVarU64(999999);
                     w.WriteVarU64(0);
                     return w.Data();
                 }},
        BadInput{"a kind only the host sends", [] { return std::vector<uint8_t>{static_cast<uint8_t>(NetMessage::Spawn)}; }}),
    [](const ::testing::TestParamInfo<BadInput>& info) {
        std::string s = info.param.name;
        for (char& c : s)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return s;
    });

// Connections that connect and never ask to join, renewed as fast as the host drops them, from one address: a
// real player from another address still joins every time.
TEST(NetHostileClientTest, SilentConnectionsCannotKeepPlayersOut) {
    PeerGroup g(1, HostileSetup([](int, NetworkManager& nm) { nm.ApprovalTimeout = 1.0f; }));
    ASSERT_TRUE(g.StartHost());
    constexpr int kSilent = 16;
    std::vector<std::unique_ptr<EnetTransport>> silent(kSilent);
    TransportSettings s;
    s.Port = g.Port();
    s.ClientAddress = "127.0.0.2";
    s.ConnectData = NetworkManager::kProtocolVersion;
    auto renew = [&] {
        for (auto& t : silent) {
            TransportEvent ev;
            bool ended = !t;
            while (t && t->Poll(ev)) ended |= ev.type == TransportEvent::Type::Disconnected;
            if (!ended) continue;
            t = std::make_unique<EnetTransport>();
            if (!t->StartClient(s)) t.reset();
        }
    };
    int tries = 0, joined = 0;
    double worst = 0;
    for (double end = Seconds() + 3; Seconds() < end;) {
        renew();
        ++tries;
        double began = Seconds();
        bool ok = Rejoins(g, 1);
        renew();
        if (!ok) continue;
        ++joined;
        worst = std::max(worst, Seconds() - began);
    }
    std::printf("silent-connection attack: %d of %d joins succeeded, slowest %.3f s\n", joined, tries, worst);
    EXPECT_EQ(joined, tries);
    EXPECT_GT(tries, 1);
    g.RunOn(0, [&] {
        EXPECT_TRUE(g.Log(0).Contains("too many connections from its address", LogLevel::Warning));
        EXPECT_TRUE(g.Log(0).Contains("was not approved in time", LogLevel::Warning));
        EXPECT_FALSE(g.Log(0).Contains("client 0")) << "unapproved connections are named by connection and address";
    });
}

// A transport-level client of another protocol version is told why it is refused, and the host says it too.
TEST(NetHostileClientTest, AnotherProtocolVersionIsRefusedWithTheReasonOnBothSides) {
    PeerGroup g(0, HostileSetup());
    ASSERT_TRUE(g.StartHost());
    for (uint32_t version : {0u, NetworkManager::kProtocolVersion + 1}) {
        EnetTransport old;
        TransportSettings s;
        s.Port = g.Port();
        s.ConnectData = version;
        ASSERT_TRUE(old.StartClient(s));
        uint32_t code = 0;
        bool ended = false;
        ASSERT_TRUE(g.WaitUntil([&] {
            TransportEvent ev;
            while (old.Poll(ev))
                if (ev.type == TransportEvent::Type::Disconnected) {
                    ended = true;
                    code = ev.code;
                }
            return ended;
        }));
        EXPECT_EQ(static_cast<DisconnectReason>(code & 0xff), DisconnectReason::VersionMismatch) << version;
        EXPECT_EQ(code >> 8, NetworkManager::kProtocolVersion);
        g.RunOn(0, [&] {
            EXPECT_TRUE(g.Log(0).Contains("it speaks protocol version " + std::to_string(version), LogLevel::Warning));
        });
    }
    ConnectionEnd end;
    end.Reason = DisconnectReason::VersionMismatch;
    end.HostVersion = 9;
    EXPECT_EQ(end.Describe(), "Failed to connect: the host speaks protocol version 9, this game speaks " +
                                  std::to_string(NetworkManager::kProtocolVersion));
}

// Every way a client's game ends reaches it with its reason, and the client stops by itself.
TEST(NetHostileClientTest, AClientLearnsWhyItsConnectionEnded) {
    struct Case {
        const char* what;
        std::function<void(PeerGroup&)> act;  // after the host has started; the client has not
        DisconnectReason reason;
        bool wasApproved;
        const char* said;
    };
    const Case cases[] = {
        {"nobody listens",
         [](PeerGroup& g) {
             g.RunOn(1, [&] {
                 g.Manager(1).Transport.Port = static_cast<uint16_t>(g.Port() == 65535 ? 65534 : g.Port() + 1);
                 g.Manager(1).Transport.ConnectTimeoutMs = 500;
                 g.Manager(1).StartClient();
             });
         },
         DisconnectReason::None, false, "Failed to connect: the host did not answer"},
        {"refused",
         [](PeerGroup& g) {
             g.RunOn(0, [&] {
                 g.Manager(0).ConnectionApproval = true;
                 g.Manager(0).ConnectionApprovalCallback = [](const auto&, ConnectionApprovalResponse& r) { r.Approved = false; };
             });
             g.StartClient(1);
         },
         DisconnectReason::Refused, false, "Failed to connect: the host refused"},
        {"kicked",
         [](PeerGroup& g) {
             g.StartClient(1);
             g.WaitUntil([&] { return g.Get(1, [&] { return g.Manager(1).IsConnectedClient(); }); });
             g.RunOn(0, [&] { g.Manager(0).DisconnectClient(1); });
         },
         DisconnectReason::Kicked, true, "The connection to the host ended: kicked by the host"},
        {"host closed",
         [](PeerGroup& g) {
             g.StartClient(1);
             g.WaitUntil([&] { return g.Get(1, [&] { return g.Manager(1).IsConnectedClient(); }); });
             g.RunOn(0, [&] { g.Manager(0).Shutdown(); });
         },
         DisconnectReason::ServerClosed, true, "the server was closed"},
    };
    for (const Case& c : cases) {
        int ended = 0;  // outlives the peers, whose handler counts into it
        PeerGroup g(1, HostileSetup());
        ASSERT_TRUE(g.StartHost()) << c.what;
        g.RunOn(1, [&] { g.Manager(1).OnClientDisconnectCallback.Add([&](uint64_t) { ++ended; }); });
        c.act(g);
        ASSERT_TRUE(g.WaitUntil([&] { return g.Get(1, [&] { return ended; }) > 0; }, 15)) << c.what;
        g.RunOn(1, [&] {
            const ConnectionEnd& end = g.Manager(1).LastConnectionEnd();
            EXPECT_EQ(end.Reason, c.reason) << c.what << ": " << end.Describe();
            EXPECT_EQ(end.WasApproved, c.wasApproved) << c.what;
            EXPECT_NE(end.Describe().find(c.said), std::string::npos) << c.what << ": " << end.Describe();
            EXPECT_TRUE(g.Log(1).Contains(c.said)) << c.what << ": the client's log says it";
            EXPECT_FALSE(g.Manager(1).IsListening()) << c.what;
            EXPECT_EQ(ended, 1) << c.what;
        });
    }
}

// An owner that sends poses far faster than any send rate: the other players get no more than the highest rate.
TEST(NetHostileClientTest, PosesAreForwardedNoFasterThanTheyAreSent) {
    PeerGroup g(2, HostileSetup());
    ASSERT_TRUE(g.Start());
    uint64_t id = g.Get(0, [] {
        return NetworkManager::Singleton->SpawnFromTemplate("Test/OwnedMover", {}, Quaternion::identity, kHostile)
            ->NetworkObjectId();
    });
    auto mover = [&] {
        NetworkObject* o = NetworkManager::Singleton->FindSpawned(id);
        return o ? o->GetComponent<NetworkTransform>() : nullptr;
    };
    ASSERT_TRUE(g.WaitUntil([&](int) { return mover() != nullptr; }));
    double hostFrom = g.Get(0, [] { return Time::realtimeSinceStartupAsDouble; });
    uint64_t takenBefore = g.Get(kBystander, [&] { return mover()->PosesTaken(); });
    constexpr int kFlood = 20000;
    g.RunOn(kHostile, [&] {
        NetworkTransform* t = mover();
        for (uint32_t i = 1; i <= kFlood; ++i) {
            ByteWriter w;
            w.WriteU8(static_cast<uint8_t>(NetMessage::TransformState));
            PoseWire::Write(w, {id, t->BehaviourIndex(), static_cast<uint16_t>(1000 + i), {float(i % 1000), 0, 0},
                                Quaternion::identity});
            g.Manager(kHostile).SendRaw(0, w.Data(), false);
            if (i % 500 == 0) g.Manager(kHostile).FlushMessages();
        }
    });
    g.Frames(30);
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != kBystander || mover()->PosesTaken() > takenBefore; }));
    g.Frames(10);
    double hostSeconds = g.Get(0, [] { return Time::realtimeSinceStartupAsDouble; }) - hostFrom;
    uint64_t taken = g.Get(kBystander, [&] { return mover()->PosesTaken(); }) - takenBefore;
    std::printf("pose flood: %d sent, %llu reached a listener in %.2f s of host time\n", kFlood,
                static_cast<unsigned long long>(taken), hostSeconds);
    EXPECT_LE(static_cast<double>(taken), 3 + 30 * hostSeconds + 1);
}

}  // namespace
