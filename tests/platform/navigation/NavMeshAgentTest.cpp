/*
 * Walks NavMeshAgent components over a small built ground and checks where they go, how fast, and
 * what they report about their path. Each test builds the ground and any walls first, then the
 * surface, then adds its agents, and runs one physics step before asking for a destination.
 * StepUntil drives the walks: its predicate runs before each step, so it both decides when to stop
 * and records what must hold on the way, such as top speed or closest distance. The last test
 * repeats one scene with fields no sensible agent would have.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "platform/navigation/NavFixture.h"
#include "platform/scene/Time.h"

namespace {

class NavAgentTest : public NavTest {
protected:
    // The position is set before the component is added, so the agent starts out from `at` and not
    // from the origin.
    NavMeshAgent* Agent(const Vector3& at, const std::string& name = "Agent") {
        SceneObject* o = CreateObject(name);
        o->transform()->SetPosition(at);
        return o->AddComponent<NavMeshAgent>();
    }

    // Physics steps until `done` holds, at most `maxSteps`; the number of steps taken.
    template <class F>
    int StepUntil(F&& done, int maxSteps) {
        // The predicate is asked before a step, not after the last one. With `maxSteps` 10 it is
        // asked at most ten times, and a goal reached by the tenth step still returns 10. A result
        // below `maxSteps` therefore proves that `done` held.
        int i = 0;
        for (; i < maxSteps && !done(); ++i) engine().StepPhysicsOnly();
        return i;
    }

    // Height is left out because an agent on the mesh need not stand at exactly the goal's y.
    // Compared in full, a small height difference could keep an arrival test from ever holding.
    static float Flat(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, 0, a.z - b.z).magnitude(); }
};

TEST_F(NavAgentTest, AnAgentWalksToItsDestinationWithACompletePath) {
    Ground();
    Surface();
    NavMeshAgent* a = Agent(Vector3(-6, 0, -6));
    engine().StepPhysicsOnly();
    ASSERT_TRUE(a->isOnNavMesh());
    const Vector3 goal(5, 0, 4);
    ASSERT_TRUE(a->SetDestination(goal));
    // SetDestination only accepts the request. Until a step has delivered the path there is no
    // length to report, so the remaining distance reads infinite and not 0, which would look like
    // an arrival.
    EXPECT_TRUE(a->pathPending());
    EXPECT_TRUE(std::isinf(a->remainingDistance()));
    engine().StepPhysicsOnly();
    EXPECT_FALSE(a->pathPending());
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
    float first = a->remainingDistance();
    // On open ground the path is the straight line: 11 m along x and 10 m along z give sqrt(221),
    // about 14.87 m.
    EXPECT_NEAR(first, Flat(Vector3(-6, 0, -6), goal), 0.5f);
    float topSpeed = 0;
    int steps = StepUntil(
        [&] {
            // Sampled at every check, so the two limits below cover the whole walk and not just
            // its end.
            topSpeed = std::max(topSpeed, a->velocity().magnitude());
            return Flat(a->transform()->position(), goal) < 0.1f;
        },
        1000);
    EXPECT_LT(steps, 1000) << "did not arrive";
    EXPECT_LE(topSpeed, a->speed + 0.01f);
    // The lower limit shows that the agent really gets up to its pace; an agent that crept along
    // would pass the upper limit alone.
    EXPECT_GT(topSpeed, a->speed * 0.8f);
    // Walking the 14.9 m takes at least that distance over the top speed.
    EXPECT_GE(steps * Time::fixedDeltaTime, first / a->speed);
    EXPECT_LT(a->remainingDistance(), 0.2f);
    EXPECT_NEAR(a->transform()->position().y, 0, 0.25f);
}

TEST_F(NavAgentTest, AnAgentWalksAroundAWallNeverThroughIt) {
    Ground();
    WallAlongX(-5, 5);
    Surface();
    NavMeshAgent* a = Agent(Vector3(0, 0, -3));
    engine().StepPhysicsOnly();
    ASSERT_TRUE(a->SetDestination(Vector3(0, 0, 3)));
    // Once set, the flag stays set, so a single step inside the wall fails the test even if the
    // agent comes out again.
    bool inside = false;
    int steps = StepUntil(
        [&] {
            Vector3 p = a->transform()->position();
            // The wall reaches 0.2 to each side of z = 0. Half the radius is added, so cutting a
            // corner slightly is allowed but entering the wall is not: with a radius of 0.35 the
            // band is |z| < 0.375.
            inside = inside || (std::fabs(p.x) < 5 && std::fabs(p.z) < 0.2f + a->radius * 0.5f);
            return Flat(p, Vector3(0, 0, 3)) < 0.1f;
        },
        2000);
    EXPECT_LT(steps, 2000);
    EXPECT_FALSE(inside);
}

TEST_F(NavAgentTest, AnUnreachableDestinationGivesAPartialPathAndTheAgentStopsAtTheWall) {
    Ground();
    // The wall is longer than the ground is wide, which leaves no way round either end.
    WallAlongX(-11, 11);
    Surface();
    NavMeshAgent* a = Agent(Vector3(2, 0, -5));
    engine().StepPhysicsOnly();
    ASSERT_TRUE(a->SetDestination(Vector3(2, 0, 5)));
    StepUntil([&] { return !a->pathPending(); }, 10);
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathPartial);
    // Low speed alone would already hold before the agent has set off, so it must also be near the
    // wall. The step count is not checked here; the two limits on z below decide.
    StepUntil([&] { return a->transform()->position().z > -0.6f && a->velocity().magnitude() < 0.05f; }, 1000);
    EXPECT_LT(a->transform()->position().z, -0.2f);
    // Together the limits ask for a stop between z = -1.2 and z = -0.2, where the near face of the
    // wall is.
    EXPECT_GT(a->transform()->position().z, -1.2f);
}

// An AI asks for its destination every frame. The search must go on rather than restart each time, or a path
// that takes more than one step's search (far, or to a walled-in point) stays pending for ever.
TEST_F(NavAgentTest, TheSameDestinationAskedEveryStepStillGetsItsPathStatus) {
    struct Case {
        const char* what;
        Vector3 goal;
        NavMeshPathStatus status;
    };
    const Case cases[] = {{"inside a walled yard", Vector3(20, 0, 20), NavMeshPathStatus::PathPartial},
                          {"across the field", Vector3(22, 0, -24), NavMeshPathStatus::PathComplete}};
    // The start and the goals lie up to 26 m from the centre, so this test needs a larger ground
    // than the others.
    Ground(60);
    // A closed yard 5 m square round (20, 20).
    Box("Yard South", Vector3(20, 1.5f, 17.5f), Vector3(5.4f, 3, 0.4f));
    // Each wall's centre is 2.5 m from the middle of the yard. The length of 5.4 is the 5 m side
    // plus one wall thickness of 0.4, so neighbouring walls overlap at the corners and leave no
    // gap to slip through.
    Box("Yard North", Vector3(20, 1.5f, 22.5f), Vector3(5.4f, 3, 0.4f));
    Box("Yard West", Vector3(17.5f, 1.5f, 20), Vector3(0.4f, 3, 5.4f));
    Box("Yard East", Vector3(22.5f, 1.5f, 20), Vector3(0.4f, 3, 5.4f));
    // Rows of pillars: many polygons between the agent and the goals.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) Box("Pillar", Vector3(-20 + 6.0f * i, 1.5f, -20 + 6.0f * j), Vector3(1, 3, 1));
    Surface();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavMeshAgent* a = Agent(Vector3(-26, 0, -26), c.what);
        engine().StepPhysicsOnly();
        ASSERT_TRUE(a->isOnNavMesh());
        const int steps = StepUntil(
            [&] {
                // The same goal is asked for before every step, and the pending flag is read
                // straight after. A request that threw away the search or its answer would read as
                // pending each time and run into the 600 steps.
                a->SetDestination(c.goal);
                return !a->pathPending();
            },
            600);
        EXPECT_LT(steps, 600) << "still pending";
        EXPECT_EQ(a->pathStatus(), c.status);
        Destroy(a->gameObject());
        // The next case starts at the same point, so the old agent is removed and a step run
        // before another one is put there.
        engine().StepPhysicsOnly();
    }
}

TEST_F(NavAgentTest, AnAgentWarpedOffTheMeshReportsAnInvalidPathAndComesBackWithAWarpOnIt) {
    Ground();
    Surface();
    NavMeshAgent* a = Agent(Vector3(0, 0, 0));
    engine().StepPhysicsOnly();
    ASSERT_TRUE(a->SetDestination(Vector3(4, 0, 0)));
    engine().StepPhysicsOnly();

    // The agent has a path when it is warped, so the old path must be given up too. Warp returns
    // false because there is no mesh near the point, yet it still moves the transform there.
    EXPECT_FALSE(a->Warp(Vector3(60, 10, 60)));
    EXPECT_FALSE(a->isOnNavMesh());
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathInvalid);
    EXPECT_EQ(a->transform()->position(), Vector3(60, 10, 60));
    EXPECT_FALSE(a->SetDestination(Vector3(2, 0, 2)));
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathInvalid);
    // A path from the agent starts where the agent stands, so this fails as well although the
    // target is on the mesh.
    NavMeshPath p;
    EXPECT_FALSE(a->CalculatePath(Vector3(2, 0, 2), p));
    env.Frames(10);
    EXPECT_EQ(a->transform()->position(), Vector3(60, 10, 60)) << "it stays where it was put";

    // The point is 0.3 m above the ground, which is close enough for the agent to be put on the
    // mesh. After that it accepts destinations again.
    EXPECT_TRUE(a->Warp(Vector3(-3, 0.3f, 1)));
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_NEAR(a->transform()->position().x, -3, 0.05f);
    EXPECT_TRUE(a->SetDestination(Vector3(2, 0, 2)));
}

TEST_F(NavAgentTest, AnAgentCrossesALinkThroughAWallAtItsOwnSpeedAndSaysSo) {
    Ground();
    WallAlongX(-11, 11);
    Surface();
    auto* link = CreateObject("Link")->AddComponent<NavMeshLink>();
    // The link's object stays at the origin, so these points are the same in its own space and in
    // the world: one metre to each side of the wall.
    link->startPoint = Vector3(0, 0, -1);
    link->endPoint = Vector3(0, 0, 1);
    // The link becomes part of the mesh through a build, so the builds must settle before the path
    // is asked for.
    SettleBuilds();
    NavMeshAgent* a = Agent(Vector3(3, 0, -5));
    engine().StepPhysicsOnly();
    const Vector3 goal(-3, 0, 5);
    ASSERT_TRUE(a->SetDestination(goal));
    StepUntil([&] { return !a->pathPending(); }, 10);
    // The wall spans the ground, so only a route over the link can be complete. Start and goal are
    // at x = 3 and x = -3, which makes the agent turn towards the link at x = 0.
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);

    int linkSteps = 0;
    float fastestOnLink = 0;
    Vector3 last = a->transform()->position();
    int steps = StepUntil(
        [&] {
            Vector3 p = a->transform()->position();
            if (a->isOnOffMeshLink()) {
                // From the second step on: the first moved before anyone could see the agent on the link.
                if (++linkSteps > 1) fastestOnLink = std::max(fastestOnLink, (p - last).magnitude() / Time::fixedDeltaTime);
                // What the AI body does on a link: a third of its pace.
                a->speed = 3.5f / 3;
            } else {
                // The slower pace must not outlast the link, or the rest of the walk would be done
                // at a third of the speed.
                a->speed = 3.5f;
            }
            // Updated on and off the link alike, so `p - last` is the distance of exactly one
            // step, also on the first check after the agent gets onto the link.
            last = p;
            return Flat(p, goal) < 0.1f;
        },
        3000);
    EXPECT_LT(steps, 3000) << "did not get through";
    EXPECT_FALSE(a->isOnOffMeshLink());
    // About 2 m of link at 1.17 m/s: well over a second on it, never faster than the slowed pace.
    EXPECT_GE(linkSteps * Time::fixedDeltaTime, 1.0f);
    // The limit is 1.167 + 0.05, about 1.22 m/s. An agent that ignored the change of speed on the
    // link would show up to 3.5.
    EXPECT_LE(fastestOnLink, 3.5f / 3 + 0.05f);
}

TEST_F(NavAgentTest, AgentsWalkingAtEachOtherPassWithoutOverlapping) {
    Ground();
    Surface();
    // Both walk the same line towards each other's start. Without avoidance they would meet
    // head-on and the closest distance would drop to about 0.
    NavMeshAgent* a = Agent(Vector3(-6, 0, 0), "A");
    NavMeshAgent* b = Agent(Vector3(6, 0, 0), "B");
    engine().StepPhysicsOnly();
    ASSERT_TRUE(a->SetDestination(Vector3(6, 0, 0)));
    ASSERT_TRUE(b->SetDestination(Vector3(-6, 0, 0)));
    float closest = 1e9f;
    int steps = StepUntil(
        [&] {
            closest = std::min(closest, Flat(a->transform()->position(), b->transform()->position()));
            return Flat(a->transform()->position(), Vector3(6, 0, 0)) < 0.3f &&
                   Flat(b->transform()->position(), Vector3(-6, 0, 0)) < 0.3f;
        },
        2000);
    EXPECT_LT(steps, 2000);
    // A little squeezing is allowed: with two radii of 0.35 the centres must stay more than 0.595
    // m apart.
    EXPECT_GT(closest, (a->radius + b->radius) * 0.85f);
}

TEST_F(NavAgentTest, AnAgentStopsAtItsStoppingDistance) {
    Ground();
    Surface();
    NavMeshAgent* a = Agent(Vector3(-6, 0, 0));
    a->stoppingDistance = 2;
    engine().StepPhysicsOnly();
    ASSERT_TRUE(a->SetDestination(Vector3(6, 0, 0)));
    // With a stopping distance of 2 the agent should halt near x = 4. The test on x keeps the
    // standstill before the walk from counting as the stop.
    StepUntil([&] { return a->transform()->position().x > 3 && a->velocity().magnitude() < 0.01f; }, 1000);
    // The extra frames would show an agent that keeps creeping towards the goal after it seemed to
    // stop.
    env.Frames(20);
    float d = Flat(a->transform()->position(), Vector3(6, 0, 0));
    EXPECT_LE(d, 2.05f);
    EXPECT_GE(d, 1.2f) << "it stopped where it was told, not at the destination";
    // Stopping short by choice does not make the path partial; the status describes the route, not
    // how much of it was walked.
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
}

TEST_F(NavAgentTest, ADisabledAgentLeavesItsTransformAlone) {
    Ground();
    Surface();
    NavMeshAgent* a = Agent(Vector3(0, 0, 0));
    engine().StepPhysicsOnly();
    ASSERT_TRUE(a->SetDestination(Vector3(5, 0, 0)));
    // Disabled in the middle of a walk, so an agent that still followed its path would move the
    // transform set on the next line.
    a->SetEnabled(false);
    a->transform()->SetPosition(Vector3(-2, 1, 3));
    env.Frames(20);
    EXPECT_EQ(a->transform()->position(), Vector3(-2, 1, 3));
    EXPECT_FALSE(a->isOnNavMesh());
    EXPECT_FALSE(a->SetDestination(Vector3(1, 0, 0)));
}

}  // namespace

namespace {

struct BadAgentCase {
    const char* name;
    float speed, acceleration, radius, height, baseOffset;
    int priority;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const BadAgentCase& c, std::ostream* os) { *os << c.name; }

// NavTest already is a test fixture, so only WithParamInterface is added; TestWithParam would
// bring in a second Test base.
class NavAgentBadValuesTest : public NavTest, public ::testing::WithParamInterface<BadAgentCase> {};

// Agent fields come from content: whatever they hold, the agent stays somewhere finite and nothing breaks.
TEST_P(NavAgentBadValuesTest, AnAgentWithOddFieldsStaysFiniteAndOthersStillWalk) {
    const BadAgentCase& c = GetParam();
    Ground();
    Surface();
    SceneObject* o = CreateObject("Odd");
    o->transform()->SetPosition(Vector3(-3, 0, 0));
    auto* odd = o->AddComponent<NavMeshAgent>();
    odd->speed = c.speed;
    odd->acceleration = c.acceleration;
    odd->radius = c.radius;
    odd->height = c.height;
    odd->baseOffset = c.baseOffset;
    odd->avoidancePriority = c.priority;
    SceneObject* n = CreateObject("Normal");
    n->transform()->SetPosition(Vector3(3, 0, -3));
    auto* normal = n->AddComponent<NavMeshAgent>();
    engine().StepPhysicsOnly();
    // The result is left unchecked, because with such fields either answer is acceptable. The
    // straight ways of the two agents cross near (-1, 1), so the odd one can also disturb the
    // normal one's avoidance.
    odd->SetDestination(Vector3(3, 0, 3));
    ASSERT_TRUE(normal->SetDestination(Vector3(-3, 0, 3)));
    for (int i = 0; i < 400; ++i) engine().StepPhysicsOnly();
    EXPECT_TRUE(IsFinite(o->transform()->position()));
    EXPECT_TRUE(IsFinite(odd->velocity()));
    // The target takes the agent's own y, so only the distance on the ground counts.
    EXPECT_LT((n->transform()->position() - Vector3(-3, n->transform()->position().y, 3)).magnitude(), 0.6f);
}

const float kNan = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
// The names become part of the test names, so they must be unique and made of letters and digits,
// without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Cases, NavAgentBadValuesTest,
                         ::testing::Values(BadAgentCase{"NotANumberSpeed", kNan, 8, 0.35f, 1.8f, 0, 50},
                                           BadAgentCase{"InfiniteAcceleration", 3.5f, kInf, 0.35f, 1.8f, 0, 50},
                                           BadAgentCase{"NegativeEverything", -1, -1, -1, -1, -1, -5},
                                           BadAgentCase{"HugeRadius", 3.5f, 8, 1000, 1.8f, 0, 500},
                                           BadAgentCase{"InfiniteOffset", 3.5f, 8, 0.35f, 1.8f, kInf, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
