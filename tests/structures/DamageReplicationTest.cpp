#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/Networking.h"
#include "platform/scene/Engine.h"
#include "structures/DestructionManager.h"
#include "structures/PlateSignature.h"
#include "support/PeerGroup.h"

namespace {

// A map with the networked manager and one 4 x 4 m wall of 1 m plates in the x-y plane, loaded on every peer.
nlohmann::json WallScene() {
    nlohmann::json plates = MetrePlates(4, 4);
    return {{"objects",
             {{{"name", "DestructionManager"},
               {"components", {{{"type", "NetworkObject"}}, {{"type", "DestructionManager"}}}}},
              {{"name", "Wall"}, {"tag", "QuadTreeParent"}, {"components", {{{"type", "MeshRenderer"}}}},
               {"children", plates}}}}};
}

PeerGroup::Setup WallSetup() {
    return [](int, NetworkManager&) {
        Networking::RunningSingleplayer = false;
        Engine::current()->Scenes().LoadSceneFromJson(WallScene(), "ReplicationWall");
    };
}

SceneObject* Wall() { return Engine::current()->Find("Wall"); }

std::vector<std::string> Signature() { return PlateSignature(Wall()); }

// True while the authored plate over `p` has not been split.
bool Whole(const Vector3& p) {
    for (Transform* t : Wall()->transform()->Children()) {
        Vector3 c = t->position();
        if (t->lossyScale().y > 0.99f && std::fabs(c.x - p.x) < 0.5f && std::fabs(c.y - p.y) < 0.5f) return true;
    }
    return false;
}

RaycastHit At(const Vector3& p) {
    RaycastHit h;
    h.point = p;
    return h;
}

void Shoot(const Vector3& p, bool NetHit = false) {
    DestructionManager::instance->DoDamage(At(p), 0.25f, 0.3f, nullptr, false, NetHit);
}

bool Idle(const std::vector<std::string>& initial) {
    return !DestructionManager::DestructionThreadBusy && Signature() != initial;
}

class DamageReplicationTest : public ::testing::Test {
protected:
    PeerGroup g{2, WallSetup()};
    std::vector<std::string> initial;

    void SetUp() override {
        ASSERT_TRUE(g.Start());
        ASSERT_TRUE(g.WaitUntil([](int) { return DestructionManager::instance && DestructionManager::instance->IsSpawned(); }));
        initial = g.Get(0, [] { return Signature(); });
        ASSERT_EQ(initial.size(), 16u);
    }

    long long Received(int peer) { return g.Get(peer, [] { return DestructionManager::netHitsReceived; }); }

    void ExpectSameWallEverywhere() {
        std::vector<std::string> host = g.Get(0, [] { return Signature(); });
        EXPECT_NE(host, initial);
        for (int p = 1; p < g.Count(); ++p) EXPECT_EQ(g.Get(p, [] { return Signature(); }), host) << "peer " << p;
    }
};

TEST_F(DamageReplicationTest, AClientsHitMakesTheSameHoleOnAllThreePeers) {
    g.RunOn(1, [] { Shoot({0.25f, 1.5f, 0}); });
    // The host relays it to both clients, the shooter included, who applies it a second time to no effect.
    ASSERT_TRUE(g.WaitUntil([&](int) { return Idle(initial) && DestructionManager::netHitsReceived == 1; }));
    g.Frames(3);
    ExpectSameWallEverywhere();
    EXPECT_EQ(g.Get(1, [] { return DestructionManager::netHitsSent; }), 1);
    EXPECT_EQ(g.Get(2, [] { return DestructionManager::netHitsSent; }), 0) << "a relayed hit is not sent back";
}

TEST_F(DamageReplicationTest, TheHostsMultiPointHitReachesBothClientsAsOneRequest) {
    // Three points on three different plates: applied one at a time, the busy flag would turn away all but one.
    const std::vector<Vector3> points{{-1.5f, 0.5f, 0}, {0.5f, 2.5f, 0}, {1.5f, 3.5f, 0}};
    for (int p = 1; p <= 2; ++p) g.RunOn(p, [] { DestructionManager::instance->DeepDebug = true; });
    g.RunOn(0, [&] {
        std::vector<RaycastHit> hits;
        for (const Vector3& p : points) hits.push_back(At(p));
        DestructionManager::instance->DoDamage(hits[0], 0.25f, 0.3f, &hits, false, false);
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return Idle(initial) && (p == 0 || DestructionManager::netHitsReceived == 3); }));
    ExpectSameWallEverywhere();
    for (int p = 1; p <= 2; ++p)
        g.RunOn(p, [&] {
            for (const Vector3& pt : points) EXPECT_FALSE(Whole(pt)) << "peer " << p;
            EXPECT_EQ(g.Log(p).Count("StartingPlatIteration"), 1u) << "peer " << p;
        });
    EXPECT_EQ(Received(0), 0) << "the host ignores its own broadcast";
}

