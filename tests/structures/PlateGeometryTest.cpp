/*
 * Checks the arithmetic for splitting a plate into four: rounding, whether a split is allowed,
 * which axis keeps its extent, and where the children go. Each check passes literal values to
 * static functions, so the tests share no state.
 */
#include <gtest/gtest.h>

#include "structures/PlateGeometry.h"

namespace {

TEST(PlateGeometryTest, RoundsToHundredthsWithHalvesToEven) {
    struct Case {
        float in, out;
    };
    // 0.375 and 0.125 are exact in binary, hence true ties: 37.5 goes up to 38, 12.5 down to 12.
    for (Case c : {Case{0.375f, 0.38f}, Case{0.125f, 0.12f}, Case{0.2f, 0.2f}, Case{0.201f, 0.2f}, Case{0.205f, 0.2f},
                   Case{1.0f, 1.0f}, Case{0.0f, 0.0f}}) {
        EXPECT_FLOAT_EQ(PlateGeometry::RoundToHundredths(c.in), c.out) << c.in;
    }
}

TEST(PlateGeometryTest, PlateSizeIgnoresThicknessAndEqualSizeMayNotSplit) {
    EXPECT_FLOAT_EQ(PlateGeometry::GetVoxelSize(Vector3(5, 0.2f, 1)), 0.2f);
    EXPECT_TRUE(PlateGeometry::VoxelSizeAllowed(Vector3(5, 0.2f, 1), 0.1f));
    EXPECT_FALSE(PlateGeometry::VoxelSizeAllowed(Vector3(0.2f, 0.25f, 0.25f), 0.25f)) << "equal is not larger";
    // One small face side is enough to refuse: y is 0.1, although x and z exceed the limit.
    EXPECT_FALSE(PlateGeometry::VoxelSizeAllowed(Vector3(9, 0.1f, 3), 0.25f));
}

TEST(PlateGeometryTest, TheAxisThatStandsOutKeepsItsExtent) {
    struct Case {
        Vector3 scale;
        int axis;
        Vector3 child;
    };
    // The kept axis need not be the longest: in the first case y and z match, so the thin x stays.
    // With all three equal, x wins.
    for (const Case& c : {Case{Vector3(0.2f, 1, 1), 0, Vector3(0.2f, 0.5f, 0.5f)},
                          Case{Vector3(1, 1, 1), 0, Vector3(1, 0.5f, 0.5f)},
                          Case{Vector3(0.2f, 0.5f, 1), 2, Vector3(0.1f, 0.25f, 1)},
                          Case{Vector3(1, 0.2f, 1), 1, Vector3(0.5f, 0.2f, 0.5f)},
                          Case{Vector3(0.201f, 0.2f, 0.2f), 0, Vector3(0.201f, 0.1f, 0.1f)}}) {
        EXPECT_EQ(PlateGeometry::KeptAxis(c.scale), c.axis);
        Vector3 s = PlateGeometry::ChildScale(c.scale);
        EXPECT_FLOAT_EQ(s.x, c.child.x);
        EXPECT_FLOAT_EQ(s.y, c.child.y);
        EXPECT_FLOAT_EQ(s.z, c.child.z);
    }
}

TEST(PlateGeometryTest, ChildrenTileTheFaceInQuarterOrder) {
    auto o = PlateGeometry::ChildOffsets(Vector3::forward, Vector3::up, 0.5f);
    // Offsets are half the 0.5 passed in, and go round the face, so neighbouring entries differ in
    // one sign.
    const Vector3 expected[4] = {Vector3(0, 0.25f, 0.25f), Vector3(0, -0.25f, 0.25f), Vector3(0, -0.25f, -0.25f),
                                 Vector3(0, 0.25f, -0.25f)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o[i], expected[i]) << "plate" << i;
}

}  // namespace
