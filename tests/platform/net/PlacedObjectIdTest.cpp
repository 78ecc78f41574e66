// Placed networked objects keep the same id on host and joiner, and a joiner loses those the host removed, however
// early the host removed them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "NetTestPlayer.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkSceneManager.h"
#include "platform/scene/Engine.h"
#include "support/PeerGroup.h"

namespace {

// Map logic that removes a placed object while the map loads (a mode that does without it): on the host only, or
// on every peer.
class HostRemovesOnLoad final : public Behaviour {
public:
    std::string Target;
    bool HostOnly = true;

protected:
    void Awake() override {
        NetworkManager* nm = NetworkManager::Singleton;
        if (!HostOnly || (nm && nm->IsServer())) Destroy(Engine::current()->Find(Target));
    }
};

static const auto reg = ComponentType<HostRemovesOnLoad>("TestHostRemovesOnLoad")
                            .Field("Target", &HostRemovesOnLoad::Target)
                            .Field("HostOnly", &HostRemovesOnLoad::HostOnly);

nlohmann::json Placed(const std::string& name, float x) {
    return {{"name", name},
            {"position", {x, 0, 0}},
            {"components", {{{"type", "NetworkObject"}}, {{"type", "NetTestPlayer"}}}}};
}

enum class Remover { None, AfterTheGate, BeforeTheGate, OnEveryPeer };

// Two "Crate"s tell names and places apart; the first object is the one the host removes in some cases. A remover
// before the gate destroys it before the gate itself has woken.
nlohmann::json YardDoc(Remover remover) {
    nlohmann::json objects = {Placed("Gate", 0), Placed("Crate", 2), Placed("Crate", 4), Placed("Barrel", 6)};
    nlohmann::json rules = {{"name", "Rules"},
                            {"components",
                             {{{"type", "TestHostRemovesOnLoad"},
                               {"Target", "Gate"},
                               {"HostOnly", remover != Remover::OnEveryPeer}}}}};
    if (remover == Remover::AfterTheGate || remover == Remover::OnEveryPeer) objects.push_back(rules);
    if (remover == Remover::BeforeTheGate) objects.insert(objects.begin(), rules);
    return {{"objects", objects}};
}

NetTestPlayer* PlacedAt(const std::string& name, float x) {
    for (NetTestPlayer* p : Engine::current()->FindObjectsOfType<NetTestPlayer>(true))
        if (p->gameObject()->name == name && std::abs(p->transform()->position().x - x) < 0.01f) return p;
    return nullptr;
}

struct RemovalCase {
    const char* name;
    Remover removerOnLoad;     // the host's map logic removes the gate in Awake, while the map loads
    bool removeBeforeHosting;  // the host removes the gate after loading the map and before it starts hosting
    bool joinedBeforeTheMap;   // the client is in the game when the host switches to the map, and loads it with it
};

std::ostream& operator<<(std::ostream& os, const RemovalCase& c) { return os << c.name; }

const RemovalCase kCases[] = {
    {"RemovedBeforeHosting", Remover::None, true, false},
    {"RemovedWhileTheMapLoads", Remover::AfterTheGate, false, false},
    {"RemovedWhileTheMapLoadsBeforeItWoke", Remover::BeforeTheGate, false, false},
    {"RemovedWhileTheMapLoadsWithTheClientSwitching", Remover::AfterTheGate, false, true},
    // The host's word about it then finds nothing on the joiner, which is no fault.
    {"RemovedOnEveryPeerWhileTheMapLoads", Remover::OnEveryPeer, false, false},
    {"RemovedOnEveryPeerWhileTheMapLoadsWithTheClientSwitching", Remover::OnEveryPeer, false, true},
};

class PlacedObjectIdTest : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(PlacedObjectIdTest, TheJoinerMatchesEveryPlacedObjectTheHostKeptAndLosesTheOneItRemoved) {
    const RemovalCase& c = GetParam();
    PeerGroup g(1, [&c](int, NetworkManager& nm) {
        AddNetTestTemplates(nm);
        nm.PlayerTemplate.clear();
        Remover remover = c.removerOnLoad;
        NetworkSceneManager::SetSceneLoader([remover](const std::string& name) {
            Engine::current()->Scenes().LoadSceneFromJson(YardDoc(remover), name);
        });
    });
    if (c.removeBeforeHosting) {
        g.RunOn(0, [&] {
            Engine::current()->Scenes().LoadSceneFromJson(YardDoc(Remover::None), "Yard");
            Destroy(Engine::current()->Find("Gate"));
        });
        g.RunOn(1, [&] { Engine::current()->Scenes().LoadSceneFromJson(YardDoc(Remover::None), "Yard"); });
        ASSERT_TRUE(g.StartHost());
    } else {
        ASSERT_TRUE(g.StartHost());
        if (c.joinedBeforeTheMap) {
            g.StartClient(1);
            ASSERT_TRUE(g.WaitUntil([&](int p) { return g.Manager(p).IsConnectedClient(); }));
        }
        g.RunOn(0, [&] { ASSERT_TRUE(g.Manager(0).SceneManager().LoadScene("Yard")); });
    }
    g.Frames(3);
    g.RunOn(0, [&] {
        ASSERT_EQ(Engine::current()->Find("Gate"), nullptr);
        ASSERT_EQ(g.Manager(0).SpawnedObjects().size(), 3u);
        PlacedAt("Crate", 2)->Health.SetValue(12);
        PlacedAt("Crate", 4)->Health.SetValue(14);
        PlacedAt("Barrel", 6)->Health.SetValue(16);
    });
    if (!c.joinedBeforeTheMap) g.StartClient(1);
    ASSERT_TRUE(g.WaitUntil([&](int p) { return g.Manager(p).IsConnectedClient() && g.Manager(p).SpawnedObjects().size() == 3; }))
        << "the joiner did not match every placed object the host kept";
    g.Frames(10);
    g.RunOn(1, [&] {
        EXPECT_EQ(g.Log(1).Count("Dropped a message"), 0u);
        EXPECT_EQ(Engine::current()->Find("Gate"), nullptr) << "the joiner keeps a placed object the host removed";
        for (auto [name, x, health] : {std::tuple{"Crate", 2.0f, 12}, {"Crate", 4.0f, 14}, {"Barrel", 6.0f, 16}}) {
            NetTestPlayer* p = PlacedAt(name, x);
            ASSERT_NE(p, nullptr) << name << " at " << x;
            EXPECT_TRUE(p->IsSpawned()) << name << " at " << x;
            EXPECT_EQ(p->Health.Value(), health) << name << " at " << x << " was matched to another object";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Ways, PlacedObjectIdTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
