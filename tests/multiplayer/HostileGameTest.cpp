// A hostile client in a real network game (approval, bodies, a destructible wall) on loopback: its damage, shots
// and spawn requests cost the host and the other players no more than the bounds allow.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "NetGameContent.h"
#include "multiplayer/Networking.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "structures/DestructionManager.h"
#include "support/PeerGroup.h"

namespace {

constexpr int kBystander = 1, kHostile = 2;
constexpr float kPlatesPerSecond = 300, kPlateBurst = 400;  // small, so that a short flood goes past them

// The networked manager and a 4 x 4 m wall of 1 m plates, with a small damage allowance per client.
nlohmann::json WallScene() {
    nlohmann::json plates = nlohmann::json::array();
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            plates.push_back({{"name", "plate"}, {"tag", "QuadTreePlate"}, {"position", {x - 1.5, y + 0.5, 0.0}},
                              {"rotation", {0, 90, 0}}, {"scale", {0.2, 1, 1}}});
    return {{"objects",
             {{{"name", "DestructionManager"},
               {"components",
                {{{"type", "NetworkObject"}},
                 {{"type", "DestructionManager"}, {"ClientPlatesPerSecond", kPlatesPerSecond}, {"ClientPlateBurst", kPlateBurst}}}}},
              {{"name", "Wall"}, {"tag", "QuadTreeParent"}, {"components", {{{"type", "MeshRenderer"}}}},
               {"children", plates}}}}};
}

class HostileGameTest : public ::testing::Test {
protected:
    PeerGroup g{2, [](int peer, NetworkManager& nm) {
                    MultiplayerSetup()(peer, nm);
                    Engine::current()->Scenes().LoadSceneFromJson(WallScene(), "HostileWall");
                }};
    void SetUp() override {
        ASSERT_TRUE(g.StartHost());
        g.RunOn(0, [] { SpawnNetworkGame(); });
        for (int p = 1; p <= 2; ++p) {
            g.StartClient(p);
            ASSERT_TRUE(g.WaitUntil([&] { return g.Get(p, [&] { return g.Manager(p).IsConnectedClient(); }); }));
        }
        ASSERT_TRUE(g.WaitUntil([](int) { return FindBody(0) && FindBody(kBystander) && FindBody(kHostile); }));
    }
    bool HostileDisconnected() {
        return g.WaitUntil([&] { return !g.Get(kHostile, [&] { return g.Manager(kHostile).IsListening(); }); });
    }
    double HostTime() { return g.Get(0, [] { return Time::realtimeSinceStartupAsDouble; }); }
};

// Hits that no weapon makes are refused and counted against the sender until it is disconnected; no peer's wall
// changes and the other player stays.
TEST_F(HostileGameTest, DamageNoWeaponMakesEndsTheSendersConnection) {
    const NetRayHit hits[] = {
        {{0.5f, 1.5f, 0}, 0.01f, 8.0f, false},    // the pair that filled memory
        {{0.5f, 1.5f, 0}, 1e30f, 0.3f, false},
        {{0.5f, 1.5f, 0}, 5000.0f, 0.3f, false},
        {{0.5f, 1.5f, 0}, 0.1f, 5.0f, false},     // a rocket's radius with a gun's voxel
    };
    g.RunOn(kHostile, [&] {
        for (int i = 0; i < 50; ++i)
            for (const NetRayHit& h : hits) DestructionManager::instance->SendDamageToServer_ServerRpc(h);
    });
    ASSERT_TRUE(HostileDisconnected());
    EXPECT_EQ(g.Get(kHostile, [&] { return g.Manager(kHostile).LastConnectionEnd().Reason; }), DisconnectReason::BadMessages);
    g.Frames(5);
    for (int p = 0; p <= kBystander; ++p)
        EXPECT_EQ(g.Get(p, [] { return DestructionManager::ExtraPlates(); }), 0) << "peer " << p;
    EXPECT_EQ(g.Get(0, [&] { return g.Manager(0).ConnectedClientsIds(); }), (std::vector<uint64_t>{0, kBystander}));
}

// Hits any weapon could make, sent every frame without end: the host applies (and relays) no more plates of that
// client than its allowance, while another player's hit still goes through.
TEST_F(HostileGameTest, PlausibleDamageAtAnyRateIsHeldToTheAllowance) {
    const long long hostBefore = g.Get(0, [] { return DestructionManager::platesCreated; });
    const double from = HostTime();
    for (int frame = 0; frame < 60; ++frame) {
        g.RunOn(kHostile, [&] {
            float x = -1.8f + 0.06f * static_cast<float>(frame);
            DestructionManager::instance->SendDamageToServer_ServerRpc(NetRayHit({x, 1.0f + 0.03f * frame, 0}, 0.05f, 0.3f, false));
        });
        g.Frames(1);
    }
    ASSERT_TRUE(g.WaitUntil([&](int) { return !DestructionManager::DestructionThreadBusy; }));
    const double seconds = HostTime() - from;
    const long long made = g.Get(0, [] { return DestructionManager::platesCreated; }) - hostBefore;
    std::printf("damage flood: %lld plates made on the host in %.2f s of host time (allowance %.0f + %.0f a second)\n",
                made, seconds, kPlateBurst, kPlatesPerSecond);
    // One request may overdraw the allowance: it is charged when it has run.
    const double oneRequest = 1000;
    EXPECT_LE(static_cast<double>(made), kPlateBurst + kPlatesPerSecond * seconds + oneRequest);
    g.RunOn(0, [&] { EXPECT_TRUE(g.Log(0).Contains("dropped: its hits made more than", LogLevel::Warning)); });
    EXPECT_LE(g.Get(kBystander, [] { return DestructionManager::ExtraPlates(); }),
              g.Get(0, [] { return DestructionManager::ExtraPlates(); }) + oneRequest)
        << "the bystander holds what the host relayed, no more";
    EXPECT_TRUE(g.Get(kHostile, [&] { return g.Manager(kHostile).IsConnectedClient(); })) << "no strike for it";

    const long long bystanderBefore = g.Get(kBystander, [] { return DestructionManager::netHitsReceived; });
    g.RunOn(kBystander, [] {
        DestructionManager::instance->SendDamageToServer_ServerRpc(NetRayHit({1.5f, 3.5f, 0}, 0.25f, 0.3f, false));
    });
    EXPECT_TRUE(g.WaitUntil([&](int p) { return p != kBystander || DestructionManager::netHitsReceived > bystanderBefore; }))
        << "another player's hit is applied and relayed back";
}

// A client that fires as fast as the network carries: the others see no more shots than the fastest gun fires.
TEST_F(HostileGameTest, ShotsReachTheOthersAtMostAtTheFastestFireRate) {
    const double from = HostTime();
    const int before = g.Get(kBystander, [] { return FindBody(kHostile)->ShotsShown(); });
    g.RunOn(kHostile, [] {
        for (int i = 0; i < 5000; ++i) FindBody(kHostile)->OnShoot_ServerRpc();
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != kBystander || FindBody(kHostile)->ShotsShown() > before; }));
    g.Frames(20);
    const double seconds = HostTime() - from;
    const int shown = g.Get(kBystander, [] { return FindBody(kHostile)->ShotsShown(); }) - before;
    std::printf("shot flood: 5000 sent, %d shown to a listener in %.2f s of host time\n", shown, seconds);
    EXPECT_LE(shown, NetworkPlayer::kShotRelayBurst + NetworkPlayer::kShotRelayRate * seconds + 1);
    g.RunOn(0, [&] { EXPECT_TRUE(g.Log(0).Contains("faster than any weapon fires", LogLevel::Warning)); });
}

// Spawn requests the host must refuse count against the sender like any bad input.
TEST_F(HostileGameTest, RefusedSpawnRequestsEndTheSendersConnection) {
    g.RunOn(kHostile, [] {
        for (int i = 0; i < 100; ++i) Networking::instance->SpawnClientItem_ServerRpc(Vector3{0, 1, 0}, 100000 + i);
    });
    ASSERT_TRUE(HostileDisconnected());
    EXPECT_EQ(g.Get(kHostile, [&] { return g.Manager(kHostile).LastConnectionEnd().Reason; }), DisconnectReason::BadMessages);
    EXPECT_TRUE(g.Get(kBystander, [&] { return g.Manager(kBystander).IsConnectedClient(); }));
}

}  // namespace