TEST_F(DamageReplicationTest, AClientsMultiPointRequestIsOneRequestOnTheHost) {
    const std::vector<Vector3> points{{-0.5f, 0.5f, 0}, {1.5f, 1.5f, 0}, {-1.5f, 3.5f, 0}, {0.5f, 3.5f, 0}};
    g.RunOn(0, [] { DestructionManager::instance->DeepDebug = true; });
    g.RunOn(2, [&] {
        std::vector<RaycastHit> hits;
        for (const Vector3& p : points) hits.push_back(At(p));
        DestructionManager::instance->DoDamage(hits[0], 0.25f, 0.3f, &hits, false, false);
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return Idle(initial) && (p == 2 || DestructionManager::netHitsReceived == 4); }));
    g.Frames(3);
    ExpectSameWallEverywhere();
    g.RunOn(0, [&] {
        for (const Vector3& pt : points) EXPECT_FALSE(Whole(pt));
        EXPECT_EQ(g.Log(0).Count("StartingPlatIteration"), 1u);
    });
}

TEST_F(DamageReplicationTest, AHitArrivingWhileAPeerIsBusyIsLostThereAndLaterHitsStillApply) {
    const Vector3 first{-0.5f, 1.5f, 0}, second{1.5f, 2.5f, 0};
    g.RunOn(2, [] { DestructionManager::DestructionThreadBusy = true; });  // as if its own iteration were running
    g.RunOn(0, [&] { Shoot(first); });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 0 || DestructionManager::netHitsReceived == 1; }));
    g.Frames(3);  // client 2 has emptied its queue into a dropped request
    g.RunOn(2, [&] {
        DestructionManager::DestructionThreadBusy = false;
        EXPECT_EQ(Signature(), initial);
    });
    g.Frames(3);
    g.RunOn(2, [&] { EXPECT_EQ(Signature(), initial) << "a lost hit is not replayed later"; });

    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 2 || Idle(initial); }));
    g.RunOn(0, [&] { Shoot(second); });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 0 || DestructionManager::netHitsReceived == 2; }));
    ASSERT_TRUE(g.WaitUntil([&](int) { return !DestructionManager::DestructionThreadBusy; }));
    g.Frames(3);
    // The busy peer's missing hole is repaired later from the host's digests (see StructureSyncTest), so only the
    // peers that applied the first hit are asked for it here.
    for (int p = 0; p <= 2; ++p)
        g.RunOn(p, [&] {
            EXPECT_FALSE(Whole(second)) << "peer " << p;
            if (p != 2) {
                EXPECT_FALSE(Whole(first)) << "peer " << p;
            }
        });
}

TEST_F(DamageReplicationTest, ImplausibleHitsFromAClientAreDroppedByTheHostAndNotRelayed) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        NetRayHit hit;
        const char* reason;
    };
    const Case cases[] = {
        {{{kNaN, 1.5f, 0}, 0.25f, 0.3f, false}, "its point is not finite"},
        {{{0.5f, kInf, 0}, 0.25f, 0.3f, false}, "its point is not finite"},
        {{{0.5f, 1.5f, 0}, kNaN, 0.3f, false}, "its voxel size is not finite"},
        {{{0.5f, 1.5f, 0}, 0.25f, kInf, false}, "its radius is not finite"},
        {{{0.5f, 1.5f, 0}, 0.0f, 0.3f, false}, "its voxel size is below the finest"},
        {{{0.5f, 1.5f, 0}, 0.001f, 0.3f, false}, "its voxel size is below the finest"},
        {{{0.5f, 1.5f, 0}, 0.25f, -1.0f, false}, "its radius is negative"},
        {{{0.5f, 1.5f, 0}, 0.25f, 50.0f, false}, "its radius is above the widest"},
        {{{0.5f, 1.5f, 1e7f}, 0.25f, 0.3f, false}, "its point is too far"},
    };
    g.RunOn(1, [&] {
        for (const Case& c : cases) DestructionManager::instance->SendDamageToServer_ServerRpc(c.hit);
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || g.Log(0).Count("refused") >= std::size(cases); }));
    g.RunOn(0, [&] {
        for (const Case& c : cases) EXPECT_TRUE(g.Log(0).Contains(c.reason, LogLevel::Warning)) << c.reason;
    });

    // More points in one frame than any weapon sends: refused whole, and a flood takes no room from other players.
    const Vector3 flood{-1.5f, 0.5f, 0};
    g.RunOn(1, [&] {
        for (size_t k = 0; k < DestructionManager::kMaxQueuedHits + 50; ++k)
            DestructionManager::instance->SendDamageToServer_ServerRpc(NetRayHit(flood, 0.25f, 0.3f, false));
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || g.Log(0).Contains("points in one frame", LogLevel::Warning); }));
    g.Frames(3);
    g.RunOn(0, [&] { EXPECT_FALSE(g.Log(0).Contains("Too many damage points")); });

    // A plausible hit afterwards is the only one that reaches the other client.
    const Vector3 marker{1.5f, 2.5f, 0};
    g.RunOn(1, [&] { DestructionManager::instance->SendDamageToServer_ServerRpc(NetRayHit(marker, 0.25f, 0.3f, false)); });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 2 || (DestructionManager::netHitsReceived >= 1 && Idle(initial)); }));
    g.Frames(3);
    EXPECT_EQ(Received(2), 1);
    for (int p = 0; p <= 2; p += 2)
        g.RunOn(p, [&] {
            EXPECT_FALSE(Whole(marker)) << "peer " << p;
            EXPECT_TRUE(Whole(flood)) << "peer " << p;
        });
    EXPECT_EQ(g.Get(2, [] { return Signature(); }), g.Get(0, [] { return Signature(); }));
}

