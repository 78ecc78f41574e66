/*
 * Checks how a spawn point is chosen for a player slot: the search begins at the slot's own point,
 * wraps around the list and takes the first point with nobody near it. A separate test covers the
 * case where no listed point is free.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "modes/SpawnPointChoice.h"

namespace {

const std::vector<Vector3> kPoints = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};

float GroundDistance(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

struct SpawnCase {
    // Also becomes the test's name, so it must be unique and contain no spaces.
    const char* label;
    std::vector<Vector3> occupied;
    size_t slot;
    Vector3 expected;
};
// Lets a failure print the label instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const SpawnCase& c) { return os << c.label; }

class SpawnPointChoiceTest : public ::testing::TestWithParam<SpawnCase> {};

TEST_P(SpawnPointChoiceTest, TakesTheFirstFreePointFromItsSlot) {
    const SpawnCase& c = GetParam();
    // Slot 4 of three points wraps to 4 % 3 = 1, the point at x = 10. Somebody about 0.71 m away
    // blocks a point and somebody 1.6 m away doesn't; height is ignored.
    Vector3 got = SpawnPointChoice::Choose(kPoints, c.occupied, c.slot);
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpawnPointChoiceTest,
    ::testing::Values(SpawnCase{"NobodyThere", {}, 0, {0, 0, 0}},
                      SpawnCase{"SecondSlot", {}, 1, {10, 0, 0}},
                      SpawnCase{"SlotWrapsAround", {}, 4, {10, 0, 0}},
                      SpawnCase{"OwnPointTakenGoesOn", {{0.5f, 0, 0.5f}}, 0, {10, 0, 0}},
                      SpawnCase{"SomeoneAboveStillBlocks", {{10, 3, 0}}, 1, {20, 0, 0}},
                      SpawnCase{"LastWrapsToFirst", {{20, 0, 0}}, 2, {0, 0, 0}},
                      SpawnCase{"FarEnoughIsFree", {{1.6f, 0, 0}}, 0, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<SpawnCase>& info) { return std::string(info.param.label); });

TEST(SpawnPointChoiceFullTest, WithEveryPointTakenANewcomerStandsClearOfEveryone) {
    std::vector<Vector3> occupied = kPoints;
    // Crowds the last point with a second player, so the points aren't equally taken.
    occupied.push_back({21, 0, 0});
    for (size_t slot = 0; slot < 6; ++slot) {
        Vector3 got = SpawnPointChoice::Choose(kPoints, occupied, slot);
        for (const Vector3& o : occupied) EXPECT_GE(GroundDistance(got, o), SpawnPointChoice::kClearance) << slot;
        EXPECT_LT(GroundDistance(got, kPoints[slot % 3]), 7.0f) << "beside its own point when all are equally taken";
    }
    // Without points the result is the zero vector, even though somebody already stands there.
    EXPECT_EQ(SpawnPointChoice::Choose({}, occupied, 0), Vector3{});
}

}  // namespace
