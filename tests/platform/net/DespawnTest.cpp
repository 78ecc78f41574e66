// Objects the host destroys, however it destroys them, leave every client and never reach a late joiner.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "NetTestPlayer.h"
#include "platform/content/SceneLoader.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkSceneManager.h"
#include "structures/DestroyTimer.h"
#include "support/PeerGroup.h"

namespace {

// The scene holds exactly one networked object, nested under a parent that has no NetworkObject,
// so every count in the parameterised test starts at 1.
nlohmann::json ArenaDoc() {
    return {{"objects",
             {{{"name", "Floor"}},
              {{"name", "Props"},
               {"children", {{{"name", "Placed"}, {"components", {{{"type", "NetworkObject"}}, {{"type", "NetTestPlayer"}}}}}}}}}}};
}

// Runs for each peer, host and clients alike, so all of them know the same templates and build the
// same scene. The player template is cleared because a body for each joining client would shift
// the object counts the tests compare.
PeerGroup::Setup ArenaSetup() {
    return [](int, NetworkManager& nm) {
        AddNetTestTemplates(nm);
        nm.PlayerTemplate.clear();
        std::string error;
        nlohmann::json timed = {{"name", "Timed"},
                                {"components", {{{"type", "NetworkObject"}}, {{"type", "DestroyTimer"}, {"seconds", 0.3}}}}};
        nm.AddNetworkTemplate("Test/Timed", SceneLoader::LoadTemplateFromJson(timed, "Test/Timed", error));
        // The requested name is only passed through; whatever scene is asked for, the content is
        // the arena document.
        NetworkSceneManager::SetSceneLoader([](const std::string& name) {
            Engine::current()->Scenes().LoadSceneFromJson(ArenaDoc(), name);
        });
    };
}

// Counts in the current engine, so it must run on a peer, inside RunOn or a WaitUntil predicate
// that takes the peer. It looks at the objects themselves, where SpawnedObjects() shows what the
// manager has on its books.
size_t LiveNetworkObjects() { return Engine::current()->FindObjectsOfType<NetworkObject>(true).size(); }

SceneObject* SpawnTestBody(NetworkManager& nm, const std::string& path = "Test/Player") {
    NetworkObject* o = nm.SpawnFromTemplate(path, {}, Quaternion::identity);
    return o ? o->gameObject() : nullptr;
}

struct DespawnCase {
    const char* name;
    std::function<void(NetworkManager&)> destroyOnHost;
    size_t leftOnHost;  // networked objects alive on the host once it is done (the placed one, unless destroyed)
};

std::ostream& operator<<(std::ostream& os, const DespawnCase& c) { return os << c.name; }

const DespawnCase kCases[] = {
    {"Destroy", [](NetworkManager& nm) { Destroy(SpawnTestBody(nm)); }, 1},
    // Spawned here, removed by its own timer a few frames later.
    {"DestroyTimer", [](NetworkManager& nm) { SpawnTestBody(nm, "Test/Timed"); }, 1},
    {"ChildOfDestroyedParent",
     [](NetworkManager& nm) {
         // Only the parent is destroyed explicitly. The child is a spawned object of its own and
         // must go with it, leaving the placed object as the 1 that remains.
         SceneObject* parent = SpawnTestBody(nm);
         SceneObject* child = SpawnTestBody(nm);
         child->transform()->SetParent(parent->transform());
         Destroy(parent);
     },
     1},
    {"ScenePlaced", [](NetworkManager&) { Destroy(Engine::current()->Find("Placed")); }, 0},
    {"SpawnedAndDestroyedInOneFrame",
     [](NetworkManager& nm) {
         // All three steps happen within one call on the host, so a variable change is pending for
         // an object that is already gone when the frame goes on.
         SceneObject* a = SpawnTestBody(nm);
         a->GetComponent<NetTestPlayer>()->Health.SetValue(3);
         Destroy(a);
     },
     1},
};

class NetDespawnTest : public ::testing::TestWithParam<DespawnCase> {};

TEST_P(NetDespawnTest, EveryClientLosesTheObjectAndALateJoinerNeverSeesIt) {
    const DespawnCase& c = GetParam();
    // Two clients make peers 0 to 2. Client 1 watches the removal, while client 2 is started only
    // afterwards as the late joiner.
    PeerGroup g(2, ArenaSetup());
    ASSERT_TRUE(g.StartHost());
    g.RunOn(0, [&] { ASSERT_TRUE(g.Manager(0).SceneManager().LoadScene("Arena")); });
    g.StartClient(1);
    // Peer 2 is not running yet, so the predicate passes it. The others must have the placed
    // object spawned before the host may remove anything.
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        if (p == 2) return true;
        return g.Manager(p).IsConnectedClient() && LiveNetworkObjects() == 1 && Engine::current()->Find("Placed") &&
               Engine::current()->Find("Placed")->GetComponent<NetworkObject>()->IsSpawned();
    }));
    // Something spawned and kept, so that a client that never hears of the removal has one more object.
    g.RunOn(0, [&] { c.destroyOnHost(g.Manager(0)); });
    // The host is checked too: with the timer case it holds 2 objects until the 0.3 seconds are
    // over, then 1.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 2 || LiveNetworkObjects() == c.leftOnHost; }))
        << "the client still holds a copy the host destroyed";
    g.RunOn(1, [&] { EXPECT_EQ(g.Manager(1).SpawnedObjects().size(), c.leftOnHost); });

    g.StartClient(2);
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 2 || g.Manager(2).IsConnectedClient(); }));
    // Gives stray messages time to arrive, since the checks below expect things not to happen.
    g.Frames(10);
    for (int p = 0; p <= 2; ++p)
        g.RunOn(p, [&] {
            EXPECT_EQ(LiveNetworkObjects(), c.leftOnHost) << "peer " << p;
            EXPECT_EQ(g.Log(p).Count("Dropped a message"), 0u) << "peer " << p;
            EXPECT_EQ(g.Log(p).Count("only the host removes"), 0u) << "peer " << p;
        });
}

