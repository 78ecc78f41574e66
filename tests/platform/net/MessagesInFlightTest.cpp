// Messages an honest peer sent before it heard of a change (a car it no longer drives, an object the host just
// removed) arrive after the change: they are dropped without a warning or a strike, while the same message from a
// peer that never had the right still counts against it.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "NetTestPlayer.h"
#include "platform/net/NetMessage.h"
#include "platform/net/Transport.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkTransform.h"
#include "platform/net/PoseWire.h"
#include "platform/scene/SceneObject.h"
#include "support/EngineFixture.h"
#include "support/PeerGroup.h"

namespace {

constexpr int kDriver = 1, kBystander = 2;
const Vector3 kFarAway{50, 0, 0};

PeerGroup::Setup MoverSetup() {
    return [](int, NetworkManager& nm) {
        AddNetTestTemplates(nm);
        AddOwnedMoverTemplate(nm);
    };
}

// A pose packet as NetworkTransform sends it, with a sequence newer than any sent so far.
std::vector<uint8_t> PoseBytes(uint64_t id, uint32_t sequence) {
    ByteWriter w;
    w.WriteU8(static_cast<uint8_t>(NetMessage::TransformState));
    PoseWire::Write(w, {id, 0, static_cast<uint16_t>(1000 + sequence), kFarAway, Quaternion::identity});
    return w.Data();
}

class MessagesInFlightTest : public ::testing::Test {
protected:
    PeerGroup g{2, MoverSetup()};
    uint64_t id = 0;

    // A mover driven by client 1, present on every peer.
    void SetUp() override {
        ASSERT_TRUE(g.Start());
        id = g.Get(0, [] {
            return NetworkManager::Singleton->SpawnFromTemplate("Test/OwnedMover", {}, Quaternion::identity, kDriver)
                ->NetworkObjectId();
        });
        ASSERT_TRUE(g.WaitUntil([&](int) {
            NetworkObject* o = NetworkManager::Singleton->FindSpawned(id);
            return o && o->OwnerClientId() == static_cast<uint64_t>(kDriver);
        }));
    }
    void SendPoses(int peer, int count) {
        g.RunOn(peer, [&] {
            for (int i = 0; i < count; ++i) g.Manager(peer).SendRaw(0, PoseBytes(id, static_cast<uint32_t>(i)), false);
        });
    }
    size_t Dropped(int peer) {
        return g.Get(peer, [&] { return g.Log(peer).Count("Dropped a message"); });
    }
};

TEST_F(MessagesInFlightTest, TheLastPosesOfALeavingDriverAreDroppedWithoutAStrike) {
    g.RunOn(0, [&] { g.Manager(0).FindSpawned(id)->ChangeOwnership(NetworkManager::ServerClientId); });
    SendPoses(kDriver, 3);  // still on their way when the host gave the car back to itself
    g.Frames(20);
    g.RunOn(0, [&] {
        EXPECT_EQ(g.Log(0).Count("Dropped a message"), 0u) << "an honest driver earned a strike";
        EXPECT_NE(g.Manager(0).FindSpawned(id)->transform()->position(), kFarAway) << "a pose without authority moved it";
    });

    SendPoses(kBystander, 1);
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || g.Log(0).Count("bad pose") > 0; }))
        << "a pose from a client that never drove the car was taken";
    g.RunOn(0, [&] {
        EXPECT_EQ(g.Log(0).Count("Dropped a message from client " + std::to_string(kBystander) + ": bad pose"), 1u);
    });
}

TEST_F(MessagesInFlightTest, PosesForAnObjectTheHostJustRemovedAreDroppedQuietlyOnEveryPeer) {
    g.RunOn(0, [&] {
        g.Manager(0).FindSpawned(id)->Despawn();
        // A pose the host sent a moment before, overtaken by the despawn on the reliable channel.
        for (int peer : {kDriver, kBystander}) g.Manager(0).SendRaw(peer, PoseBytes(id, 1), false);
    });
    SendPoses(kDriver, 3);  // the driver's, sent before it heard
    ASSERT_TRUE(g.WaitUntil([&](int) { return NetworkManager::Singleton->FindSpawned(id) == nullptr; }));
    g.Frames(20);
    for (int p = 0; p <= 2; ++p) EXPECT_EQ(Dropped(p), 0u) << "peer " << p;

    // An object that never existed is still reported.
    g.RunOn(kBystander, [&] { g.Manager(kBystander).SendRaw(0, PoseBytes(id + 1000, 1), false); });
    EXPECT_TRUE(g.WaitUntil([&](int p) { return p != 0 || g.Log(0).Count("unknown object") > 0; }));
}

