/*
 * Checks the axis-aligned box: its derived corners, growth, containment, overlap, nearest point
 * and ray test. Most tests use a box of size 2 centred on the origin, spanning -1 to 1 on each
 * axis, so expected values can be worked out by hand. The surface counts as part of the box
 * throughout.
 */
#include <gtest/gtest.h>

#include "platform/core/Bounds.h"

TEST(BoundsTest, SizeMinMaxAndEncapsulate)
{
    // The arguments are centre and full size. The extents are half the size, (1, 2, 3), so the
    // minimum is the centre minus that, (0, 0, 0).
    Bounds b(Vector3(1, 2, 3), Vector3(2, 4, 6));
    EXPECT_EQ(b.extents, Vector3(1, 2, 3));
    EXPECT_EQ(b.min(), Vector3(0, 0, 0));
    EXPECT_EQ(b.max(), Vector3(2, 4, 6));
    EXPECT_EQ(b.size(), Vector3(2, 4, 6));

    // A point moves only the sides it lies beyond: x = -2 lowers the minimum, z = 10 raises the
    // maximum, and y = 1 already lies within 0 to 4.
    b.Encapsulate(Vector3(-2, 1, 10));
    EXPECT_EQ(b.min(), Vector3(-2, 0, 0));
    EXPECT_EQ(b.max(), Vector3(2, 4, 10));
    b.Encapsulate(Vector3(1, 1, 1));  // already inside: unchanged
    EXPECT_EQ(b.min(), Vector3(-2, 0, 0));
    EXPECT_EQ(b.max(), Vector3(2, 4, 10));

    Bounds other;
    other.SetMinMax(Vector3(5, -1, 2), Vector3(6, 1, 3));
    b.Encapsulate(other);
    EXPECT_EQ(b.min(), Vector3(-2, -1, 0));
    EXPECT_EQ(b.max(), Vector3(6, 4, 10));

    Bounds e(Vector3::zero, Vector3(2, 2, 2));
    // Expand adds to the full size, not to each side: 2 + 1 = 3, half a unit per face.
    e.Expand(1.0f);
    EXPECT_EQ(e.size(), Vector3(3, 3, 3));
}

TEST(BoundsTest, ContainsAndIntersectsIncludeTheSurface)
{
    Bounds b(Vector3::zero, Vector3(2, 2, 2));
    struct PointCase {
        Vector3 p;
        bool inside;
    };
    const PointCase points[] = {{{0, 0, 0}, true},   {{1, 1, 1}, true},    {{-1, 0, 0.5f}, true},
                                {{1.01f, 0, 0}, false}, {{0, -1.5f, 0}, false}};
    for (const PointCase& c : points) EXPECT_EQ(b.Contains(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;

    struct BoxCase {
        Bounds other;
        bool hits;
    };
    // A gap on one axis is enough to separate boxes. The last one covers b in x and y, but spans
    // -4 to -2 in z, short of b's -1.
    const BoxCase boxes[] = {
        {Bounds(Vector3(2, 0, 0), Vector3(2, 2, 2)), true},      // faces touch
        {Bounds(Vector3(2.5f, 0, 0), Vector3(2, 2, 2)), false},
        {Bounds(Vector3::zero, Vector3(0.1f, 0.1f, 0.1f)), true},  // inside
        {Bounds(Vector3(1.5f, 1.5f, 0), Vector3(2, 2, 2)), true},
        {Bounds(Vector3(0, 0, -3), Vector3(10, 10, 2)), false},
    };
    for (const BoxCase& c : boxes) {
        EXPECT_EQ(b.Intersects(c.other), c.hits);
        // Overlap must not depend on which box is asked.
        EXPECT_EQ(c.other.Intersects(b), c.hits);
    }
}

TEST(BoundsTest, ClosestPointAndDistance)
{
    Bounds b(Vector3::zero, Vector3(2, 2, 2));
    EXPECT_EQ(b.ClosestPoint(Vector3(0.5f, 0, 0)), Vector3(0.5f, 0, 0));
    EXPECT_EQ(b.ClosestPoint(Vector3(5, 0.5f, -3)), Vector3(1, 0.5f, -1));
    // The nearest point is (1, 1, 0), leaving offsets 3 and 4, so 9 + 16 = 25.
    EXPECT_EQ(b.SqrDistance(Vector3(4, 5, 0)), 25.0f);
    EXPECT_EQ(b.SqrDistance(Vector3(0, 0, 0)), 0.0f);
}

TEST(BoundsTest, IntersectRayUsesSlabs)
{
    Bounds b(Vector3::zero, Vector3(2, 2, 2));
    struct Case {
        Vector3 origin, direction;
        bool hits;
        float distance;
    };
    // Distances are in world units, so a direction of length 10 still gives 4, not 0.4. In the
    // miss beside the box, the unscaled ray is within x from t = 2 to 4 but within z from 2/3 to
    // 4/3; the intervals do not overlap.
    const Case cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, true, 4},
        {{-5, 0, 0}, {10, 0, 0}, true, 4},                   // direction length does not matter
        {{-5, 0, 0}, {-1, 0, 0}, false, 0},                  // pointing away
        {{0, 0, 0}, {0, 0, 1}, true, 0},                     // inside
        {{0, 5, 0}, {0, 0, 1}, false, 0},                    // parallel, outside the slab
        {{0, 0.5f, -3}, {0, 0, 1}, true, 2},                 // parallel to x and y slabs, inside them
        {{-3, -3, 0}, {1, 1, 0}, true, 2.0f * 1.41421356f},  // diagonal onto the edge
        {{-3, 0, -3}, {1, 0, 3}, false, 0},                  // passes beside the box
        {{1, 3, 0}, {0, -1, 0}, true, 2},                    // grazes a face
        {{-5, 0, 0}, {0, 0, 0}, false, 0},                   // no direction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.x << "," << c.origin.y << "," << c.origin.z << " dir "
                                        << c.direction.x << "," << c.direction.y << "," << c.direction.z);
        // Expected distances are zero or more, so a hit that leaves this value untouched fails the
        // check below.
        float distance = -1.0f;
        EXPECT_EQ(b.IntersectRay(c.origin, c.direction, distance), c.hits);
        if (c.hits) {
            EXPECT_NEAR(distance, c.distance, 1e-4f);
        }
    }
}
