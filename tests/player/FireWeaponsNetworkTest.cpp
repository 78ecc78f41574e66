/*
 * Runs a host and two clients in one test and checks that the host decides on the rockets and
 * fires clients ask for, and that the peers then agree. Each peer loads the same scene; SetUp
 * starts the host, spawns the game, joins the clients and waits until the shared objects and all
 * three bodies exist everywhere. A test sends requests from a client through RunOn, waits for the
 * host's log or for the peers' state, and compares the walls by their plate signatures.
 * Engine::current() and the static instances belong to a peer, so they are read inside RunOn, Get
 * or WaitUntil.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "../multiplayer/NetGameContent.h"
#include "multiplayer/Networking.h"
#include "platform/scene/Engine.h"
#include "player/Flamethrower.h"
#include "player/Rocket.h"
#include "player/WeaponController.h"
#include "structures/DestructionManager.h"
#include "structures/Fire.h"
#include "structures/PlateSignature.h"
#include "support/PeerGroup.h"

namespace {

// Every peer's map: the networked manager, a brick wall of 1 m plates 8 m along +z, and the rig's controller with
// a pistol and the game's launcher, and the flamethrower's view model below it.
nlohmann::json RangeScene() {
    nlohmann::json plates = MetrePlates(4, 4);
    // The order counts, because a request names its weapon by index: 0 is the pistol, which has no
    // projectile, and 1 is the launcher.
    nlohmann::json weapons = {{{"name", "Pistol"}, {"MaxAmmo", 10}},
                              {{"name", "RocketLauncher"}, {"MaxAmmo", 1}, {"Projectile", "Weapons/Rocket"}}};
    return {{"objects",
             {{{"name", "DestructionManager"},
               {"components", {{{"type", "NetworkObject"}}, {{"type", "DestructionManager"}}}}},
              {{"name", "Wall"}, {"tag", "QuadTreeParent"}, {"position", {0, 0, 8}},
               {"components", {{{"type", "MeshRenderer"}, {"materials", {"Materials/Brick"}}}}}, {"children", plates}},
              {{"name", "Rig"},
               {"components", {{{"type", "NetworkObject"}}, {{"type", "WeaponController"}, {"weapons", weapons}}}},
               {"children", {{{"name", "FlamerModel"}, {"components", {{{"type", "Flamethrower"}}}}}}}}}}};
}

// Reads the wall of whichever peer it runs on, so it has to be called inside Get or WaitUntil.
std::vector<std::string> WallSignature() { return PlateSignature(Engine::current()->Find("Wall")); }

class FireWeaponsNetworkTest : public ::testing::Test {
protected:
    PeerGroup g{2, [](int peer, NetworkManager& nm) {
                    MultiplayerSetup()(peer, nm);
                    Engine::current()->Scenes().LoadSceneFromJson(RangeScene(), "FireRange");
                }};
    std::vector<std::string> initial;

    void SetUp() override {
        ASSERT_TRUE(g.StartHost());
        g.RunOn(0, [] { SpawnNetworkGame(); });
        for (int c = 1; c < g.Count(); ++c) {
            g.StartClient(c);
            ASSERT_TRUE(g.WaitUntil([&] { return g.Get(c, [&] { return g.Manager(c).IsConnectedClient(); }); }));
        }
        ASSERT_TRUE(g.WaitUntil([](int) {
            return DestructionManager::instance && DestructionManager::instance->IsSpawned() && WeaponController::instance &&
                   WeaponController::instance->IsSpawned() && FindBody(0) && FindBody(1) && FindBody(2);
        }));
        // The intact wall, 4 x 4 = 16 plates, is what the tests later compare with to see whether
        // there was damage.
        initial = g.Get(0, [] { return WallSignature(); });
        ASSERT_EQ(initial.size(), 16u);
    }
    void TearDown() override {
        // The flag is static and outlives the test, so it is set back on each peer.
        for (int p = 0; p < g.Count(); ++p) g.RunOn(p, [] { Networking::RunningSingleplayer = true; });
    }

    // The tests wait for a different text after each refused request, since a line from an earlier
    // one would satisfy the wait at once.
    bool HostLogged(const std::string& text) {
        return g.Get(0, [&] { return g.Log(0).Contains(text, LogLevel::Warning); });
    }
    void AskForRocket(int client, const Vector3& origin) {
        g.RunOn(client, [&] { WeaponController::instance->SpawnProjectile_ServerRpc(1, origin, Vector3(0, 0, -1)); });
    }
};

TEST_F(FireWeaponsNetworkTest, AClientsRocketIsTheHostsAndMakesTheSameHoleOnEveryPeer) {
    g.RunOn(1, [] { FindBody(1)->holdingWeapon.SetValue("RocketLauncher"); });
    // The host checks the request against its own copy of the body, so asking before the new
    // weapon has arrived there would be refused for the wrong reason.
    ASSERT_TRUE(g.WaitUntil([](int) { return FindBody(1)->holdingWeapon.Value() == "RocketLauncher"; }));

    // Refused: a client whose body holds no launcher, and an origin far from the asking body.
    AskForRocket(2, Vector3(0, 1.5f, 0.5f));
    ASSERT_TRUE(g.WaitUntil([&] { return HostLogged("does not hold that weapon"); }));
    AskForRocket(1, Vector3(0, 1.5f, -10));
    ASSERT_TRUE(g.WaitUntil([&] { return HostLogged("the origin is too far from its body"); }));
    // A rocket accepted by mistake would need time to do harm, so a few frames pass before the
    // test looks for destruction under way.
    g.Frames(5);
    EXPECT_EQ(g.Get(0, [] { return DestructionManager::DestructionThreadBusy; }), false);

    // Served, once: the second rocket comes sooner than any reload.
    AskForRocket(1, Vector3(0, 1.5f, 0.5f));
    AskForRocket(1, Vector3(0, 1.5f, 0.5f));
    ASSERT_TRUE(g.WaitUntil([&] { return HostLogged("its launcher is not loaded"); }));
    // All three conditions are needed: before the impact the destruction thread is idle as well,
    // and a wall that has changed may still be changing.
    ASSERT_TRUE(g.WaitUntil([&](int) {
        return !DestructionManager::DestructionThreadBusy && WallSignature() != initial &&
               Engine::current()->FindObjectsOfType<Rocket>(true).empty();
    }));
    // Some more frames let late changes arrive, so that the signatures compare finished walls.
    g.Frames(10);
    std::vector<std::string> host = g.Get(0, [] { return WallSignature(); });
    for (int p = 1; p < g.Count(); ++p) {
        EXPECT_EQ(g.Get(p, [] { return WallSignature(); }), host) << "peer " << p;
        EXPECT_EQ(g.Get(p, [] { return DestructionManager::netHitsSent; }), 0) << "clients never explode their image";
    }
    // The host sends one hit per damage point of a rocket. A second rocket let through would
    // double the number, so this also proves the refusal above.
    EXPECT_EQ(g.Get(0, [] { return DestructionManager::netHitsSent; }), Rocket::kDamagePoints) << "one rocket";
    for (int p = 0; p < g.Count(); ++p)
        EXPECT_NE(g.Get(p, [] { return Engine::current()->Find("Explosion"); }), nullptr) << "peer " << p << " saw the blast";
}

TEST_F(FireWeaponsNetworkTest, AClientsFireIsLitByTheHostOnlyWithinTheFlamethrowersReach) {
    auto ask = [&](const Vector3& at) {
        g.RunOn(1, [&] { Engine::current()->Find("FlamerModel")->GetComponent<Flamethrower>()->SpawnFire_ServerRpc(at); });
    };
    // The distance is built from the reach itself, so the case stays out of range if that constant
    // is changed.
    ask(Vector3(0, 1, Flamethrower::kClientReach + 5));
    ASSERT_TRUE(g.WaitUntil([&] { return HostLogged("beyond the flamethrower's reach"); }));
    EXPECT_EQ(g.Get(0, [] { return Fire::Burning(); }), 0);

    ask(Vector3(0, 1, 3));
    // The object named "Fire" has to turn up on the peers, but the count of burning fires and the
    // component behind it exist on the host alone; clients get a picture of the fire.
    ASSERT_TRUE(g.WaitUntil([](int) { return Engine::current()->Find("Fire") != nullptr; }));
    EXPECT_EQ(g.Get(0, [] { return Fire::Burning(); }), 1);
    for (int p = 1; p < g.Count(); ++p)
        EXPECT_EQ(g.Get(p, [] { return Engine::current()->Find("Fire")->GetComponent<Fire>(); }), nullptr)
            << "peer " << p << " shows the host's fire and runs none of it";
}

// Projectile and fire requests that no game sends (an unknown weapon, a weapon without projectile, a point that is
// not finite) count against the sender: a flood of them ends its connection and nobody else's.
TEST_F(FireWeaponsNetworkTest, RequestsNoGameSendsEndTheSendersConnection) {
    // Ordered comparisons with NaN are false, so a limit of the form "distance > reach" would let
    // such a point pass. It needs a check of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    g.RunOn(2, [&] {
        // Each round sends four bad requests: an index that does not exist, the pistol without a
        // projectile, and a NaN in a rocket's origin and in a fire's position. Fifteen rounds make
        // 60, enough to end the connection.
        for (int i = 0; i < 15; ++i) {
            WeaponController::instance->SpawnProjectile_ServerRpc(99, Vector3(0, 1, 0), Vector3(0, 0, -1));
            WeaponController::instance->SpawnProjectile_ServerRpc(0, Vector3(0, 1, 0), Vector3(0, 0, -1));
            WeaponController::instance->SpawnProjectile_ServerRpc(1, Vector3(nan, 1, 0), Vector3(0, 0, -1));
            Engine::current()->FindObjectOfType<Flamethrower>()->SpawnFire_ServerRpc(Vector3(0, nan, 0));
        }
    });
    // The end is observed on the offending client, which stops listening and knows the reason. The
    // other client must stay connected and the wall unharmed.
    ASSERT_TRUE(g.WaitUntil([&] { return !g.Get(2, [&] { return g.Manager(2).IsListening(); }); }));
    EXPECT_EQ(g.Get(2, [&] { return g.Manager(2).LastConnectionEnd().Reason; }), DisconnectReason::BadMessages);
    EXPECT_TRUE(g.Get(1, [&] { return g.Manager(1).IsConnectedClient(); }));
    EXPECT_EQ(g.Get(0, [] { return WallSignature(); }), initial);
}

}  // namespace
