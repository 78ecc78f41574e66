/*
 * Plays out siege operator behaviour over many short frames in a small world: shooting and
 * searching for a player, sharing the find of a supply crate, and blasting through a wall that
 * closes the way. Each test builds the world and its navigation first, then places operators and
 * steps time with RunUntil until a state shows up in their public fields. Search positions and the
 * found crate live in the static SiegeAiManager, through which the operators influence one
 * another. The last suite checks that operators and wall markers survive only in siege mode.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "modes/SiegeAiFixture.h"
#include "platform/navigation/NavMeshLink.h"
#include "platform/scene/Time.h"

namespace {

class OperatorAiTest : public SiegeAiTest {
protected:
    // Frames of 0.02 s until `done` holds or `seconds` have passed; true when it held.
    template <class F>
    bool RunUntil(F done, float seconds) {
        // The condition is tested before each frame and once more after the last, so a state
        // reached in the final frame still counts. The time is simulated: 5 seconds are about 250
        // frames.
        for (float t = 0; t < seconds; t += 0.02f) {
            if (done()) return true;
            env.Frame(0.02f);
        }
        return done();
    }
};

TEST_F(OperatorAiTest, AnOperatorShootsASeenPlayerThenLingersFiveSecondsWhereItWasLastSeen) {
    World();
    BuildNavigation();
    // With a single search position, the goal the operator returns to at the end is known exactly.
    SiegeAiManager::PossibleSupplyPoints = {Vector3(-10, 0, -10)};
    SiegeOperatorAi* op = Operator(Vector3(0, 0, 0));
    ASSERT_NE(op, nullptr);
    SceneObject* player = Player(Vector3(0, 0, 6));
    env.Frame(0.02f);

    ASSERT_TRUE(RunUntil([&] { return playerHits >= 3; }, 5)) << "an operator 6 m from a visible player shoots it";
    EXPECT_EQ(op->DebugText, "Attacking Player");
    EXPECT_EQ(op->PointOfInterestPriority, 1);
    // Taken while the player is still visible, as the operator should go to this spot.
    const Vector3 lastSeen = player->transform()->position();

    // Out of sight: the operator goes to where it saw the player, lingers there, then searches again.
    player->SetActive(false);
    ASSERT_TRUE(RunUntil([&] { return op->DebugText == "Investigating"; }, 10));
    // Height is left out of both positions, so only the distance along the ground is compared.
    EXPECT_LT(Vector3::Distance(Vector3(op->transform()->position().x, 0, op->transform()->position().z),
                                Vector3(lastSeen.x, 0, lastSeen.z)),
              SiegeOperatorAi::kReached);
    const float arrived = Time::time;
    ASSERT_TRUE(RunUntil([&] { return op->DebugText != "Investigating"; }, 10));
    // The tolerance of 0.1 s is five frames, which allows for the steps in which the change of
    // state is noticed.
    EXPECT_NEAR(Time::time - arrived, SiegeOperatorAi::kLinger, 0.1f);
    ASSERT_TRUE(RunUntil([&] { return op->PointOfInterestPriority == 2; }, 1));
    ASSERT_TRUE(op->PointOfInterest.has_value());
    EXPECT_EQ(*op->PointOfInterest, SiegeAiManager::PossibleSupplyPoints[0]) << "back to searching the crates";
}

TEST_F(OperatorAiTest, OneOperatorSeeingTheCrateSendsEveryOperatorToIt) {
    World(40);
    BuildNavigation();
    SiegeSupply* crate = Crate(Vector3(0, 0, 4));
    // Candidates far from the crate; the first operator stands before the crate, the others are away searching.
    SiegeAiManager::PossibleSupplyPoints = {Vector3(15, 0, 15), Vector3(-15, 0, 15)};
    SiegeOperatorAi* seer = Operator(Vector3(0, 0, 0));
    SiegeOperatorAi* a = Operator(Vector3(12, 0, -12), 180);
    SiegeOperatorAi* b = Operator(Vector3(-12, 0, -12), 180);
    ASSERT_TRUE(seer && a && b);
    // Both operators are given a search goal by hand, so the test can show that the found crate
    // displaces it.
    a->PointOfInterest = Vector3(15, 0, 15);
    a->PointOfInterestPriority = 2;
    b->PointOfInterest = Vector3(-15, 0, 15);
    b->PointOfInterestPriority = 2;

    ASSERT_TRUE(RunUntil([&] { return SiegeAiManager::SuppliesFound(); }, 2));
    EXPECT_TRUE(log().Contains("Supplies found!"));
    EXPECT_EQ(waves->SupplyPoint.get(), crate->transform());
    ASSERT_TRUE(RunUntil([&] { return a->DebugText == "Attacking Supplies" && b->DebugText == "Attacking Supplies"; }, 2))
        << "operators whose goal was a searched position turn to the found crate";
    EXPECT_FALSE(a->PointOfInterest.has_value());
    // The one at the crate shoots it, at half the rate it would a player.
    ASSERT_TRUE(RunUntil([&] { return seer->DebugText == "Attacking Supplies" && seer->WeaponInterval > 0; }, 3));
    // Half the rate means twice the weapon's interval. The value is read after a shot has set it,
    // hence the wait for it to be above 0.
    EXPECT_NEAR(seer->WeaponInterval, seer->SelectedWeapon->Interval * 2, 0.05f);
}

TEST_F(OperatorAiTest, ABlockedWayIsBreachedByOneOperatorAndTheHoleGetsLinksAndAPath) {
    World(24);
    AiWall* marker = MarkedWall(0, 22);
    ASSERT_NE(marker, nullptr);
    BuildNavigation();
    const Vector3 west(-4, 0, 1), east(4, 0, -1);
    // The only search position lies behind the wall, so the operators have a reason to go through
    // it.
    SiegeAiManager::PossibleSupplyPoints = {east};
    std::vector<SiegeOperatorAi*> ops = {Operator(west, 90), Operator(Vector3(-5, 0, -2), 90), Operator(Vector3(-6, 0, 3), 90)};
    for (auto* o : ops) ASSERT_NE(o, nullptr);
    // The marker finds its solid segments in its own updates, so a few frames must pass before the
    // list is read.
    env.Frames(3, 0.02f);
    ASSERT_FALSE(marker->BlockedPositions.empty()) << "the intact wall is solid along its length";
    EXPECT_EQ(marker->LinkCount(), 0u);
    NavMeshPath path;
    NavMesh::CalculatePath(west, east, path);
    // The starting state has to be a closed way, or the complete path at the end would prove
    // nothing.
    ASSERT_EQ(path.status, NavMeshPathStatus::PathPartial) << "the wall closes the way";

    int mostBreaching = 0;
    bool chargePlaced = false;
    auto breaching = [&] {
        return static_cast<int>(std::count_if(ops.begin(), ops.end(), [](SiegeOperatorAi* o) { return o->BreachPoint.has_value(); }));
    };
    ASSERT_TRUE(RunUntil(
        [&] {
            // Sampled before every frame, because a count taken only at the end would miss two
            // operators that had breached at once for a while.
            mostBreaching = std::max(mostBreaching, breaching());
            for (auto* o : ops) chargePlaced = chargePlaced || o->BreachPlaced;
            return waves->breachesMade > 0;
        },
        30))
        << "the operators blow their way through";
    EXPECT_EQ(mostBreaching, 1) << "one operator breaches at a time";
    EXPECT_TRUE(chargePlaced);
    // The blast was a real damage request: the wall lost plates and its marker put links through the hole.
    ASSERT_TRUE(RunUntil([&] { return !DestructionManager::DestructionThreadBusy && marker->LinkCount() > 0; }, 5));
    for (int i = 0; i < 10; ++i) engine().StepPhysicsOnly();
    // The navigation mesh is rebuilt in the background. The path is asked for only after pending
    // builds have finished and one more step has run.
    Nav().WaitForBuilds();
    engine().StepPhysicsOnly();
    std::vector<NavMeshLink*> links = engine().FindObjectsOfType<NavMeshLink>();
    ASSERT_FALSE(links.empty());
    for (NavMeshLink* l : links) EXPECT_FLOAT_EQ(l->width, marker->SegmentWidth);
    NavMesh::CalculatePath(west, east, path);
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete) << "a way through the hole";
    // The plan ends once the charge is gone.
    ASSERT_TRUE(RunUntil([&] { return breaching() == 0; }, 5));
    for (auto* o : ops) EXPECT_FALSE(o->BreachPlaced);
}

struct ModeCase {
    GamemodeManager::Gamemode mode;
    bool kept;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << GamemodeManager::GamemodeName(c.mode); }

class AiOutsideSiegeTest : public SiegeAiTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(AiOutsideSiegeTest, BodiesAndWallMarkersExistOnlyInSiege) {
    // The mode must be set before the objects are created, since it decides whether they survive.
    GamemodeManager::CurrentGamemode = GetParam().mode;
    SiegeOperatorAi* op = Operator(Vector3(0, 0, 0));
    // A Ref turns null when its object is destroyed, whereas the raw pointer would dangle and
    // could not be tested.
    Ref<SiegeOperatorAi> kept = op;
    AiWall* marker = Marker(Vector3(0, 0, 5), 0, 4, 2.5f);
    Ref<AiWall> keptMarker = marker;
    env.Frame();
    EXPECT_EQ(static_cast<bool>(kept), GetParam().kept);
    EXPECT_EQ(static_cast<bool>(keptMarker), GetParam().kept);
    // Only entries that still refer to a marker are counted, so a null left behind in the list
    // does not matter.
    EXPECT_EQ(std::count_if(AiWall::AllWalls.begin(), AiWall::AllWalls.end(), [](const Ref<AiWall>& w) { return !!w; }),
              GetParam().kept ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, AiOutsideSiegeTest,
                         ::testing::Values(ModeCase{GamemodeManager::Gamemode::Demolition, false},
                                           ModeCase{GamemodeManager::Gamemode::Siege, true}),
                         [](const ::testing::TestParamInfo<ModeCase>& i) {
                             return GamemodeManager::GamemodeName(i.param.mode);
                         });

}  // namespace
