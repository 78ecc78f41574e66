/*
 * Checks networked objects first on a host without clients, then across several peers. The fixture
 * starts an offline host for each test and hands over its manager and the host's own player, so
 * calls, variables, spawning and shutdown can be checked in one process without a port. The
 * transform tests build a PeerGroup instead, where every peer has its own manager and its own copy
 * of each object. There the spawn id links the copies, and changes need frames to travel before
 * they are checked.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "NetTestPlayer.h"
#include "platform/content/ContentPaths.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkTransform.h"
#include "support/EngineFixture.h"
#include "support/PeerGroup.h"

namespace {

// A host with nobody connected, as in single player: everything is delivered locally.
class NetHostOnlyTest : public EngineTest {
protected:
    void SetUp() override {
        manager = CreateObject("NetworkManager")->AddComponent<NetworkManager>();
        // Must be set before StartHost(), which would otherwise open a port.
        manager->Transport.Offline = true;
        AddNetTestTemplates(*manager);
        ASSERT_TRUE(manager->StartHost());
        // The host is client 0 and gets a player of its own on starting.
        body = FindTestPlayer(0);
        ASSERT_NE(body, nullptr);
    }
    NetworkManager* manager = nullptr;
    NetTestPlayer* body = nullptr;
};

TEST_F(NetHostOnlyTest, RpcsVariablesAndListsWorkLocally) {
    body->OnShoot_ServerRpc();
    body->Hit_ServerRpc(2, {});
    body->Ping_ClientRpc(5);
    body->Ping_ClientRpc(6, ClientRpcParams{std::vector<uint64_t>{1}});  // not connected: nobody
    body->Health.SetValue(1);
    body->Weapon.SetValue("Axe");  // the host owns its own body
    body->Items.Add(4);
    // Results are read only after a full frame, so the checks hold whether a call is delivered at
    // once or during the frame.
    env.Frame();
    EXPECT_EQ(body->shots, 1);
    // The pair is sender and argument: the host's call arrives as coming from client 0.
    EXPECT_EQ(body->hits, (std::vector<std::pair<uint64_t, int>>{{0, 2}}));
    EXPECT_EQ(body->pings, std::vector<int>{5});
    // One change from the starting value 100 to 1 gives a single old and new pair.
    EXPECT_EQ(body->healthChanges, (std::vector<std::pair<int, int>>{{100, 1}}));
    EXPECT_EQ(body->weaponChanges, std::vector<std::string>{"Axe"});
    ASSERT_EQ(body->itemEvents.size(), 1u);
    EXPECT_EQ(manager->ConnectedClientsIds(), std::vector<uint64_t>{0});
    EXPECT_EQ(manager->ListeningPort(), 0) << "offline: no port opened";
}

TEST_F(NetHostOnlyTest, DestroyingASpawnedObjectDespawnsItAndShutdownDestroysTheRest) {
    NetworkObject* a = manager->SpawnFromTemplate("Test/Player", {}, Quaternion::identity);
    NetworkObject* b = manager->SpawnFromTemplate("Test/Player", {}, Quaternion::identity);
    ASSERT_TRUE(a && b);
    uint64_t id = a->NetworkObjectId();
    Destroy(a->gameObject());
    EXPECT_EQ(manager->FindSpawned(id), nullptr) << "gone at once";
    EXPECT_EQ(manager->SpawnedObjects().count(id), 0u) << "not kept as a dead entry that a late joiner could be sent";
    // Shutdown destroys the object behind b, so the raw pointer must not be used afterwards. The
    // Ref can still be tested and turns false once the object is gone.
    Ref<NetworkObject> keep = b;
    manager->Shutdown();
    env.Frame();
    EXPECT_FALSE(keep);
    EXPECT_FALSE(manager->IsListening());
    // Calls after shutdown are refused with a warning rather than crashing.
    NetworkObject* orphan = Instantiate(*manager->FindTemplate("Test/Player"))->GetComponent<NetworkObject>();
    // The instance has a template, so the stopped network is the only reason left for refusing it.
    orphan->Spawn();
    EXPECT_FALSE(orphan->IsSpawned());
    orphan->GetComponent<NetTestPlayer>()->OnShoot_ServerRpc();
    EXPECT_TRUE(log().Contains("network is not running", LogLevel::Warning));
}

TEST_F(NetHostOnlyTest, ObjectWithoutTemplateIdentityIsNotSpawned) {
    SceneObject* loose = CreateObject("Loose");
    // Built by hand instead of from a template, so there is no path that would tell other peers
    // what to create.
    NetworkObject* o = loose->AddComponent<NetworkObject>();
    o->Spawn();
    EXPECT_FALSE(o->IsSpawned());
    EXPECT_TRUE(log().Contains("without template identity", LogLevel::Error));
}

TEST_F(NetHostOnlyTest, InstancesOfATemplateLoadedByPathCanBeSpawned) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("sb-nettpl-" + std::to_string(::getpid()));
    fs::create_directories(dir / "resources" / "Shots");
    std::ofstream(dir / "resources" / "Shots" / "Dart.json") << R"({"name": "Dart", "components": [{"type": "NetworkObject"}]})";
    // The content root is shared by the whole process. It is put back right after the load and
    // before the first assertion, because a failing ASSERT leaves the test at once and later tests
    // would then look in the wrong place.
    std::string oldRoot = ContentPaths::Root();
    ContentPaths::SetRoot(dir.string());
    auto tpl = Resources::Load("Shots/Dart");
    ContentPaths::SetRoot(oldRoot);
    ASSERT_TRUE(tpl);
    EXPECT_EQ(tpl->path, "Shots/Dart");
    // Made by plain Instantiate, as game code that holds the template in a field does.
    NetworkObject* o = Instantiate(*tpl)->GetComponent<NetworkObject>();
    // Instantiate carries the template's path over to the object, and that is the identity Spawn
    // asks for.
    EXPECT_EQ(o->TemplatePath, "Shots/Dart");
    o->Spawn();
    EXPECT_TRUE(o->IsSpawned());
    fs::remove_all(dir);
}

TEST(NetTransformTest, PosesReachOtherPeersFromServerAndFromOwners) {
    PeerGroup g(2, [](int, NetworkManager& nm) { AddNetTestTemplates(nm); });
    ASSERT_TRUE(g.Start());
    uint64_t serverMoved = 0, ownerMoved = 0;
    g.RunOn(0, [&] {
        serverMoved = g.Manager(0).SpawnFromTemplate("Test/Mover", {0, 0, 0}, Quaternion::identity)->NetworkObjectId();
        // The last argument makes client 1 the owner; the object above is left to the host.
        NetworkObject* o = g.Manager(0).SpawnFromTemplate("Test/Mover", {0, 0, 0}, Quaternion::identity, 1);
        o->GetComponent<NetworkTransform>()->OwnerAuthoritative = true;
        ownerMoved = o->NetworkObjectId();
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return g.Manager(p).FindSpawned(ownerMoved) != nullptr; }));
    // The flag was set by hand on the host's copy after spawning, so each client's copy is given
    // the same setting before anything moves.
    for (int p = 1; p <= 2; ++p)
        g.RunOn(p, [&] { g.Manager(p).FindSpawned(ownerMoved)->GetComponent<NetworkTransform>()->OwnerAuthoritative = true; });
    g.RunOn(0, [&] { g.Manager(0).FindSpawned(serverMoved)->transform()->SetPosition({5, 0, 0}); });
    g.RunOn(1, [&] {
        g.Manager(1).FindSpawned(ownerMoved)->transform()->SetPositionAndRotation({0, 0, 7}, Quaternion::Euler({0, 90, 0}));
        // The host's pose (5, 0, 0) has to win over this one, also on client 1 itself.
        g.Manager(1).FindSpawned(serverMoved)->transform()->SetPosition({-9, 0, 0});  // no authority: overwritten
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        NetworkManager& nm = g.Manager(p);
        // The host's pose is compared exactly, while the owner's may be off by less than 0.0001.
        return nm.FindSpawned(serverMoved)->transform()->position() == Vector3(5, 0, 0) &&
               Vector3::Distance(nm.FindSpawned(ownerMoved)->transform()->position(), {0, 0, 7}) < 1e-4f;
    }));
    g.RunOn(2, [&] {
        // Peer 2 is neither host nor owner, so the rotation it shows came from client 1 by way of
        // the host.
        EXPECT_LT(Quaternion::Angle(g.Manager(2).FindSpawned(ownerMoved)->transform()->rotation(), Quaternion::Euler({0, 90, 0})), 0.1f);
    });
}

// Poses leave on the network tick together with the reliable messages queued before them: the pose of an object
// spawned since the last tick must not reach a client ahead of the object's spawn.
TEST(NetTransformTest, APoseNeverOvertakesTheSpawnOfItsObject) {
    PeerGroup g(1, [](int, NetworkManager& nm) { AddNetTestTemplates(nm); });
    ASSERT_TRUE(g.Start());
    std::vector<uint64_t> ids;
    // A single frame between rounds puts the spawns at different points relative to the network
    // tick. Six rounds of four give 24 objects.
    for (int round = 0; round < 6; ++round) {
        g.RunOn(0, [&] {
            for (int k = 0; k < 4; ++k)
                ids.push_back(g.Manager(0)
                                  .SpawnFromTemplate("Test/Mover", {float(round), float(k) + 1, 0}, Quaternion::identity)
                                  ->NetworkObjectId());
        });
        g.Frames(1);
    }
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        for (uint64_t id : ids)
            if (!g.Manager(p).FindSpawned(id)) return false;
        return true;
    }));
    // Leaves time for poses still under way, so that a late one would show up in the log before it
    // is counted.
    g.Frames(6);
    g.RunOn(1, [&] { EXPECT_EQ(g.Log(1).Count("unknown object"), 0u); });
}

}  // namespace
