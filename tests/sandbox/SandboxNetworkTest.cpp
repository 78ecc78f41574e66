/*
 * Plays the sandbox over a host and two clients: spawning and undoing objects, cleaning up,
 * placing blocks and knocking holes in structures. Peer 0 is the host, and peers 1 and 2 are the
 * clients. Every peer loads the same JSON scene, then a test acts on one peer through `RunOn` and
 * waits until the others show the same result. World state is compared as sorted values, ramp
 * positions or plate text, so the order of objects on a peer does not matter. Refused requests are
 * recognised by the text the host writes to its log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "../multiplayer/NetGameContent.h"
#include "multiplayer/Networking.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"
#include "player/Building.h"
#include "player/PlayerController.h"
#include "player/UiButtons.h"
#include "player/Vehicle.h"
#include "sandbox/SpawnMenu.h"
#include "structures/DestructionManager.h"

namespace {

using nlohmann::json;

// A wall of 0.5 m plates across z at `z`, 8 m wide and 2.5 m high.
json CrossWall(float z) {
    // The plates number 16 x 5 = 80. Their centres run from x = -3.75 to 3.75 and from y = 0.25 to
    // 2.25, which puts the outer edges at -4, 4, 0 and 2.5. The quarter turn about y lays the thin
    // 0.2 m axis along z, so the wall faces a car coming along z.
    json plates = json::array();
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 5; ++j)
            plates.push_back({{"name", "plate"}, {"tag", "QuadTreePlate"}, {"position", {-3.75 + 0.5 * i, 0.25 + 0.5 * j, 0.0}},
                              {"rotation", {0, 90, 0}}, {"scale", {0.2, 0.5, 0.5}}});
    return {{"name", "Wall"}, {"tag", "QuadTreeParent"}, {"position", {0, 0, z}},
            {"components", {{{"type", "MeshRenderer"}}}}, {"children", plates}};
}

// The sandbox map on every peer: ground, the networked managers, the building hammer, the spawn menu with the
// game's items and a cleanup button, and optionally the game's car facing a wooden wall.
json SandboxScene(bool withCar) {
    // `CleanupButton` on the menu is a reference to the id of the panel's child, so the two
    // strings must stay equal for the menu to find its button.
    json objects = {
        {{"name", "Ground"}, {"position", {0, -0.5, 0}}, {"components", {{{"type", "BoxCollider"}, {"size", {200, 1, 200}}}}}},
        {{"name", "DestructionManager"}, {"components", {{{"type", "NetworkObject"}}, {{"type", "DestructionManager"}}}}},
        {{"name", "Building"}, {"components", {{{"type", "NetworkObject"}}, {{"type", "Building"}}}}},
        {{"name", "SpawnMenuRoot"},
         {"components",
          {{{"type", "NetworkObject"}},
           {{"type", "SpawnMenu"}, {"itemsData", "Data/SpawnMenuItems"}, {"CleanupButton", {{"ref", "CleanupButton"}}}}}},
         {"children", {{{"name", "Panel"}, {"children", {{{"name", "CleanupButton"}, {"id", "CleanupButton"}}}}}}}},
    };
    if (withCar) {
        // The car starts 9 m short of the wall at z = 3, which gives it a run-up along +z.
        objects.push_back({{"name", "Car"}, {"template", "Vehicles/Car"}, {"position", {0, 0, -6}}});
        objects.push_back(CrossWall(3));
    }
    return {{"objects", objects}};
}

// The returned function runs later, once for each peer, so it captures `withCar` by value. The
// busy flag is static and does not belong to the scene, so it is reset before loading; tests here
// wait for it to be false.
PeerGroup::Setup SandboxSetup(bool withCar) {
    return [withCar](int peer, NetworkManager& nm) {
        MultiplayerSetup()(peer, nm);
        DestructionManager::DestructionThreadBusy = false;
        Engine::current()->Scenes().LoadSceneFromJson(SandboxScene(withCar), "SandboxTest");
    };
}

// Objects named `name` on this peer, as their x positions in order.
std::vector<float> Xs(const std::string& name) {
    std::vector<float> xs;
    // Rounding to hundredths lets the result be compared with `==` against literals such as -4 or
    // 2, even if a position arrives with a small error.
    for (SceneObject* o : Engine::current()->AllObjects(false))
        if (o->name == name) xs.push_back(std::round(o->transform()->position().x * 100) / 100);
    std::sort(xs.begin(), xs.end());
    return xs;
}

// An unknown name yields the first item instead of failing, so a ramp missing from the list shows
// up later as a wait for ramps that never ends well. The list must not be empty.
const SpawnMenuItem& ItemNamed(const std::string& name) {
    for (const SpawnMenuItem& i : SpawnMenu::instance->itemsData->Items)
        if (i.Name == name) return i;
    return SpawnMenu::instance->itemsData->Items.front();
}

// Gives the position in the list, which is what the spawn request carries, or -1 when the name is
// absent.
int IndexOf(const std::string& name) {
    const auto& items = SpawnMenu::instance->itemsData->Items;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Name == name) return static_cast<int>(i);
    return -1;
}

// Ramps stand still, so every peer sees each at the x it was placed at.
void SpawnRamp(float x) {
    // The local client id names the asker, and undo later goes by whose object it was.
    uint64_t me = NetworkManager::Singleton->LocalClientId();
    SpawnMenu::instance->SpawnItem(ItemNamed("Ramp"), Vector3(x, 0.5f, 4), me);
}

// The plates of the wall as text, sorted: equal on two peers exactly when their walls have the same holes.
std::vector<std::string> WallSignature() {
    std::vector<std::string> out;
    SceneObject* wall = Engine::current()->Find("Wall");
    // A missing wall gives an empty list, which differs from any wall that still has plates.
    if (!wall) return out;
    for (Transform* t : wall->transform()->Children()) {
        Vector3 p = t->position();
        char buf[96];
        // The world scale is part of the line so that a smaller piece left at a plate's centre
        // does not pass for the whole plate. Three decimals hide differences well below a
        // millimetre.
        std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f %.3f", p.x, p.y, p.z, t->lossyScale().y);
        out.push_back(buf);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Brings up the host and both clients before each test and offers the wait for ramps that most
// checks go through. Derived fixtures choose the scene through the constructor's flag.
class SandboxNetworkTest : public ::testing::Test {
protected:
    explicit SandboxNetworkTest(bool withCar = false) : g(2, SandboxSetup(withCar)) {}
    PeerGroup g;

    void SetUp() override {
        // The order matters: the host runs and has spawned the game object before a client joins.
        // Clients join one at a time, each awaited, so that client ids 1 and 2 match peers 1 and
        // 2, as the body lookups and the later owner check expect.
        ASSERT_TRUE(g.StartHost());
        g.RunOn(0, [] { SpawnNetworkGame(); });
        for (int c = 1; c <= 2; ++c) {
            g.StartClient(c);
            ASSERT_TRUE(g.WaitUntil([&] { return g.Get(c, [&] { return g.Manager(c).IsConnectedClient(); }); }));
        }
        // The condition is asked of each peer. A test may use the singletons and both clients'
        // bodies at once, so none may start before they exist everywhere.
        ASSERT_TRUE(g.WaitUntil([](int) {
            return Networking::instance && SpawnMenu::instance && SpawnMenu::instance->IsSpawned() && SpawnMenu::instance->itemsData &&
                   Building::instance && Building::instance->IsSpawned() && FindBody(1) && FindBody(2);
        })) << "the items list is generated content";
    }

    // Waits until every peer sees exactly these ramps.
    ::testing::AssertionResult RampsEverywhere(const std::vector<float>& xs) {
        // `Xs` returns sorted values, so the expected ones are sorted too and callers may list
        // them in any order. On a timeout the message shows what each peer saw. A state that
        // already holds passes straight away, so a test that expects no change must let some
        // frames run first.
        std::vector<float> want = xs;
        std::sort(want.begin(), want.end());
        if (g.WaitUntil([&](int) { return Xs("Ramp") == want; })) return ::testing::AssertionSuccess();
        auto r = ::testing::AssertionFailure();
        for (int p = 0; p < g.Count(); ++p) r << "peer " << p << ": " << ::testing::PrintToString(g.Get(p, [] { return Xs("Ramp"); })) << " ";
        return r;
    }
};

TEST_F(SandboxNetworkTest, UndoTakesBackTheAskersNewestObjectStillStanding) {
    g.RunOn(1, [] { SpawnRamp(2); });
    // Waiting here fixes the order of client 1's ramps: 2 is the older and 4 the newer.
    ASSERT_TRUE(RampsEverywhere({2}));
    g.RunOn(1, [] { SpawnRamp(4); });
    g.RunOn(2, [] { SpawnRamp(-2); });
    g.RunOn(0, [] { SpawnRamp(0); });
    ASSERT_TRUE(RampsEverywhere({-2, 0, 2, 4}));
    // The lists of who spawned what are kept on the host, and a client's undo has to be answered
    // from there.
    g.RunOn(1, [] {
        EXPECT_TRUE(SpawnMenu::instance->UndoLists.empty()) << "a client records nothing itself";
    });

    g.RunOn(1, [] { SpawnMenu::instance->Undo(); });
    EXPECT_TRUE(RampsEverywhere({-2, 0, 2})) << "client 1's second ramp, not the host's newer one";
    g.RunOn(2, [] { SpawnRamp(-4); });
    ASSERT_TRUE(RampsEverywhere({-4, -2, 0, 2}));
    // Client 2's newest is blown up by other means: its undo skips it and takes the older one.
    g.RunOn(0, [] {
        // The ramp is found by its x of -4, within a centimetre, and removed without the menu
        // being told. The host's list for client 2 then still has an entry whose object is gone.
        for (SceneObject* o : Engine::current()->AllObjects(false))
            if (o->name == "Ramp" && std::fabs(o->transform()->position().x + 4) < 0.01f) o->GetComponent<NetworkObject>()->Despawn();
    });
    ASSERT_TRUE(RampsEverywhere({-2, 0, 2}));
    g.RunOn(2, [] { SpawnMenu::instance->Undo(); });
    EXPECT_TRUE(RampsEverywhere({0, 2}));
    // Had this undo taken someone else's ramp, the check after the host's undo would find fewer
    // than the one at x = 2.
    g.RunOn(2, [] { SpawnMenu::instance->Undo(); });  // nothing of client 2's is left
    g.RunOn(0, [] { SpawnMenu::instance->Undo(); });
    EXPECT_TRUE(RampsEverywhere({2})) << "the host's undo takes only the host's";
    g.RunOn(1, [] { SpawnMenu::instance->Undo(); });
    EXPECT_TRUE(RampsEverywhere({}));
}

TEST_F(SandboxNetworkTest, CleanupBelongsToTheHostAndRemovesEveryPlayersObjects) {
    for (int p = 0; p < 3; ++p)
        g.RunOn(p, [p] {
            SceneObject* button = SpawnMenu::instance->CleanupButton.get();
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->activeSelf(), p == 0) << "only the host sees cleanup, peer " << p;
        });
    g.RunOn(1, [] { SpawnRamp(2); });
    g.RunOn(2, [] { SpawnRamp(-2); });
    g.RunOn(0, [] { SpawnRamp(0); });
    ASSERT_TRUE(RampsEverywhere({-2, 0, 2}));
    g.RunOn(1, [] { SpawnMenu::instance->Cleanup(); });
    // The expected state already holds before the request, so these frames give a wrong removal
    // time to show.
    g.Frames(10);
    EXPECT_TRUE(RampsEverywhere({-2, 0, 2})) << "a client's cleanup does nothing";
    g.RunOn(1, [&] { EXPECT_TRUE(g.Log(1).Contains("cleanup is the host's")); });
    g.RunOn(0, [] { SpawnMenu::instance->Cleanup(); });
    EXPECT_TRUE(RampsEverywhere({}));
    // The three lists belong to the host and the two clients. Cleanup empties them but keeps the
    // entries.
    g.RunOn(0, [] {
        EXPECT_EQ(SpawnMenu::instance->UndoLists.size(), 3u) << "the players stay listed";
        for (auto& [id, list] : SpawnMenu::instance->UndoLists) EXPECT_TRUE(list.empty()) << id;
    });
}

// One spawn request the host must refuse, with the text its log must then contain. The index is
// partly symbolic: -1 becomes the list's size, 0 becomes the ramp's index, and other values, such
// as -2, are sent as they stand.
struct BadRequest {
    const char* name;
    int index;       // -1 stands for "one past the last item"
    Vector3 pos;
    const char* logged;
};
// Lets `PrintToString` show the case's name in the trace. It must stay in the namespace of
// `BadRequest` to be found by argument lookup.
std::ostream& operator<<(std::ostream& os, const BadRequest& c) { return os << c.name; }

TEST_F(SandboxNetworkTest, TheHostDropsSpawnRequestsOutsideTheListOrReach) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const BadRequest cases[] = {
        {"negative index", -2, {0, 0.5f, 4}, "the menu has"},
        {"one past the last item", -1, {0, 0.5f, 4}, "the menu has"},
        {"beyond reach of the body", 0, {40, 0.5f, 4}, "from its body"},
        {"not a number", 0, {nan, 0.5f, 4}, "arguments of SpawnClientItem_ServerRpc do not parse"},
    };
    for (const BadRequest& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        // Two cases expect the same text, so without clearing the log the second would pass on the
        // first one's message.
        g.RunOn(0, [&] { g.Log(0).Clear(); });
        g.RunOn(1, [&] {
            int index = c.index == -1 ? static_cast<int>(SpawnMenu::instance->itemsData->Items.size()) : c.index;
            if (c.index == 0) index = IndexOf("Ramp");
            Networking::instance->SpawnClientItem_ServerRpc(c.pos, index);
        });
        // `p != 0 ||` makes the condition hold at once on the clients, which leaves the host's log
        // to decide. The same form is used below wherever only the host's state counts.
        ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || g.Log(0).Contains(c.logged); }));
    }
    // No ramps is also the state before the requests, so a ramp spawned by mistake gets a few
    // frames to appear.
    g.Frames(5);
    EXPECT_TRUE(RampsEverywhere({}));
    // A request in reach with a valid number is served.
    g.RunOn(1, [] { Networking::instance->SpawnClientItem_ServerRpc(Vector3(3, 0.5f, 4), IndexOf("Ramp")); });
    EXPECT_TRUE(RampsEverywhere({3}));
}

TEST_F(SandboxNetworkTest, AClientsLiveObjectsAreLimitedAndUndoMakesRoom) {
    const int limit = static_cast<int>(SpawnMenu::kMaxObjectsPerClient);
    g.RunOn(1, [&] {
        // Ramps stand 0.1 m apart from x = -6. The first `limit` requests fill client 1's
        // allowance and the last three must each leave one refusal in the log.
        for (int i = 0; i < limit + 3; ++i)
            Networking::instance->SpawnClientItem_ServerRpc(Vector3(-6 + 0.1f * i, 0.5f, 4), IndexOf("Ramp"));
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || g.Log(0).Count("spawned objects standing") == 3; }));
    g.RunOn(0, [&] { EXPECT_EQ(static_cast<int>(Xs("Ramp").size()), limit); });
    g.RunOn(2, [] { SpawnRamp(8); });  // another client's limit is its own
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || static_cast<int>(Xs("Ramp").size()) == limit + 1; }));
    // The total falls from `limit + 1` to `limit`: client 1 now has `limit - 1` ramps and client 2
    // has one. One more request fits and brings the total back to `limit + 1`.
    g.RunOn(1, [] { SpawnMenu::instance->Undo(); });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || static_cast<int>(Xs("Ramp").size()) == limit; }));
    g.RunOn(1, [] { Networking::instance->SpawnClientItem_ServerRpc(Vector3(6, 0.5f, 4), IndexOf("Ramp")); });
    EXPECT_TRUE(g.WaitUntil([&](int) { return static_cast<int>(Xs("Ramp").size()) == limit + 1; })) << "room again after undo";
}

TEST_F(SandboxNetworkTest, AClientsBlockStandsOnEveryPeerAndBreaksAlikeEverywhere) {
    // The two ghosts differ on purpose. The finished block must have the client's position, (2, 0,
    // 3), and the host's yaw of 45 degrees, which shows where each value came from.
    g.RunOn(0, [] { Building::instance->BuildGhost->transform()->SetPositionAndRotation({0, 0, 0.001f}, Quaternion::Euler(0, 45, 0)); });
    // The client's ghost is at rest, unturned: the host's angles stand in for its zero angles.
    g.RunOn(1, [] {
        Building::instance->BuildGhost->transform()->SetPositionAndRotation({2, 0, 3}, Quaternion::identity);
        Building::instance->Build(Vector3::zero, Vector3::zero);
        EXPECT_TRUE(Xs("PlayerBuild").empty()) << "only the host creates blocks";
    });
    ASSERT_TRUE(g.WaitUntil([](int) { return Xs("PlayerBuild") == std::vector<float>{2}; }));
    for (int p = 0; p < 3; ++p)
        g.RunOn(p, [p] {
            SceneObject* b = Engine::current()->Find("PlayerBuild");
            EXPECT_NEAR(Vector3::Distance(b->transform()->position(), {2, 0, 3}), 0, 1e-3f) << "peer " << p;
            EXPECT_NEAR(b->transform()->eulerAngles().y, 45, 0.01f) << "peer " << p;
            EXPECT_NE(DestructionManager::FindStructure(b), nullptr) << "a structure on peer " << p;
        });
    // Works like `WallSignature`, but on the built block, which must exist on the peer it runs on.
    auto plates = [] {
        std::vector<std::string> out;
        SceneObject* b = Engine::current()->Find("PlayerBuild");
        for (Transform* t : b->transform()->Children()) {
            Vector3 p = t->position();
            char buf[96];
            std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f %.3f", p.x, p.y, p.z, t->lossyScale().y);
            out.push_back(buf);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto before = g.Get(0, plates);
    // Client 2 does the damage although client 1 placed the block, so the hit has to travel from a
    // peer that did not build it.
    g.RunOn(2, [] {
        RaycastHit h;
        Transform* b = Engine::current()->Find("PlayerBuild")->transform();
        // With a yaw of 45 degrees the forward axis is about (0.707, 0, 0.707), which puts the
        // point near (1.646, 0.5, 2.646).
        h.point = b->position() + Vector3(0, 0.5f, 0) - b->forward() * 0.5f;  // the middle of a side
        DestructionManager::instance->DoDamage(h, 0.125f, 0.3f, nullptr, false, false);
    });
    // An idle worker alone proves nothing, since it is idle before the hit arrives as well. The
    // plates must also differ from the earlier state on each peer.
    ASSERT_TRUE(g.WaitUntil([&](int) { return !DestructionManager::DestructionThreadBusy && plates() != before; }));
    g.Frames(5);
    const auto host = g.Get(0, plates);
    for (int p = 1; p < 3; ++p) EXPECT_EQ(g.Get(p, plates), host) << "peer " << p;
}

TEST_F(SandboxNetworkTest, AClientsBlocksAreLimitedAlsoAtTheHostsGhost) {
    const int limit = static_cast<int>(Building::kMaxBlocksPerClient);
    // Zero positions stand for the host's ghost: they count against the limit like any other.
    g.RunOn(1, [&] {
        // Two requests more than the limit, so exactly two refusals are awaited, and the host must
        // end up with `limit` blocks.
        for (int i = 0; i < limit + 2; ++i) Building::instance->BuildOnServer_ServerRpc(Vector3::zero, Vector3(0, 10, 0));
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || g.Log(0).Count("blocks standing") == 2; }, 30));
    g.RunOn(0, [&] { EXPECT_EQ(static_cast<int>(Xs("PlayerBuild").size()), limit); });
    // Client 1 is already at its limit here, yet the message awaited is the one about distance.
    g.RunOn(1, [] { Building::instance->BuildOnServer_ServerRpc(Vector3(30, 0, 0), Vector3::zero); });
    EXPECT_TRUE(g.WaitUntil([&](int p) { return p != 0 || g.Log(0).Contains("from its body"); })) << "out of reach";
}

// The same fixture with the car and the 80-plate wall added to the scene.
class CarNetworkTest : public SandboxNetworkTest {
protected:
    CarNetworkTest() : SandboxNetworkTest(true) {}
};

TEST_F(CarNetworkTest, ACarAClientDrivesThroughAWallMakesTheSameHoleOnEveryPeer) {
    const auto initial = g.Get(0, [] { return WallSignature(); });
    ASSERT_EQ(initial.size(), 80u);
    g.RunOn(1, [] {
        // The buttons and the player controller are made on client 1 alone, since it is the one
        // driving. Both must exist before `EnterVehicle` and the pedal are reached through their
        // instances.
        SceneObject* hud = CreateObject("Hud");
        hud->AddComponent<UiButtons>();
        SceneObject* p = CreateObject("Player");
        p->transform()->SetPosition({-5, 1, -6});
        p->AddComponent<PlayerController>();
        SceneObject* car = Engine::current()->Find("Car");
        ASSERT_NE(car, nullptr);
        PlayerController::instance->EnterVehicle(car->GetComponent<Vehicle>());
        // The pedal stays down until `CarAccelerateUp` below, so the car keeps driving through the
        // wait.
        UiButtons::instance->CarAccelerateDown();
    });
    // The wall stands at z = 3, so z > 7 means the car is 4 m past it on each peer, not merely
    // pressed against it.
    ASSERT_TRUE(g.WaitUntil([](int) {
        SceneObject* car = Engine::current()->Find("Car");
        return car && car->transform()->position().z > 7;
    }, 20)) << "every peer sees the car come out beyond the wall";
    g.RunOn(0, [] {
        EXPECT_EQ(Engine::current()->Find("Car")->GetComponent<NetworkObject>()->OwnerClientId(), 1u) << "the driver owns it";
    });
    g.RunOn(1, [] { UiButtons::instance->CarAccelerateUp(); });
    ASSERT_TRUE(g.WaitUntil([](int) { return !DestructionManager::DestructionThreadBusy; }));
    // Extra frames let changes still on their way reach the clients before the walls are compared.
    g.Frames(20);
    const auto host = g.Get(0, [] { return WallSignature(); });
    // Without this, three untouched walls would count as equal.
    EXPECT_NE(host, initial);
    for (int p = 1; p < 3; ++p) EXPECT_EQ(g.Get(p, [] { return WallSignature(); }), host) << "peer " << p;
    for (int p = 0; p < 3; ++p)
        g.RunOn(p, [p] {
            // In the whole wall eight plate centres lie in this window: x = -0.75, -0.25, 0.25 and
            // 0.75 at heights 0.75 and 1.25. All of them must be gone, and no smaller piece may be
            // left centred there.
            for (Transform* t : Engine::current()->Find("Wall")->transform()->Children()) {
                Vector3 c = t->position();
                EXPECT_FALSE(std::fabs(c.x) < 0.8f && c.y > 0.6f && c.y < 1.5f) << "the car's path is open on peer " << p;
            }
        });
}

}  // namespace
