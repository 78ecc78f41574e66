/*
 * Switches scenes on a host with one or two clients and checks which networked objects each peer
 * ends up with. SceneSetup gives every peer a loader that builds the named scene from SceneDoc,
 * including one networked object that SceneManagerObject finds again by the scene's name. The host
 * starts a switch with LoadScene, the clients load the same scene, and objects spawned afterwards
 * must reach them only after that load. Pending requests and load reports are thread_local, so
 * each peer's thread keeps its own.
 */
#include <gtest/gtest.h>

#include <utility>

#include "NetTestPlayer.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkSceneManager.h"
#include "support/PeerGroup.h"

namespace {

// Scenes built in code, loaded by name on every peer the way content scenes would be.
nlohmann::json SceneDoc(const std::string& name) {
    // The networked object sits one level down, under Props, and its name derives from the
    // scene's: "Arena" gives "ArenaManager". SceneManagerObject relies on that pattern.
    return {{"objects",
             {{{"name", "Floor"}},
              {{"name", "Props"}, {"children", {{{"name", name + "Manager"}, {"components", {{{"type", "NetworkObject"}}, {{"type", "NetTestPlayer"}}}}}}}}}}};
}

thread_local std::vector<uint64_t> loadReports;

PeerGroup::Setup SceneSetup() {
    return [](int, NetworkManager& nm) {
        AddNetTestTemplates(nm);
        // Has to follow AddNetTestTemplates, which sets the player template. Without player
        // bodies, the object counts in these tests cover just the scene's object and what a test
        // spawns.
        nm.PlayerTemplate.clear();
        loadReports.clear();
        NetworkSceneManager::SetSceneLoader([](const std::string& name) {
            Engine::current()->Scenes().LoadSceneFromJson(SceneDoc(name), name);
        });
        nm.SceneManager().OnLoadComplete.Add([](uint64_t id, const std::string&) { loadReports.push_back(id); });
    };
}

// Loads the requested scene later in the same frame, as the engine's own scene manager does at the frame's end.
class DeferredSceneLoader final : public Behaviour {
public:
    // Holds one name, so a second request before LateUpdate replaces the first.
    static thread_local std::string pending;

protected:
    void LateUpdate() override {
        if (pending.empty()) return;
        // Takes the name and empties `pending` in one step before loading, so the next LateUpdate
        // does not load the same scene again.
        std::string name = std::exchange(pending, {});
        Engine::current()->Scenes().LoadSceneFromJson(SceneDoc(name), name);
    }
};
thread_local std::string DeferredSceneLoader::pending;

NetTestPlayer* SceneManagerObject(const std::string& scene) {
    SceneObject* o = Engine::current()->Find(scene + "Manager");
    // Null until this peer has loaded the scene, which is why the waits test the pointer before
    // they ask IsSpawned().
    return o ? o->GetComponent<NetTestPlayer>() : nullptr;
}

TEST(NetSceneSwitchTest, KeptObjectsSurviveSceneObjectsMatchAndLaterSpawnsArriveAfterTheLoad) {
    PeerGroup g(2, SceneSetup());
    ASSERT_TRUE(g.Start());
    uint64_t keptId = 0;
    g.RunOn(0, [&] {
        NetworkManager& nm = g.Manager(0);
        // The last argument decides whether the object goes with its scene: false keeps it across
        // the switch, true lets it go. The x positions 1 and 2 tell the two apart on the clients,
        // which do not share the host's tags.
        NetworkObject* kept = nm.SpawnFromTemplate("Test/Player", {1, 0, 0}, Quaternion::identity, 0, false);
        NetworkObject* dropped = nm.SpawnFromTemplate("Test/Player", {2, 0, 0}, Quaternion::identity, 0, true);
        kept->gameObject()->tag = "Kept";
        dropped->gameObject()->tag = "Dropped";
        keptId = kept->NetworkObjectId();
    });
    ASSERT_TRUE(g.WaitUntil([&](int) { return g.Manager(0).SpawnedObjects().size() == 2; }));
    g.RunOn(0, [&] { EXPECT_TRUE(g.Manager(0).SceneManager().LoadScene("Arena")); });
    ASSERT_TRUE(g.WaitUntil([&](int) {
        auto* m = SceneManagerObject("Arena");
        return Engine::current()->Scenes().GetActiveScene().name == "Arena" && m && m->IsSpawned();
    }));
    // Spawned right after the switch: clients must have loaded the scene first.
    g.RunOn(0, [&] { g.Manager(0).SpawnFromTemplate("Test/Player", {3, 0, 0}, Quaternion::identity)->gameObject()->tag = "Late"; });
    ASSERT_TRUE(g.WaitUntil([&](int) { return g.Manager(0).SpawnedObjects().size() == 3; }));
    // Each peer builds the scene object from its own copy of the scene, so matching ids show that
    // the clients' objects were paired with the host's.
    uint64_t sceneObjectId = g.Get(0, [&] { return SceneManagerObject("Arena")->NetworkObjectId(); });
    for (int p = 0; p <= 2; ++p)
        g.RunOn(p, [&] {
            NetworkManager& nm = g.Manager(p);
            EXPECT_EQ(SceneManagerObject("Arena")->NetworkObjectId(), sceneObjectId) << "peer " << p;
            EXPECT_TRUE(SceneManagerObject("Arena")->GetNetworkObject()->IsSceneObject());
            // A failed ASSERT leaves only this lambda, which is enough to avoid the null
            // dereference on the next line.
            ASSERT_NE(nm.FindSpawned(keptId), nullptr) << "peer " << p;
            EXPECT_EQ(nm.FindSpawned(keptId)->transform()->position().x, 1) << "peer " << p;
            // The kept object, the scene's own object and the late spawn.
            EXPECT_EQ(nm.SpawnedObjects().size(), 3u) << "peer " << p;
            for (auto& [id, o] : nm.SpawnedObjects()) EXPECT_NE(o->transform()->position().x, 2) << "peer " << p;
        });
    g.RunOn(0, [&] { EXPECT_EQ(loadReports.size(), 2u); });
    // The scene object works for RPCs straight away.
    g.RunOn(2, [&] { SceneManagerObject("Arena")->Hit_ServerRpc(4, {}); });
    // Server RPC handlers run on the host, so `hits` is checked there and the other peers pass at
    // once.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || SceneManagerObject("Arena")->hits.size() == 1; }));
    // Switching again drops the late object and the scene object, and keeps the kept one.
    g.RunOn(0, [&] { g.Manager(0).SceneManager().LoadScene("Yard"); });
    ASSERT_TRUE(g.WaitUntil([&](int) {
        auto* m = SceneManagerObject("Yard");
        return m && m->IsSpawned() && g.Manager(0).SpawnedObjects().size() == 2;
    }));
    g.Frames(2);
    for (int p = 0; p <= 2; ++p)
        g.RunOn(p, [&] {
            EXPECT_NE(g.Manager(p).FindSpawned(keptId), nullptr);
            EXPECT_EQ(g.Manager(p).SpawnedObjects().size(), 2u) << "peer " << p;
            EXPECT_EQ(g.Log(p).Count("Dropped a message"), 0u) << "peer " << p;
        });
}

TEST(NetSceneSwitchTest, LateJoinerLoadsTheNetworkSceneBeforeItsObjects) {
    PeerGroup g(2, SceneSetup());
    ASSERT_TRUE(g.StartHost());
    g.StartClient(1);
    // Client 2 has not been started yet, so the wait must not ask anything of it.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 2 || g.Manager(p).IsConnectedClient(); }));
    g.RunOn(0, [&] {
        g.Manager(0).SpawnFromTemplate("Test/Player", {4, 0, 0}, Quaternion::identity, 0, false);
        g.Manager(0).SceneManager().LoadScene("Arena");
        // Works directly after LoadScene because SceneSetup's loader builds the scene within the
        // call. The value 7 differs from the default of 100, so client 2 can show it only if the
        // host's state reached it.
        SceneManagerObject("Arena")->Health.SetValue(7);
    });
    g.StartClient(2);
    ASSERT_TRUE(g.WaitUntil([&](int) {
        auto* m = SceneManagerObject("Arena");
        return g.Manager(0).ConnectedClientsIds().size() == 3 && m && m->IsSpawned() && g.Manager(0).SpawnedObjects().size() == 2;
    }));
    g.RunOn(2, [&] {
        EXPECT_EQ(Engine::current()->Scenes().GetActiveScene().name, "Arena");
        EXPECT_EQ(SceneManagerObject("Arena")->Health.Value(), 7);
        EXPECT_EQ(g.Manager(2).SpawnedObjects().size(), 2u);
        EXPECT_EQ(g.Log(2).Count("Dropped a message"), 0u);
    });
}

TEST(NetSceneSwitchTest, ObjectSpawnedInTheOldSceneAfterTheSwitchIsAnnouncedLeavesNoCopyOnClients) {
    PeerGroup g(1, [](int peer, NetworkManager& nm) {
        // Order matters: SceneSetup installs the immediate loader, and the SetSceneLoader call
        // below replaces it with one that merely notes the name for DeferredSceneLoader.
        SceneSetup()(peer, nm);
        nm.gameObject()->AddComponent<DeferredSceneLoader>();
        NetworkSceneManager::SetSceneLoader([](const std::string& name) { DeferredSceneLoader::pending = name; });
    });
    ASSERT_TRUE(g.Start());
    uint64_t late = 0;
    g.RunOn(0, [&] {
        g.Manager(0).SceneManager().LoadScene("Arena");
        // The load is still pending here, so this object is born in the old scene and goes with it
        // when LateUpdate loads Arena.
        late = g.Manager(0).SpawnFromTemplate("Test/Player", {}, Quaternion::identity)->NetworkObjectId();
    });
    ASSERT_TRUE(g.WaitUntil([&](int) {
        auto* m = SceneManagerObject("Arena");
        return m && m->IsSpawned();
    }));
    // Gives a spawn message still on its way time to arrive and show up as a stray copy.
    g.Frames(3);
    for (int p = 0; p <= 1; ++p)
        g.RunOn(p, [&] {
            EXPECT_EQ(g.Manager(p).FindSpawned(late), nullptr) << "peer " << p;
            // The one body left is the scene's own ArenaManager.
            EXPECT_EQ(Engine::current()->FindObjectsOfType<NetTestPlayer>(true).size(), 1u) << "peer " << p;
        });
}

}  // namespace
