#include "modes/GamemodeManager.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshSurface.h"
#include "platform/navigation/NavigationService.h"
#include "platform/physics/BoxCollider.h"
#include "structures/DynamicStructure.h"
#include "structures/StructureFixture.h"

namespace {

// A wall structure across the whole ground: the navigation mesh must follow the holes damage makes in it.
class StructureNavigationTest : public StructureTest {
protected:
    const Vector3 west{-4, 0, 1}, east{4, 0, -1};  // on either side of the wall
    SceneObject* wall = nullptr;

    void SetUp() override {
        StructureTest::SetUp();
        saved = GamemodeManager::CurrentGamemode;
    }
    void TearDown() override { GamemodeManager::CurrentGamemode = saved; }

    NavigationService& Nav() { return *NavigationService::Get(); }

    // Ground 20 m square, the manager, a 22 m x 2.8 m wall of 0.4 m plates along z at x = 0, and the surface.
    void BuildWorld(GamemodeManager::Gamemode mode) {
        GamemodeManager::CurrentGamemode = mode;
        SceneObject* ground = CreateObject("Ground");
        ground->transform()->SetPosition(Vector3(0, -0.5f, 0));
        ground->transform()->SetLocalScale(Vector3(20, 1, 20));
        ground->AddComponent<BoxCollider>();
        MakeManager();
        wall = CreateObject("Wall");
        wall->tag = "QuadTreeParent";
        wall->AddComponent<MeshRenderer>()->SetSharedMaterial(brick);
        const float plate = 0.4f;
        for (int row = 0; row < 7; ++row)
            for (int i = 0; i < 55; ++i) {
                SceneObject* p = CreateObject("plate", wall->transform());
                p->tag = "QuadTreePlate";
                p->transform()->SetLocalPosition(Vector3(0, (row + 0.5f) * plate, -11 + (i + 0.5f) * plate));
                p->transform()->SetLocalScale(Vector3(0.2f, plate, plate));
            }
        wall->AddComponent<DynamicStructure>();
        auto* surface = CreateObject("Navigation")->AddComponent<NavMeshSurface>();
        surface->buildOnStart = false;
        surface->BuildNavMesh();
        Nav().WaitForBuilds();
    }

    NavMeshPathStatus Status() {
        NavMeshPath p;
        NavMesh::CalculatePath(west, east, p);
        return p.status;
    }

    // A rocket-sized hit at the foot of the wall.
    void BlowHole() {
        DestructionManager::instance->DoDamage(HitAt(Vector3(0, 0.9f, 0)), 0.2f, 1.6f, nullptr, false, false);
    }

private:
    GamemodeManager::Gamemode saved = GamemodeManager::Gamemode::Demolition;
};

TEST_F(StructureNavigationTest, InSiegeAHoleBlownThroughTheWallOpensAPathWithinABoundedNumberOfSteps) {
    BuildWorld(GamemodeManager::Gamemode::Siege);
    ASSERT_EQ(Status(), NavMeshPathStatus::PathPartial) << "the intact wall closes the way";
    BlowHole();
    RunIteration();
    ASSERT_FALSE(DestructionManager::DestructionThreadBusy);
    ASSERT_GT(Nav().Stats().updateRequests, 0u);
    int steps = 0;
    while (Status() != NavMeshPathStatus::PathComplete && steps < 10) {
        engine().StepPhysicsOnly();
        ++steps;
    }
    EXPECT_EQ(Status(), NavMeshPathStatus::PathComplete) << "no way through the hole after " << steps << " steps";
    EXPECT_LE(steps, 5);
    // Only the tiles around the wall were rebuilt, not the map: 20 m of ground is 2 x 2 tiles or so.
    EXPECT_LE(Nav().Stats().tilesQueued, 2 * 9u);
}

TEST_F(StructureNavigationTest, InDemolitionDamageRebuildsNoNavigation) {
    BuildWorld(GamemodeManager::Gamemode::Demolition);
    uint64_t before = Nav().Stats().updateRequests;
    BlowHole();
    RunIteration();
    env.Frames(10);
    EXPECT_EQ(Nav().Stats().updateRequests, before);
    EXPECT_EQ(Status(), NavMeshPathStatus::PathPartial) << "the mesh keeps the wall";
}

TEST_F(StructureNavigationTest, ManyMeshChangesInOneStepRebuildOnce) {
    BuildWorld(GamemodeManager::Gamemode::Siege);
    auto* dyn = wall->GetComponent<DynamicStructure>();
    engine().StepPhysicsOnly();
    uint64_t before = Nav().Stats().updateRequests;
    for (int i = 0; i < 5; ++i) dyn->OnMeshChange();
    EXPECT_EQ(Nav().Stats().updateRequests, before + 1);
    engine().StepPhysicsOnly();
    dyn->OnMeshChange();
    dyn->OnMeshChange();
    EXPECT_EQ(Nav().Stats().updateRequests, before + 2);
}

TEST_F(StructureNavigationTest, AStructureRemovedWhileItsTilesAreBuildingLeavesThemWithoutIt) {
    BuildWorld(GamemodeManager::Gamemode::Siege);
    BlowHole();
    RunIteration();
    // The rebuild is with the worker now; the structure goes before its tiles are in use.
    ASSERT_TRUE(Nav().IsBuilding());
    Destroy(wall);
    for (int i = 0; i < 10; ++i) engine().StepPhysicsOnly();
    Nav().WaitForBuilds();
    EXPECT_FALSE(Nav().IsBuilding());
    EXPECT_EQ(Status(), NavMeshPathStatus::PathComplete);
    NavMeshPath p;
    NavMesh::CalculatePath(Vector3(0, 0, -8), Vector3(0, 0, 8), p);
    EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete);
    EXPECT_LT(p.Length(), 16.5f) << "straight along where the wall stood";
}

}  // namespace
