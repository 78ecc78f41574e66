/*
 * Checks the markers that tell siege operators where a wall can be breached. The first two suites
 * take a marker by itself: where its segments lie, and which boxes over a segment count as
 * blocking it. The last group fills a marker's list of solid segments by hand and asks the static
 * GetBreachingPointFromOutside for a place to stand and a place for the charge. That choice is
 * random, so those tests draw repeatedly and check every result.
 */
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "modes/SiegeAiFixture.h"
#include "platform/core/Random.h"

namespace {

// One marker length and spacing, with the distances at which segments are expected.
struct SegmentCase {
    const char* name;
    float length, spacing;
    std::vector<float> at;  // distances from EndOne
};
// GoogleTest calls this to show the parameter in messages; without it a struct is printed as raw
// bytes.
void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class AiWallSegmentTest : public SiegeAiTest, public ::testing::WithParamInterface<SegmentCase> {};

TEST_P(AiWallSegmentTest, SegmentsRunFromEndOneAtTheSpacingAndStopBeforeEndTwo) {
    const SegmentCase& c = GetParam();
    AiWall* w = Marker(Vector3(0, 0, 0), 0, c.length, 2.5f);
    ASSERT_NE(w, nullptr);
    w->SegmentSpacing = c.spacing;
    std::vector<Vector3> points = w->GetHolePositions();
    ASSERT_EQ(points.size(), c.at.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // The marker is centred on the origin, so EndOne lies at minus half the length. With
        // length 2, the segment at 0.6 is expected at x = -0.4.
        EXPECT_NEAR(points[i].x, -c.length / 2 + c.at[i], 1e-4f) << i;
    }
    // A spacing of 0 or less could never step towards EndTwo, so no points and a warning are
    // expected.
    if (c.spacing <= 0) {
        EXPECT_TRUE(log().Contains("segment spacing of 0 or less", LogLevel::Warning));
    }
}

// A segment that would fall exactly on EndTwo is left out: 1.2 m at 0.6 gives 0 and 0.6 but not
// 1.2.
INSTANTIATE_TEST_SUITE_P(Walls, AiWallSegmentTest,
                         ::testing::Values(SegmentCase{"TwoMetres", 2, 0.6f, {0, 0.6f, 1.2f, 1.8f}},
                                           SegmentCase{"ShorterThanASpacing", 0.5f, 0.6f, {0}},
                                           SegmentCase{"ExactlyTwoSpacings", 1.2f, 0.6f, {0, 0.6f}},
                                           SegmentCase{"ZeroSpacing", 2, 0, {}},
                                           SegmentCase{"NegativeSpacing", 2, -1, {}}),
                         [](const ::testing::TestParamInfo<SegmentCase>& i) { return std::string(i.param.name); });

struct ProbeCase {
    const char* name;
    float bottom, top;  // of a structure box over the segment, metres above the base point
    bool structure;     // tagged as a structure root
    bool blocked;
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class AiWallProbeTest : public SiegeAiTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(AiWallProbeTest, OnlyStructureInsideTheProbedSpaceBlocksASegment) {
    const ProbeCase& c = GetParam();
    AiWall* w = Marker(Vector3(0, 0, 0), 0, 2, 2.5f);
    ASSERT_NE(w, nullptr);
    SceneObject* box = CreateObject("Piece");
    if (c.structure) box->tag = "QuadTreeParent";
    // The box is placed by its centre and scaled to its height: 1.6 to 2.5 gives a centre at 2.05
    // and a height of 0.9.
    box->transform()->SetPosition(Vector3(0, (c.bottom + c.top) / 2, 0));
    box->transform()->SetLocalScale(Vector3(0.6f, c.top - c.bottom, 0.2f));
    box->AddComponent<BoxCollider>();
    // No physics step runs before the query, so the collider's new position and scale are passed
    // on by hand.
    Physics::SyncTransforms();
    EXPECT_EQ(w->HoleBlocked(Vector3(0, 0, 0), w->SegmentHeight), c.blocked);
}

// The pairs close in on the edges of the probed space: its lower edge lies between 0.2 and 0.3 m,
// its upper one between 1.6 and 1.7 m. The untagged box fills the whole opening and still does not
// block.
INSTANTIATE_TEST_SUITE_P(Openings, AiWallProbeTest,
                         ::testing::Values(ProbeCase{"SolidWall", 0, 2.5f, true, true},
                                           ProbeCase{"SillReachingIn", 0, 0.3f, true, true},
                                           ProbeCase{"SillBelowTheProbe", 0, 0.2f, true, false},
                                           ProbeCase{"LintelReachingIn", 1.6f, 2.5f, true, true},
                                           ProbeCase{"LintelAboveTheProbe", 1.7f, 2.5f, true, false},
                                           ProbeCase{"SomethingElseInTheHole", 0, 2.5f, false, false}),
                         [](const ::testing::TestParamInfo<ProbeCase>& i) { return std::string(i.param.name); });

class BreachingPointTest : public SiegeAiTest {
protected:
    // A marker along x at z = 0 facing +z whose listed solid segments are `count` points 0.6 m apart.
    AiWall* Listed(int count) {
        AiWall* w = Marker(Vector3(0, 0, 0), 0, 0.6f * count, 2.5f);
        // This frame has to come before the list is filled, or the marker's own first update would
        // replace the points set below.
        env.Frame(0.02f);  // its own first update finds nothing solid here
        w->BlockedPositions.clear();
        // The points start at the marker's end and run along x: three of them lie at -0.9, -0.3
        // and 0.3.
        for (int i = 0; i < count; ++i) w->BlockedPositions.push_back(Vector3(-0.3f * count + 0.6f * i, 0, 0));
        return w;
    }
};

TEST_F(BreachingPointTest, TheApproachIsOneMetreOutOnTheAskersSideAndTheChargeOneMetreUp) {
    World(30);
    BuildNavigation();
    SiegeOperatorAi* op = Operator(Vector3(0, 0, 6));
    ASSERT_NE(op, nullptr);
    AiWall* w = Listed(3);
    struct Side {
        Vector3 from;
        float z;  // of every approach point
    };
    for (const Side& s : {Side{Vector3(0, 0, 6), 1}, Side{Vector3(0, 0, -6), -1}}) {
        for (int draw = 0; draw < 10; ++draw) {
            // The goal is always on the far side of the wall from the asker, so the sign of the
            // approach's z shows whose side was taken.
            BreachingResult r = AiWall::GetBreachingPointFromOutside(s.from, Vector3(0, 0, -s.z * 8), op->ai->Agent());
            ASSERT_TRUE(r.approach.has_value());
            EXPECT_NEAR(r.approach->z, s.z, 1e-4f);
            // The charge must be one metre above a listed point, and the approach must share that
            // same point's x.
            const bool listed = std::any_of(w->BlockedPositions.begin(), w->BlockedPositions.end(), [&](const Vector3& p) {
                return Vector3::Distance(p + Vector3::up, r.charge) < 1e-4f && std::fabs(p.x - r.approach->x) < 1e-4f;
            });
            EXPECT_TRUE(listed) << "the charge sits one metre above the approached segment";
        }
    }
}

TEST_F(BreachingPointTest, TheChoiceIsAmongTheFiveCandidatesNearestTheGoal) {
    World(30);
    BuildNavigation();
    SiegeOperatorAi* op = Operator(Vector3(0, 0, 6));
    ASSERT_NE(op, nullptr);
    struct Case {
        int count;
        int choices;
    };
    for (const Case& c : {Case{3, 3}, Case{20, 5}}) {
        SCOPED_TRACE(c.count);
        AiWall* w = Listed(c.count);
        const Vector3 goal(100, 0, -5);  // far along +x: the nearest candidates are the ones at the +x end
        std::vector<float> xs;
        for (const Vector3& p : w->BlockedPositions) xs.push_back(p.x);
        std::sort(xs.begin(), xs.end());
        // The smallest x that may be chosen. Twenty points run from -6 to 5.4, and the five
        // nearest the goal begin at index 15, which is x = 3.
        const float lowest = xs[xs.size() - static_cast<size_t>(c.choices)];
        std::vector<float> seen;
        // Many draws, so that every candidate turns up and the number of distinct results can be
        // compared exactly.
        for (int draw = 0; draw < 200; ++draw) {
            BreachingResult r = AiWall::GetBreachingPointFromOutside(op->transform()->position(), goal, op->ai->Agent());
            ASSERT_TRUE(r.approach.has_value());
            EXPECT_GE(r.approach->x, lowest - 1e-4f);
            if (std::none_of(seen.begin(), seen.end(), [&](float x) { return std::fabs(x - r.approach->x) < 1e-4f; }))
                seen.push_back(r.approach->x);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), c.choices);
        // The function looks through all markers, so this one has to be gone before the next case
        // counts its own candidates.
        Destroy(w->gameObject());
        env.Frame(0.02f);
    }
}

TEST_F(BreachingPointTest, NothingReachableFindsNothingAndSaysSo) {
    World(30);
    BuildNavigation();
    SiegeOperatorAi* op = Operator(Vector3(0, 0, 6));
    ASSERT_NE(op, nullptr);
    // This test creates no marker, so there is no segment to choose from.
    BreachingResult r = AiWall::GetBreachingPointFromOutside(op->transform()->position(), Vector3(0, 0, -8), op->ai->Agent());
    EXPECT_FALSE(r.approach.has_value());
    EXPECT_TRUE(log().Contains("Not found breaching point!"));
}

}  // namespace
