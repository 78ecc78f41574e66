#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "multiplayer/Networking.h"
#include "platform/scene/Engine.h"
#include "structures/DestructionManager.h"
#include "support/PeerGroup.h"

namespace {

// A map with the networked manager and one 4 x 4 m wall of 1 m plates in the x-y plane, loaded on every peer.
nlohmann::json WallScene() {
    nlohmann::json plates = nlohmann::json::array();
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            plates.push_back({{"name", "plate"}, {"tag", "QuadTreePlate"}, {"position", {x - 1.5, y + 0.5, 0.0}},
                              {"rotation", {0, 90, 0}}, {"scale", {0.2, 1, 1}}});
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

// The plates of the wall as text, sorted: equal on two peers exactly when their walls have the same holes.
std::vector<std::string> Signature() {
    std::vector<std::string> out;
    SceneObject* wall = Wall();
    if (!wall) return out;
    for (Transform* t : wall->transform()->Children()) {
        if (!t->gameObject()->CompareTag("QuadTreePlate")) continue;
        Vector3 p = t->position();
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f %.4f", p.x, p.y, p.z, t->lossyScale().y);
        out.push_back(buf);
    }
    std::sort(out.begin(), out.end());
    return out;
}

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
            if (p != 2) EXPECT_FALSE(Whole(first)) << "peer " << p;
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

}  // namespace
