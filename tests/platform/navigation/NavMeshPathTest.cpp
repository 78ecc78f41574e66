/*
 * Checks path searches on built meshes without any agent: routes round walls, partial and invalid
 * results, links, carving obstacles and rebuilt tiles. The usual pattern is to build the scene,
 * take the path's status as a baseline, change one thing and ask again between the same points. A
 * change counts only once the mesh has caught up, so tests step the engine or wait for builds
 * between the change and the question. The last tests cover surfaces with odd fields and a surface
 * made after an earlier one is gone.
 */
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "platform/core/Mathf.h"
#include "platform/navigation/NavFixture.h"

namespace {

TEST_F(NavTest, APathGoesAroundAWallAndNeverThroughIt) {
    Ground();
    WallAlongX(-5, 5);
    Surface();
    // Straight through the wall this would be 6 m. Round an end at x = 5 it is at least 2 *
    // sqrt(25 + 9), about 11.66 m, which is the limit used for the length below.
    NavMeshPath p = PathBetween(Vector3(0, 0, -3), Vector3(0, 0, 3));
    ASSERT_EQ(p.status, NavMeshPathStatus::PathComplete) << NavMeshPathStatusName(p.status);
    // Start, at least one turn at the wall's end, and finish; a path with only two corners would
    // be a straight line through the wall.
    ASSERT_GE(p.corners.size(), 3u);
    EXPECT_FALSE(PathCrossesRect(p, -5, 5, -0.2f, 0.2f));
    // Around an end: at least out to the wall's end plus the agent radius, and back.
    EXPECT_GT(p.Length(), 2 * std::sqrt(5.0f * 5 + 3 * 3));
    EXPECT_NEAR(p.corners.front().z, -3, 0.3f);
    EXPECT_NEAR(p.corners.back().z, 3, 0.3f);
}

TEST_F(NavTest, AWallAcrossTheWholeGroundMakesThePathPartialUpToTheWall) {
    Ground();
    WallAlongX(-11, 11);
    Surface();
    NavMeshPath p = PathBetween(Vector3(0, 0, -3), Vector3(0, 0, 3));
    ASSERT_EQ(p.status, NavMeshPathStatus::PathPartial) << NavMeshPathStatusName(p.status);
    // A partial path is still usable: its corners lead to the point where the way ends.
    ASSERT_FALSE(p.corners.empty());
    // It stops on this side, within the agent radius and a cell of the wall.
    EXPECT_LT(p.corners.back().z, -0.2f);
    EXPECT_GT(p.corners.back().z, -1.0f);
}

TEST_F(NavTest, PointsOffTheMeshOrNotFiniteGiveAnInvalidPath) {
    Ground();
    Surface();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Vector3 from, to;
    };
    // The first two points are finite but too far from the mesh to be matched to it. The other two
    // must be turned down although one bad coordinate is all that is wrong with them.
    const Case cases[] = {
        {"start far above", Vector3(0, 30, 0), Vector3(2, 0, 2)},
        {"target far outside", Vector3(0, 0, 0), Vector3(80, 0, 0)},
        {"start not a number", Vector3(nan, 0, 0), Vector3(2, 0, 2)},
        {"target infinite", Vector3(0, 0, 0), Vector3(0, std::numeric_limits<float>::infinity(), 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshPath p;
        // A leftover corner is put in first, so the test also shows that a failed search empties
        // the path it was given. A caller that reuses a path then cannot follow the old one.
        p.corners.push_back(Vector3::one);
        EXPECT_FALSE(NavMesh::CalculatePath(c.from, c.to, p));
        EXPECT_EQ(p.status, NavMeshPathStatus::PathInvalid);
        EXPECT_TRUE(p.corners.empty());
    }
}

TEST_F(NavTest, ALinkAcrossAWallMakesThePathCompleteAndRemovingItMakesItPartialAgain) {
    Ground();
    WallAlongX(-11, 11);
    Surface();
    const Vector3 from(3, 0, -4), to(-3, 0, 4);
    // The baseline: without the link there is no way through, so a complete path later can only be
    // owed to the link.
    ASSERT_EQ(PathBetween(from, to).status, NavMeshPathStatus::PathPartial);

    SceneObject* holder = CreateObject("Link");
    // The link's points are relative to its object. With the holder at x = 1 the ends lie at (1,
    // 0, -1) and (1, 0, 1) in the world.
    holder->transform()->SetPosition(Vector3(1, 0, 0));
    auto* link = holder->AddComponent<NavMeshLink>();
    link->startPoint = Vector3(0, 0, -1);
    link->endPoint = Vector3(0, 0, 1);
    link->SetWidth(0.45f);
    SettleBuilds();
    NavMeshPath through = PathBetween(from, to);
    ASSERT_EQ(through.status, NavMeshPathStatus::PathComplete) << NavMeshPathStatusName(through.status);
    // The way goes over the link's two ends.
    bool nearStart = false, nearEnd = false;
    // Each corner is compared using its own y, so only the distance on the ground matters, not the
    // height the mesh happens to have there.
    for (const Vector3& c : through.corners) {
        nearStart = nearStart || (c - Vector3(1, c.y, -1)).magnitude() < 0.5f;
        nearEnd = nearEnd || (c - Vector3(1, c.y, 1)).magnitude() < 0.5f;
    }
    EXPECT_TRUE(nearStart && nearEnd);

    Destroy(link);
    // The step comes before the wait, so that the removal is noticed and there is a build to wait
    // for. The obstacle test keeps the same order.
    engine().StepPhysicsOnly();
    SettleBuilds();
    EXPECT_EQ(PathBetween(from, to).status, NavMeshPathStatus::PathPartial);
}

TEST_F(NavTest, AOneWayLinkIsCrossedOnlyFromItsStart) {
    Ground();
    WallAlongX(-11, 11);
    Surface();
    auto* link = CreateObject("Link")->AddComponent<NavMeshLink>();
    link->startPoint = Vector3(0, 0, -1);
    link->endPoint = Vector3(0, 0, 1);
    link->bidirectional = false;
    SettleBuilds();
    EXPECT_EQ(PathBetween(Vector3(2, 0, -4), Vector3(2, 0, 4)).status, NavMeshPathStatus::PathComplete);
    // The same two points the other way round. The link is there but cannot be entered from its
    // end, so the wall stops the path again.
    EXPECT_EQ(PathBetween(Vector3(2, 0, 4), Vector3(2, 0, -4)).status, NavMeshPathStatus::PathPartial);
}

TEST_F(NavTest, ACarvingObstacleBlocksADoorwayUntilItIsMovedAway) {
    Ground();
    // A wall across the ground with a 2 m doorway in the middle.
    WallAlongX(-11, -1, "Wall West");
    WallAlongX(1, 11, "Wall East");
    Surface();
    const Vector3 from(0, 0, -4), to(0, 0, 4);
    ASSERT_EQ(PathBetween(from, to).status, NavMeshPathStatus::PathComplete);

    SceneObject* o = CreateObject("Barrier");
    o->transform()->SetPosition(Vector3(0, 1, 0));
    auto* obstacle = o->AddComponent<NavMeshObstacle>();
    // The obstacle spans x from -1.2 to 1.2, so it overlaps both sides of the doorway between -1
    // and 1 and leaves no strip to pass along.
    obstacle->size = Vector3(2.4f, 2, 0.6f);
    engine().StepPhysicsOnly();
    SettleBuilds();
    EXPECT_EQ(PathBetween(from, to).status, NavMeshPathStatus::PathComplete) << "a non-carving obstacle changes nothing";

    obstacle->carving = true;
    engine().StepPhysicsOnly();
    SettleBuilds();
    EXPECT_EQ(PathBetween(from, to).status, NavMeshPathStatus::PathPartial);

    // The obstacle still carves, but now covers x from 4.8 to 7.2, away from the straight way
    // through the door. The doorway must therefore be given back when its old hole is closed.
    o->transform()->SetPosition(Vector3(6, 1, -3));
    engine().StepPhysicsOnly();
    SettleBuilds();
    EXPECT_EQ(PathBetween(from, to).status, NavMeshPathStatus::PathComplete);
}

TEST_F(NavTest, AChangedColliderIsSeenOnlyAfterItsTilesAreRebuilt) {
    Ground();
    SceneObject* wall = WallAlongX(-11, 11);
    NavMeshSurface* surface = Surface();
    const Vector3 from(0, 0, -4), to(0, 0, 4);
    ASSERT_EQ(PathBetween(from, to).status, NavMeshPathStatus::PathPartial);

    // Taken before the move, since the tiles to rebuild are those where the wall stood. Afterwards
    // the bounds would lie around z = 30, outside the map.
    Bounds before = wall->GetComponent<BoxCollider>()->bounds();
    wall->transform()->SetPosition(Vector3(0, 1.5f, 30));  // out of the map
    EXPECT_EQ(PathBetween(from, to).status, NavMeshPathStatus::PathPartial) << "the old tiles stay until rebuilt";
    surface->UpdateNavMesh(before);
    // The worker builds while the steps go on; the change is in use within the latency bound.
    for (int i = 0; i <= 4; ++i) engine().StepPhysicsOnly();
    // Nothing waits for the builds here: the five steps alone must bring the new tiles into use.
    EXPECT_EQ(PathBetween(from, to).status, NavMeshPathStatus::PathComplete);
}

TEST_F(NavTest, SamplePositionFindsTheWalkableTopWithinTheDistanceOnly) {
    Ground();
    Surface();
    NavMeshHit hit;
    // The point is 0.8 m above the ground and the search reaches 1 m, so the ground is found. From
    // a height of 5 m, as below, it is out of reach.
    ASSERT_TRUE(NavMesh::SamplePosition(Vector3(1, 0.8f, 2), hit, 1));
    EXPECT_NEAR(hit.position.x, 1, 0.05f);
    EXPECT_NEAR(hit.position.z, 2, 0.05f);
    EXPECT_NEAR(hit.position.y, 0, 0.25f);
    EXPECT_FALSE(NavMesh::SamplePosition(Vector3(1, 5, 2), hit, 1));
    // The same `hit` was filled by the successful search above, so this shows that a failed one
    // clears the flag.
    EXPECT_FALSE(hit.hit);
}

}  // namespace

namespace {

struct BadSurfaceCase {
    const char* name;
    float voxelSize, agentRadius, agentHeight, agentSlope;
    int tileSize;
};
void PrintTo(const BadSurfaceCase& c, std::ostream* os) { *os << c.name; }

class NavSurfaceBadValuesTest : public NavTest, public ::testing::WithParamInterface<BadSurfaceCase> {};

// Surface fields come from content: odd values are brought into range and the ground is still walkable.
TEST_P(NavSurfaceBadValuesTest, ASurfaceWithOddFieldsStillBuildsTheGround) {
    const BadSurfaceCase& c = GetParam();
    Ground();
    auto* s = CreateObject("Navigation")->AddComponent<NavMeshSurface>();
    // The surface must not build by itself; the only build is the one asked for below, once all
    // the odd fields are set.
    s->buildOnStart = false;
    s->voxelSize = c.voxelSize;
    s->agentRadius = c.agentRadius;
    s->agentHeight = c.agentHeight;
    s->agentSlope = c.agentSlope;
    s->tileSize = c.tileSize;
    s->BuildNavMesh();
    // BuildNavMesh leaves the work to the worker, so a path asked for without waiting could find
    // no mesh yet.
    Nav().WaitForBuilds();
    NavMeshPath p = PathBetween(Vector3(-5, 0, -5), Vector3(5, 0, 5));
    EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete) << NavMeshPathStatusName(p.status);
}

// Each case combines two odd values with ordinary ones for the rest, so a failure points to one of
// those two.
INSTANTIATE_TEST_SUITE_P(Cases, NavSurfaceBadValuesTest,
                         ::testing::Values(BadSurfaceCase{"NotANumberVoxelAndNoTile", std::nanf(""), 0.35f, 1.8f, 45, 0},
                                           BadSurfaceCase{"NegativeRadiusSteepSlope", 0.2f, -1, 1.8f, 200, 64},
                                           BadSurfaceCase{"InfiniteHeightHugeTiles", 0.2f, 0.35f, INFINITY, 45, 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST_F(NavTest, ASurfaceMadeAfterTheLastOneWentBuildsTheWorldAsItIsNow) {
    Ground();
    SceneObject* wall = WallAlongX(-11, 11);
    NavMeshSurface* first = Surface();
    ASSERT_EQ(PathBetween(Vector3(0, 0, -4), Vector3(0, 0, 4)).status, NavMeshPathStatus::PathPartial);
    Destroy(first->gameObject());
    Destroy(wall);
    env.Frame();
    // Both points lie on the same side of where the wall stood, so only the lack of a mesh can
    // make this path invalid.
    EXPECT_EQ(PathBetween(Vector3(0, 0, -4), Vector3(0, 0, -2)).status, NavMeshPathStatus::PathInvalid)
        << "no surface, no mesh";
    Surface();
    // The wall went while no surface existed and nobody reported its tiles as changed. The new
    // surface has to collect the colliders afresh; geometry kept from the first one would still
    // block the way.
    EXPECT_EQ(PathBetween(Vector3(0, 0, -4), Vector3(0, 0, 4)).status, NavMeshPathStatus::PathComplete);
}

}  // namespace