// One damage request as a weapon makes it.
struct Request {
    std::vector<Vector3> points;
    float voxelSize;
    float damageRadius;

    void Apply() const {
        std::vector<RaycastHit> hits;
        for (const Vector3& p : points) hits.push_back(At(p));
        DestructionManager::instance->DoDamage(hits[0], voxelSize, damageRadius, hits.size() > 1 ? &hits : nullptr,
                                               false, false);
    }
    void SendToHost() const {
        for (const Vector3& p : points)
            DestructionManager::instance->SendDamageToServer_ServerRpc(NetRayHit(p, voxelSize, damageRadius, false));
    }
};

// Keeps a peer between two of its frames until released, so what reaches it meanwhile arrives in one frame.
class Hold {
public:
    Hold(PeerGroup& g, int peer) : released(release.get_future().share()) {
        thread = std::thread([&g, peer, this] {
            g.RunOn(peer, [this] {
                holding = true;
                released.wait();
            });
        });
        while (!holding) std::this_thread::yield();
    }
    ~Hold() { Release(); }
    void Release() {
        if (!thread.joinable()) return;
        release.set_value();
        thread.join();
    }

private:
    std::promise<void> release;
    std::shared_future<void> released;
    std::atomic<bool> holding{false};
    std::thread thread;
};

TEST_F(DamageReplicationTest, HitsOfDifferentWeaponsInOneFrameMakeTheHolesTheyMakeApartOnEveryPeer) {
    // Whole 1 m plates gone around three points, and a fine rifle hole far from them: cut with the first one's
    // voxel and radius, the rifle's hole would take whole plates too.
    const Request rocket{{{-1.5f, 0.5f, 0}, {-1.5f, 1.5f, 0}, {-1.5f, 2.5f, 0}}, 1.0f, 0.6f};
    const Request rifle{{{1.5f, 3.5f, 0}}, 0.25f, 0.3f};

    std::vector<std::string> apart;
    {
        PeerGroup alone{0, WallSetup()};
        ASSERT_TRUE(alone.Start());
        ASSERT_TRUE(alone.WaitUntil([](int) { return DestructionManager::instance && DestructionManager::instance->IsSpawned(); }));
        for (const Request* r : {&rocket, &rifle}) {
            alone.RunOn(0, [&] { r->Apply(); });
            ASSERT_TRUE(alone.WaitUntil([](int) { return !DestructionManager::DestructionThreadBusy; }));
        }
        apart = alone.Get(0, [] { return Signature(); });
        ASSERT_NE(apart, initial);
    }

    {
        Hold host(g, 0);
        g.RunOn(1, [&] { rocket.SendToHost(); });
        g.RunOn(2, [&] { rifle.SendToHost(); });
        // Sent now, not at the clients' next network tick, which would come only after they are held below.
        for (int p = 1; p <= 2; ++p) g.RunOn(p, [] { NetworkManager::Singleton->FlushMessages(); });
        // The clients are held too, so the host's relays of both requests reach them in one frame as well.
        Hold client1(g, 1), client2(g, 2);
        host.Release();
        ASSERT_TRUE(g.WaitUntil([&] {
            return g.Get(0, [] { return DestructionManager::netHitsSent == 4 && !DestructionManager::DestructionThreadBusy; });
        }));
        EXPECT_EQ(g.Get(0, [] { return Signature(); }), apart) << "on the host";
    }
    ASSERT_TRUE(g.WaitUntil([&](int) { return !DestructionManager::DestructionThreadBusy && Signature() == apart; }))
        << "a client's wall differs from the holes made apart";
    g.Frames(3);
    for (int p = 0; p <= 2; ++p) {
        EXPECT_EQ(g.Get(p, [] { return Signature(); }), apart) << "peer " << p;
        if (p > 0) {
            EXPECT_EQ(Received(p), 4) << "peer " << p;
        }
    }
}

}  // namespace
