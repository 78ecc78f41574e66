/*
 * Loads the same siege map on a host and its clients and checks what they must agree on: the one
 * crate kept out of three, its health, the loss title, the countdown and the operators. The host
 * decides and the clients follow, so the tests act on the host and then wait until each peer shows
 * the result. One test runs the host alone to look at the navigation mesh where crates were
 * removed. The helpers read the running peer's objects and belong inside PeerGroup callbacks.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "modes/GamemodeManager.h"
#include "modes/SiegeAiManager.h"
#include "modes/SiegeEndTitle.h"
#include "modes/SiegeOperatorAi.h"
#include "modes/SiegeSupply.h"
#include "multiplayer/NetGameContent.h"
#include "multiplayer/Networking.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshPath.h"
#include "platform/navigation/NavigationService.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Text.h"
#include "player/UiButtons.h"
#include "structures/Damagable.h"
#include "support/PeerGroup.h"

using nlohmann::json;

namespace {

// Small enough that four one-point hits pass through zero: 2, 1, 0, -1.
constexpr float kCrateHealth = 3;

json CrateJson(const std::string& name, float x, float z) {
    // The JSON library reads a braced list of string-keyed pairs as an object and other lists as
    // arrays, hence the extra braces around components and children. The box is 0.8 high and
    // centred at 0.4, so it stands on the ground.
    return {{"name", name},
            {"position", {x, 0, z}},
            {"components",
             {{{"type", "BoxCollider"}, {"center", {0, 0.4, 0}}, {"size", {1.2, 0.8, 0.8}}},
              {{"type", "Damagable"}},
              {{"type", "SiegeSupply"}, {"MaxHealth", kCrateHealth}}}},
            {"children", {{{"name", "Spawn"}, {"tag", "SiegeSpawnpoint"}, {"position", {1.6, 1, 0}}}}}};
}

// Every peer loads the same siege map: ground, navigation, the wave manager, an end title, three candidate
// crates and two operator spawn areas.
json SiegeMap() {
    json objects = json::array();
    // One unit thick and centred at -0.5, so the top lies at y = 0; 60 across reaches 30 each way,
    // which holds the crates and the spawn areas.
    objects.push_back({{"name", "Ground"},
                       {"position", {0, -0.5, 0}},
                       {"scale", {60, 1, 60}},
                       {"components", {{{"type", "BoxCollider"}}}}});
    objects.push_back({{"name", "Navigation"}, {"components", {{{"type", "NavMeshSurface"}}}}});
    objects.push_back({{"name", "Waves"}, {"components", {{{"type", "SiegeAiManager"}}, {{"type", "NetworkObject"}}}}});
    objects.push_back({{"name", "EndTitle"}, {"components", {{{"type", "SiegeEndTitle"}}}}});
    // By the identifier formula tested below, the three places give -3, 54 and 14. They must
    // differ from each other and from 0, because the tests compare peers by identifier and take 0
    // as no crate chosen yet.
    objects.push_back(CrateJson("Crate A", 3.4f, -1.6f));
    objects.push_back(CrateJson("Crate B", 10, 10));
    objects.push_back(CrateJson("Crate C", -10, 5));
    for (float x : {-20.0f, 20.0f})
        objects.push_back({{"name", "Spawn area"},
                           {"tag", "OperatorSpawnpoint"},
                           {"layer", "Ignore Raycast"},
                           {"position", {x, 0, 20}},
                           {"components", {{{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 3}}}}});
    return {{"objects", objects}};
}

PeerGroup::Setup SiegeMapSetup() {
    auto base = MultiplayerSetup();
    return [base](int peer, NetworkManager& nm) {
        base(peer, nm);
        // Set before the scene loads, so whatever reads the mode while the map comes up finds
        // Siege.
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Siege;
        // A failed ASSERT leaves only this function: the HUD is then not created, but the test
        // body carries on.
        ASSERT_TRUE(Engine::current()->Scenes().LoadSceneFromJson(SiegeMap(), "SiegeMap"));
        auto* hud = CreateObject("Hud")->AddComponent<UiButtons>();
        hud->SiegeText = CreateObject("SiegeText")->AddComponent<Text>();
    };
}

// Returns 0 when there is no main crate. A crate at the origin would also have identifier 0 and
// look like none.
int32_t MainId() { return SiegeSupply::MainSupplies ? SiegeSupply::MainSupplies->id : 0; }
int Crates() { return static_cast<int>(Engine::current()->FindObjectsOfType<SiegeSupply>().size()); }

TEST(SiegeSupplyIdTest, TheIdentifierComesFromTheRoundedPosition) {
    struct Case {
        float x, z;
        int32_t id;
    };
    // X xor ((Z + Z) << 1) xor (X << 1), halves rounded to even.
    const Case cases[] = {{3.4f, -1.6f, -3}, {0, 0, 0}, {2.5f, 0, 2 ^ 4}, {0, 1.5f, 8}, {-1, 0, -1 ^ -2}};
    // First case: 3.4 rounds to 3 and -1.6 to -2, so 3 xor (-4 << 1) xor (3 << 1) is 3 xor -8 xor
    // 6 = -3. The halves 2.5 and 1.5 both round to 2, giving 2 xor 4 = 6 and 4 << 1 = 8.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
        // The height of 7 must not affect the result.
        EXPECT_EQ(SiegeSupply::IdFromPosition(Vector3(c.x, 7, c.z)), c.id);
    }
}

TEST(SiegePeersTest, EveryPeerKeepsTheSameCrateAndLosesOnePointPerDamageEvent) {
    PeerGroup g(2, SiegeMapSetup());
    ASSERT_TRUE(g.Start());
    // The map starts with three crates on each peer, so this waits for both the choice and the
    // removal of the other two.
    ASSERT_TRUE(g.WaitUntil([&](int) { return MainId() != 0 && Crates() == 1; }))
        << "one crate is left on every peer; host " << g.Get(0, [] { return MainId(); }) << " with "
        << g.Get(0, [] { return Crates(); }) << ", client " << g.Get(1, [] { return MainId(); }) << " with "
        << g.Get(1, [] { return Crates(); });
    // The test doesn't assume which crate wins; it takes the host's choice and compares the
    // clients with it.
    const int32_t chosen = g.Get(0, [] { return MainId(); });
    for (int p = 1; p < g.Count(); ++p) g.RunOn(p, [&] {
        EXPECT_EQ(MainId(), chosen) << "the host's choice";
        EXPECT_FLOAT_EQ(SiegeSupply::MainSupplies->Health(), kCrateHealth);
    });
    g.RunOn(0, [&] {
        // The list keeps the places of removed crates too, so it stays at 3 while one crate is
        // left.
        EXPECT_EQ(SiegeAiManager::PossibleSupplyPoints.size(), 3u) << "the operators search all three places";
        EXPECT_EQ(SiegeAiManager::instance->NetworkSupply.Value(), chosen);
    });

    // Damage events on the host's crate, whatever their force; each peer's crate follows one point at a time.
    for (int hit = 1; hit <= 4; ++hit) {
        // The force grows from 50 to 200, yet each event must cost exactly one point.
        g.RunOn(0, [&] {
            SiegeSupply::MainSupplies->GetComponent<Damagable>()->Damage(RaycastHit{}, 0, 50.0f * hit, nullptr);
        });
        const float expected = kCrateHealth - hit;
        // Exact comparison works because these are small whole numbers, which a float holds
        // exactly. The fourth hit expects -1: health isn't held at zero.
        ASSERT_TRUE(g.WaitUntil([&](int) { return SiegeSupply::MainSupplies->Health() == expected; })) << hit;
    }
    // A client's own damage events do not count: its health follows the host only.
    g.RunOn(1, [&] { SiegeSupply::MainSupplies->GetComponent<Damagable>()->Damage(RaycastHit{}, 0, 1, nullptr); });
    g.Frames(5);
    // Still -1 after four host hits; a counted local hit would have made it -2.
    g.RunOn(1, [&] { EXPECT_FLOAT_EQ(SiegeSupply::MainSupplies->Health(), kCrateHealth - 4); });
    // The loss shows everywhere and the game goes on.
    ASSERT_TRUE(g.WaitUntil([&](int) { return SiegeEndTitle::Shown() == "Supplies were destroyed"; }));
    g.RunOn(0, [&] { EXPECT_TRUE(SiegeSupply::MainSupplies); });
}

// Operators search every candidate's place and count as there within 0.7 m of it: a crate the host removed
// must not leave its hole in the navigation mesh.
TEST(SiegePeersTest, ARemovedCrateLeavesNoHoleWhereOperatorsSearch) {
    // No clients are needed, since the paths are checked on the host.
    PeerGroup g(0, SiegeMapSetup());
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.WaitUntil([&](int) { return MainId() != 0 && Crates() == 1; }));
    // Navigation builds in the background, so a path asked for before the build ends would not
    // test the finished mesh.
    ASSERT_TRUE(g.WaitUntil([&](int) {
        NavigationService* nav = NavigationService::Get();
        return nav && nav->IsSimulated() && !nav->IsBuilding();
    }));
    g.Frames(5);
    g.RunOn(0, [&] {
        const Vector3 main = SiegeSupply::MainSupplies->transform()->position();
        int removed = 0;
        for (const Vector3& place : SiegeAiManager::PossibleSupplyPoints) {
            // The kept crate still stands at its place and may block it, so only the two emptied
            // places are checked.
            if (Vector3::Distance(place, main) < 0.1f) continue;
            ++removed;
            NavMeshPath path;
            ASSERT_TRUE(NavMesh::CalculatePath(Vector3(0, 0, 20), place, path));
            EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
            ASSERT_FALSE(path.corners.empty());
            // A complete status isn't enough, as the path may end on the nearest walkable spot.
            // The last corner is therefore measured against the place itself, on the ground plane
            // only.
            const Vector3 end = path.corners.back();
            EXPECT_LT(Vector3(end.x - place.x, 0, end.z - place.z).magnitude(), 0.7f)
                << "a path to (" << place.x << ", " << place.z << ") ends short of it";
        }
        // Guards against a loop that skipped its checks: three places minus the kept one.
        EXPECT_EQ(removed, 2);
    });
}

TEST(SiegePeersTest, TheCountdownBringsTwoOperatorsPerPlayerOneByOneAndOnlyOnce) {
    PeerGroup g(2, SiegeMapSetup());
    ASSERT_TRUE(g.StartHost());
    g.RunOn(0, [&] {
        SpawnNetworkGame();
        g.Manager(0).SpawnFromTemplate("Test/Gamemode", Vector3{}, Quaternion::identity);
    });
    g.StartClient(1);
    g.StartClient(2);
    ASSERT_TRUE(g.WaitUntil([&](int) { return GamemodeManager::instance && Networking::instance &&
                                              Networking::instance->Players.Count() == 3; }));
    // The countdown can begin only once the third flag is set on the host, so these three calls
    // lead to one start.
    for (int p = 0; p < g.Count(); ++p) g.RunOn(p, [] { GamemodeManager::instance->PlayerReady(); });

    // Every client sees the countdown go down to 0, then the operators come.
    std::vector<std::set<std::string>> titles(static_cast<size_t>(g.Count()));
    ASSERT_TRUE(g.WaitUntil(
        [&](int p) {
            // The wait also serves as the sampler: each call records the title in that peer's own
            // set before testing for the end. Two operators for each of three players makes 6.
            titles[static_cast<size_t>(p)].insert(UiButtons::instance->SiegeText->text);
            return static_cast<int>(SiegeOperatorAi::Operators.size()) == 6;
        },
        40))
        << "six operators reach every peer";
    // The peers run freely, so only some of the numbers are caught here.
    for (int p = 0; p < g.Count(); ++p) {
        int counts = 0;
        // Eleven titles are possible, from 10 down to 0, and each adds at most 1 because the
        // titles are held in a set.
        for (int n = 0; n <= 10; ++n)
            counts += static_cast<int>(titles[static_cast<size_t>(p)].count("Get ready! Game starting in " + std::to_string(n) + "s"));
        std::string seen;
        for (const std::string& t : titles[static_cast<size_t>(p)]) seen += "[" + t + "]";
        EXPECT_GE(counts, 2) << "peer " << p << " saw the countdown; saw " << seen;
    }
    g.RunOn(0, [&] { EXPECT_EQ(UiButtons::instance->SiegeText->text, "") << "the wave clears the title"; });
    g.RunOn(0, [&] {
        SiegeAiManager* m = SiegeAiManager::instance.get();
        EXPECT_EQ(m->waveSize, 6);
        ASSERT_EQ(m->spawnTimes.size(), 6u);
        for (size_t i = 1; i < m->spawnTimes.size(); ++i) {
            const float gap = m->spawnTimes[i] - m->spawnTimes[i - 1];
            // The small allowance covers float rounding when two times are subtracted.
            EXPECT_GE(gap, SiegeAiManager::kMinSpawnGap - 1e-3f) << i;
            EXPECT_LE(gap, SiegeAiManager::kMaxSpawnGap + 0.05f) << i;  // the frame that passes the wait
        }
        // A repeated ready check restarts the countdown but brings no second wave.
        GamemodeManager::instance->CheckForGameReady();
        // The flags are still set from the first round, so the check passes at once and the count
        // goes from 1 to 2.
        EXPECT_EQ(m->countdownsStarted, 2);
    });
    ASSERT_TRUE(g.WaitUntil([&](int) { return UiButtons::instance->SiegeText->text == "Get ready! Game starting in 0s"; }, 20));
    // The first wave came after the count reached 0, so the test runs well past that point before
    // checking that no operators were added.
    g.Frames(120);
    g.RunOn(0, [&] {
        EXPECT_EQ(SiegeAiManager::instance->operatorsSpawned, 6);
        EXPECT_EQ(UiButtons::instance->SiegeText->text, "Get ready! Game starting in 0s") << "the title stays at the last count";
    });
    for (int p = 0; p < g.Count(); ++p) g.RunOn(p, [] { EXPECT_EQ(SiegeOperatorAi::Operators.size(), 6u); });
}

}  // namespace