INSTANTIATE_TEST_SUITE_P(Ways, NetDespawnTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetDespawnTest, AClientThatDestroysItsCopyOfAHostObjectIsWarnedAndTheHostKeepsIt) {
    PeerGroup g(1, ArenaSetup());
    ASSERT_TRUE(g.Start());
    // The id is what the peers share; each peer has its own copy of the object and looks it up
    // through its own manager.
    uint64_t id = g.Get(0, [&] { return g.Manager(0).SpawnFromTemplate("Test/Player", {}, Quaternion::identity)->NetworkObjectId(); });
    ASSERT_TRUE(g.WaitUntil([&](int) { return g.Manager(0).FindSpawned(id) && g.Manager(1).FindSpawned(id); }));
    g.RunOn(1, [&] { Destroy(g.Manager(1).FindSpawned(id)->gameObject()); });
    // The host keeps talking to its object; the client drops that quietly.
    g.RunOn(0, [&] {
        // Both an RPC and a variable change now head for an id the client no longer has, and
        // neither may be logged as a dropped message.
        auto* body = g.Manager(0).FindSpawned(id)->gameObject()->GetComponent<NetTestPlayer>();
        body->Ping_ClientRpc(1);
        body->Health.SetValue(5);
    });
    g.Frames(10);
    g.RunOn(1, [&] {
        EXPECT_TRUE(g.Log(1).Contains("only the host removes networked objects", LogLevel::Warning));
        EXPECT_EQ(g.Manager(1).FindSpawned(id), nullptr);
        EXPECT_EQ(g.Log(1).Count("Dropped a message"), 0u);
    });
    g.RunOn(0, [&] {
        EXPECT_NE(g.Manager(0).FindSpawned(id), nullptr) << "nothing was sent that removes the host's object";
        // The host's own destroy sends a removal for an object the client has already lost, the
        // second kind of message that must pass quietly.
        Destroy(g.Manager(0).FindSpawned(id)->gameObject());
    });
    g.Frames(10);
    g.RunOn(1, [&] { EXPECT_EQ(g.Log(1).Count("Dropped a message"), 0u) << "the later despawn is expected"; });
}

}  // namespace