TEST_F(MessagesInFlightTest, APoseThatOvertakesItsObjectsSpawnIsDroppedQuietly) {
    const uint64_t later = id + 50;  // an object the host is about to spawn
    g.RunOn(0, [&] { g.Manager(0).SendRaw(kDriver, PoseBytes(later, 1), false); });
    g.Frames(20);
    EXPECT_EQ(Dropped(kDriver), 0u);
    // What travels reliably cannot overtake a spawn: a call for an object never spawned is still reported.
    g.RunOn(0, [&] {
        ByteWriter w;
        w.WriteU8(static_cast<uint8_t>(NetMessage::ClientRpc));
        w.WriteVarU64(later);
        w.WriteVarU64(0);
        w.WriteU32(NetworkBehaviour::RpcHash("Ping_ClientRpc"));
        g.Manager(0).SendRaw(kDriver, w.Data());
    });
    EXPECT_TRUE(g.WaitUntil([&](int p) { return p != kDriver || g.Log(p).Count("unknown object") > 0; }));
}

// Hands queued events to a joining client's manager as if they had arrived; sends go nowhere.
class ScriptedTransport final : public Transport {
public:
    std::deque<TransportEvent> incoming;
    bool StartServer(const TransportSettings&) override { return false; }
    bool StartClient(const TransportSettings&) override { return true; }
    bool Send(uint32_t, TransportChannel, const uint8_t*, size_t) override { return true; }
    bool Poll(TransportEvent& out) override {
        if (incoming.empty()) return false;
        out = std::move(incoming.front());
        incoming.pop_front();
        return true;
    }
    void Flush() override {}
    void Disconnect(uint32_t, uint32_t) override {}
    void Drop(uint32_t, uint32_t) override {}
    void Shutdown(uint32_t) override {}
    uint16_t LocalPort() const override { return 1; }
    TransportStats Stats() const override { return {}; }
};

class JoiningClientTest : public EngineTest {};

// The host's first poses to a new player go unreliable and may arrive before its approval.
TEST_F(JoiningClientTest, APoseBeforeTheApprovalIsDroppedQuietlyAndAnythingElseIsReported) {
    engine().Scenes().CreateEmptyScene("Joining");
    auto* nm = CreateObject("NetworkManager")->AddComponent<NetworkManager>();
    auto transport = std::make_unique<ScriptedTransport>();
    ScriptedTransport* t = transport.get();
    nm->SetTransport(std::move(transport));
    ASSERT_TRUE(nm->StartClient());
    TransportEvent connected;
    connected.type = TransportEvent::Type::Connected;
    connected.connection = 7;
    connected.code = NetworkManager::kProtocolVersion;
    t->incoming.push_back(connected);
    env.Frame();
    TransportEvent pose;
    pose.connection = 7;
    pose.data = PoseBytes(3, 1);
    pose.channel = TransportChannel::UnreliableSequenced;
    t->incoming.push_back(pose);
    env.Frame();
    EXPECT_EQ(log().Count("Dropped a message"), 0u);

    ByteWriter spawn;  // reliable, and only after the approval
    spawn.WriteU8(static_cast<uint8_t>(NetMessage::Despawn));
    spawn.WriteVarU64(3);
    spawn.WriteBool(true);
    ByteWriter batch;
    batch.WriteBlob(spawn.Data());
    TransportEvent despawn;
    despawn.connection = 7;
    despawn.data = batch.Data();
    t->incoming.push_back(despawn);
    env.Frame();
    EXPECT_EQ(log().Count("Dropped a message from the server: message before approval"), 1u);
    nm->Shutdown();
}

}  // namespace
