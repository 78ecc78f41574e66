/*
 * Loads shipped maps through the build list and checks that their navigation surface builds and
 * joins the places players must reach. The fixture takes the scene name as its parameter, loads
 * the scene, runs a frame and waits for the surface builds, so the tests query finished data. One
 * suite runs on both maps, a derived one on Town alone.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshSurface.h"
#include "platform/navigation/NavigationService.h"
#include "structures/DestructionManager.h"
#include "structures/DynamicStructure.h"
#include "support/EngineFixture.h"

namespace {

struct MapCase {
    const char* scene;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.scene; }

class NavigationContentTest : public EngineTest, public ::testing::WithParamInterface<MapCase> {
protected:
    void SetUp() override {
        // The flag is static and would carry over from an earlier test.
        DestructionManager::DestructionThreadBusy = false;
        ASSERT_TRUE(engine().Scenes().LoadBuildList());
        int index = engine().Scenes().IndexFromName(GetParam().scene);
        ASSERT_GE(index, 0) << GetParam().scene << " is not in the build list";
        ASSERT_TRUE(engine().Scenes().LoadSceneNow(index));
        env.Frame(0.02f);
        NavigationService* nav = NavigationService::Get();
        ASSERT_TRUE(nav && nav->IsSimulated());
        // Path queries before this point could meet a half-built surface.
        nav->WaitForBuilds();
    }

    // Drops the height, so paths start and end on the plane y = 0.
    static Vector3 Feet(SceneObject* o) {
        Vector3 p = o->transform()->position();
        return Vector3(p.x, 0, p.z);
    }
};

TEST_P(NavigationContentTest, TheMapHasOneSurfaceThatBuildsAndEveryStructureFollowsItsHoles) {
    auto surfaces = engine().FindObjectsOfType<NavMeshSurface>();
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_EQ(surfaces[0]->collectObjects, CollectObjects::All);
    EXPECT_FALSE(surfaces[0]->layerMask & (1u << 8)) << "players' bodies are not ground";
    EXPECT_GT(NavigationService::Get()->Stats().tilesInUse, 0);
    auto roots = engine().FindGameObjectsWithTag("QuadTreeParent");
    ASSERT_FALSE(roots.empty());
    for (SceneObject* r : roots) EXPECT_NE(r->GetComponent<DynamicStructure>(), nullptr) << r->name;
}

TEST_P(NavigationContentTest, EverySpawnPointReachesEveryOther) {
    auto spawns = engine().FindGameObjectsWithTag("Spawnpoint");
    ASSERT_GE(spawns.size(), 2u);
    // Paths run from the first spawn point only; where ground is walkable both ways, that links
    // all pairs.
    for (SceneObject* to : spawns) {
        SCOPED_TRACE(to->name);
        NavMeshPath p;
        ASSERT_TRUE(NavMesh::CalculatePath(Feet(spawns[0]), Feet(to), p));
        EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete);
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, NavigationContentTest, ::testing::Values(MapCase{"Town"}, MapCase{"ProvingGround"}),
                         [](const auto& info) { return std::string(info.param.scene); });

// A suite of its own keeps the door test off maps without such houses.
class TownNavigationTest : public NavigationContentTest {};

TEST_P(TownNavigationTest, EveryHouseIsWalkableFromTheStreetThroughItsFrontDoor) {
    SceneObject* start = engine().FindGameObjectsWithTag("Spawnpoint").front();
    int doors = 0;
    for (SceneObject* o : engine().AllObjects(false)) {
        const std::string& n = o->name;
        // The length check comes first because size() - 5 would wrap around for shorter names.
        if (n.size() < 5 || n.compare(n.size() - 5, 5, " Door") != 0) continue;
        ++doors;
        SCOPED_TRACE(n);
        // The marker stands in the doorway facing in: two metres on is the front room.
        Vector3 inside = Feet(o) + o->transform()->forward() * 2;
        NavMeshPath p;
        ASSERT_TRUE(NavMesh::CalculatePath(Feet(start), inside, p));
        EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete);
        // The path must end within half a metre of the target.
        EXPECT_NEAR((p.corners.back() - inside).magnitude(), 0, 0.5f);
    }
    // Fails if the name filter stops matching, when the loop would check nothing.
    EXPECT_GE(doors, 10);
}

INSTANTIATE_TEST_SUITE_P(Town, TownNavigationTest, ::testing::Values(MapCase{"Town"}),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
