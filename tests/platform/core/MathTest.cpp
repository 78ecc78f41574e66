/*
 * Pins down the numeric conventions of the scalar, vector and rectangle helpers: rounding,
 * clamping, wrapping, handedness and the results for degenerate input. The tests share no state
 * and can run in any order; several walk a local table of inputs and expected results. Exact
 * comparison is used where the result must be a particular value, such as a clamped end or a zero
 * fallback, and a tolerance where rounding error is expected.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Mathf.h"
#include "platform/core/Rect.h"
#include "platform/core/Vector2.h"
#include "platform/core/Vector3.h"
#include "support/ExpectNear.h"

namespace {

}  // namespace

// Ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4, and the same holds below zero, where
// -2.5 gives -2.
TEST(MathfTest, RoundsHalvesToEven)
{
    struct Case {
        float in;
        int out;
    };
    const Case cases[] = {{0.5f, 0},   {1.5f, 2},   {2.5f, 2},   {3.5f, 4},   {-0.5f, 0}, {-1.5f, -2},
                          {-2.5f, -2}, {0.49f, 0},  {0.51f, 1},  {-0.51f, -1}, {2.6f, 3}, {-2.4f, -2},
                          {1e9f, 1000000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::RoundToInt(c.in), c.out) << c.in;
        // For -0.5 a result of negative zero passes too, because -0.0f == 0.0f.
        EXPECT_EQ(Mathf::Round(c.in), static_cast<float>(c.out)) << c.in;
    }
    // Two-decimal rounding as game code writes it: 37.5 and 12.5 are exact in float.
    EXPECT_FLOAT_EQ(Mathf::Round(0.375f * 100.0f) / 100.0f, 0.38f);
    // 12.5 is a tie and drops to the even 12, hence 0.12; rounding halves up would give 0.13. The
    // 37.5 above rises to the even 38.
    EXPECT_FLOAT_EQ(Mathf::Round(0.125f * 100.0f) / 100.0f, 0.12f);
}

// Casting a NaN or an out-of-range float to int is undefined in C++, so the helpers have to catch
// those inputs first: NaN becomes 0 and values too large or too small stop at the int limits.
TEST(MathfTest, IntConversionsSaturateInsteadOfOverflowing)
{
    EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
    EXPECT_EQ(Mathf::CeilToInt(1.01f), 2);
    EXPECT_EQ(Mathf::RoundToInt(NAN), 0);
    EXPECT_EQ(Mathf::RoundToInt(1e20f), 2147483647);
    // The lowest int is spelled as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(Mathf::FloorToInt(-Mathf::Infinity), -2147483647 - 1);
}

TEST(MathfTest, ClampLerpAndInverseLerp)
{
    EXPECT_EQ(Mathf::Clamp(5.0f, 0.0f, 2.0f), 2.0f);
    EXPECT_EQ(Mathf::Clamp(-1, 0, 2), 0);
    // Lerp clamps its factor to 0..1, so 1.5 stops at the end value, while LerpUnclamped continues
    // to 10 + 1.5 * 10 = 25.
    EXPECT_EQ(Mathf::Lerp(10.0f, 20.0f, 1.5f), 20.0f);
    EXPECT_EQ(Mathf::Lerp(10.0f, 20.0f, -1.0f), 10.0f);
    EXPECT_EQ(Mathf::LerpUnclamped(10.0f, 20.0f, 1.5f), 25.0f);
    EXPECT_EQ(Mathf::InverseLerp(10.0f, 20.0f, 15.0f), 0.5f);
    EXPECT_EQ(Mathf::InverseLerp(10.0f, 20.0f, 30.0f), 1.0f);
    // A descending range works as well: (12 - 20) / (10 - 20) = 0.8.
    EXPECT_EQ(Mathf::InverseLerp(20.0f, 10.0f, 12.0f), 0.8f);
    EXPECT_EQ(Mathf::InverseLerp(5.0f, 5.0f, 5.0f), 0.0f);  // empty range must not divide by zero
    EXPECT_EQ(Mathf::MoveTowards(0.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_EQ(Mathf::MoveTowards(0.0f, -10.0f, 3.0f), -3.0f);
    // The remaining distance of 1 is smaller than the step of 3, so the result lands on the target
    // and does not pass it.
    EXPECT_EQ(Mathf::MoveTowards(9.0f, 10.0f, 3.0f), 10.0f);
    // Zero counts as positive; callers never get 0 back for it.
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.1f), -1.0f);
}

TEST(MathfTest, RepeatPingPongAndDeltaAngle)
{
    struct Case {
        float t, repeat3, pingPong3;
    };
    // PingPong has a period of twice the length: 4 lies 1 past the turn at 3 and comes back to 2,
    // while 7 is 1 into the next period. For negative input Repeat still gives a non-negative
    // result, so -1 becomes 2.
    const Case cases[] = {{0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, {4.0f, 1.0f, 2.0f},
                          {7.0f, 1.0f, 1.0f}, {-1.0f, 2.0f, 1.0f}, {6.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Mathf::Repeat(c.t, 3.0f), c.repeat3, 1e-6f) << c.t;
        EXPECT_NEAR(Mathf::PingPong(c.t, 3.0f), c.pingPong3, 1e-6f) << c.t;
    }
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350.0f, 10.0f), 20.0f);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10.0f, 350.0f), -20.0f);
    // 540 wraps to a half turn, which is reported as +180 and not -180.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(0.0f, 540.0f), 180.0f);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(90.0f, -270.0f), 0.0f);
}

TEST(MathfTest, ApproximatelyScalesWithMagnitude)
{
    // Adding 1e-7 to 1.0f rounds to the very next float, the smallest difference there is above 1.
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    // The allowed gap grows with the operands: 0.5 is negligible next to a million, yet 1e-6 is
    // already too far from 0 in the line below.
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-6f));
    EXPECT_FALSE(Mathf::IsFinite(NAN));
    EXPECT_FALSE(Mathf::IsFinite(Mathf::Infinity));
}

// The velocity is updated by each call and fed into the next one, so it must live outside the
// loop. 200 steps of 0.02 cover 4 seconds, more than 13 times the smoothing time of 0.3, which
// leaves ample time to settle.
TEST(MathfTest, SmoothDampConvergesWithoutOvershoot)
{
    float velocity = 0.0f;
    float value = 0.0f;
    float previous = value;
    for (int i = 0; i < 200; ++i) {
        value = Mathf::SmoothDamp(value, 10.0f, velocity, 0.3f, Mathf::Infinity, 0.02f);
        ASSERT_GE(value, previous);
        ASSERT_LE(value, 10.0f);
        previous = value;
    }
    EXPECT_NEAR(value, 10.0f, 1e-3f);

    // Max speed caps the approach; a zero step leaves everything alone.
    velocity = 0.0f;
    // At a top speed of 1 over a step of 1 second the value may move by at most 1, however far
    // away the target is.
    float capped = Mathf::SmoothDamp(0.0f, 100.0f, velocity, 0.1f, 1.0f, 1.0f);
    EXPECT_LE(capped, 1.0f + 1e-4f);
    float v = 3.0f;
    EXPECT_EQ(Mathf::SmoothDamp(1.0f, 5.0f, v, 0.3f, Mathf::Infinity, 0.0f), 1.0f);
    EXPECT_EQ(v, 3.0f);
}

// With z as forward, the usual component formula gives right x up = (0, 0, 1). The three products
// form a cycle, and swapping the operands of one would flip its sign.
TEST(Vector3Test, AxesAndCrossAreLeftHanded)
{
    EXPECT_EQ(Vector3::Cross(Vector3::right, Vector3::up), Vector3::forward);
    EXPECT_EQ(Vector3::Cross(Vector3::up, Vector3::forward), Vector3::right);
    EXPECT_EQ(Vector3::Cross(Vector3::forward, Vector3::right), Vector3::up);
    EXPECT_EQ(-Vector3::forward, Vector3::back);
    EXPECT_EQ(-Vector3::right, Vector3::left);
    EXPECT_EQ(-Vector3::up, Vector3::down);
    EXPECT_EQ(2.0f * Vector3(1, 2, 3), Vector3(1, 2, 3) * 2.0f);
    Vector3 v(1, 2, 3);
    v += Vector3::one;
    v *= 2.0f;
    v -= Vector3(0, 0, 8);
    v /= 2.0f;
    // Step by step: (2, 3, 4), then (4, 6, 8), then (4, 6, 0), then (2, 3, 0). All of these are
    // exact in float.
    EXPECT_EQ(v, Vector3(2, 3, 0));
    EXPECT_EQ(v[0], 2.0f);
    EXPECT_EQ(v[2], 0.0f);
    // Equality has no tolerance: a difference of 1e-7 in one component is enough.
    EXPECT_NE(v, Vector3(2, 3, 1e-7f));
}

TEST(Vector3Test, NormalizeTreatsTinyVectorsAsZero)
{
    ExpectNear(Vector3(3, 0, 4).normalized(), Vector3(0.6f, 0, 0.8f));
    // Dividing by so small a length would blow up noise, so the result is exactly zero and not a
    // unit vector.
    EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero);
    Vector3 v(0, 0, -5);
    v.Normalize();
    EXPECT_EQ(v, Vector3::back);
    EXPECT_FLOAT_EQ(Vector3(3, 0, 4).magnitude(), 5.0f);
    EXPECT_FLOAT_EQ(Vector3(3, 0, 4).sqrMagnitude(), 25.0f);
}

TEST(Vector3Test, AnglesAreUnsignedOrSignedAboutAxis)
{
    struct Case {
        Vector3 from, to;
        float angle, signedAboutUp;
    };
    // Opposite vectors have a zero cross product, which cannot supply a sign; +180 is expected
    // there. A zero vector has no direction and gives 0.
    const Case cases[] = {
        {Vector3::forward, Vector3::right, 90.0f, 90.0f},
        {Vector3::forward, Vector3::left, 90.0f, -90.0f},
        {Vector3::forward, Vector3::back, 180.0f, 180.0f},
        {Vector3::forward, Vector3(1, 0, 1), 45.0f, 45.0f},
        {Vector3::forward, Vector3::forward * 3.0f, 0.0f, 0.0f},
        {Vector3::zero, Vector3::forward, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.angle, 1e-3f);
        EXPECT_NEAR(Vector3::SignedAngle(c.from, c.to, Vector3::up), c.signedAboutUp, 1e-3f);
    }
}

TEST(Vector3Test, ProjectionReflectionAndClamping)
{
    // The length of the axis must cancel out: the dot product 8 over the squared length 4 gives 2,
    // and 2 * (0, 2, 0) = (0, 4, 0).
    ExpectNear(Vector3::Project(Vector3(3, 4, 5), Vector3(0, 2, 0)), Vector3(0, 4, 0));
    EXPECT_EQ(Vector3::Project(Vector3(3, 4, 5), Vector3::zero), Vector3::zero);
    ExpectNear(Vector3::ProjectOnPlane(Vector3(3, 4, 5), Vector3::up), Vector3(3, 0, 5));
    ExpectNear(Vector3::Reflect(Vector3(1, -1, 0), Vector3::up), Vector3(1, 1, 0));
    ExpectNear(Vector3::ClampMagnitude(Vector3(0, 0, 10), 2.0f), Vector3(0, 0, 2));
    EXPECT_EQ(Vector3::ClampMagnitude(Vector3(0, 1, 0), 2.0f), Vector3(0, 1, 0));
    EXPECT_EQ(Vector3::Scale(Vector3(1, 2, 3), Vector3(2, 3, 4)), Vector3(2, 6, 12));
    EXPECT_EQ(Vector3::Min(Vector3(1, 5, 3), Vector3(2, 3, 4)), Vector3(1, 3, 3));
    EXPECT_EQ(Vector3::Max(Vector3(1, 5, 3), Vector3(2, 3, 4)), Vector3(2, 5, 4));
    EXPECT_FLOAT_EQ(Vector3::Dot(Vector3(1, 2, 3), Vector3(4, -5, 6)), 12.0f);
    EXPECT_FLOAT_EQ(Vector3::Distance(Vector3(1, 1, 1), Vector3(1, 4, 5)), 5.0f);
}

TEST(Vector3Test, LerpAndMoveTowards)
{
    Vector3 a(0, 0, 0), b(10, 0, 0);
    EXPECT_EQ(Vector3::Lerp(a, b, 0.25f), Vector3(2.5f, 0, 0));
    EXPECT_EQ(Vector3::Lerp(a, b, 2.0f), b);
    EXPECT_EQ(Vector3::LerpUnclamped(a, b, -0.5f), Vector3(-5, 0, 0));
    EXPECT_EQ(Vector3::MoveTowards(a, b, 4.0f), Vector3(4, 0, 0));
    EXPECT_EQ(Vector3::MoveTowards(a, b, 40.0f), b);
    // Start and target coincide, so there is no direction to normalise and the target itself must
    // come back.
    EXPECT_EQ(Vector3::MoveTowards(b, b, 1.0f), b);
}

TEST(Vector3Test, IsFiniteChecksEveryComponent)
{
    EXPECT_TRUE(IsFinite(Vector3(1, 2, 3)));
    EXPECT_FALSE(IsFinite(Vector3(1, NAN, 3)));
    EXPECT_FALSE(Vector3::IsFinite(Vector3(0, 0, -Mathf::Infinity)));
    EXPECT_FALSE(IsFinite(Vector2(Mathf::Infinity, 0)));
}

TEST(Vector2Test, BasicsAndAngles)
{
    EXPECT_FLOAT_EQ(Vector2(3, 4).magnitude(), 5.0f);
    EXPECT_EQ(Vector2(1e-6f, 0).normalized(), Vector2::zero);
    EXPECT_FLOAT_EQ(Vector2::Dot(Vector2(1, 2), Vector2(3, 4)), 11.0f);
    EXPECT_FLOAT_EQ(Vector2::Distance(Vector2::zero, Vector2(3, 4)), 5.0f);
    EXPECT_EQ(Vector2::Lerp(Vector2::zero, Vector2(4, 8), 0.5f), Vector2(2, 4));
    EXPECT_EQ(Vector2::Lerp(Vector2::zero, Vector2(4, 8), 3.0f), Vector2(4, 8));
    EXPECT_EQ(-Vector2::right, Vector2::left);
    EXPECT_EQ(Vector2::up * 2.0f + Vector2::one, Vector2(1, 3));
    // Counter-clockwise is positive, so turning from right to up is +90.
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::right, Vector2::up), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::up, Vector2::right), -90.0f, 1e-4f);
    EXPECT_EQ(static_cast<Vector2>(Vector3(1, 2, 3)), Vector2(1, 2));
    EXPECT_EQ(Vector3(Vector2(1, 2)), Vector3(1, 2, 0));
}

TEST(RectTest, EdgesContainmentAndOverlap)
{
    Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.xMin(), 10.0f);
    EXPECT_EQ(r.yMin(), 20.0f);
    EXPECT_EQ(r.xMax(), 40.0f);
    EXPECT_EQ(r.yMax(), 60.0f);
    EXPECT_EQ(r.center(), Vector2(25, 40));

    struct Case {
        Vector2 p;
        bool inside;
    };
    // The minimum edges belong to the rectangle and the maximum edges do not: (10, 20) is inside,
    // while x = 40 or y = 60 is outside. Adjoining rectangles therefore never both claim a point
    // on their shared edge.
    const Case points[] = {{{10, 20}, true},  {{25, 40}, true},  {{40, 40}, false},
                           {{25, 60}, false}, {{9.9f, 40}, false}, {{39.9f, 59.9f}, true}};
    for (const Case& c : points) EXPECT_EQ(r.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;

    EXPECT_TRUE(r.Overlaps(Rect(35, 55, 10, 10)));
    EXPECT_TRUE(r.Overlaps(Rect(15, 25, 1, 1)));      // fully inside
    EXPECT_FALSE(r.Overlaps(Rect(40, 20, 10, 10)));   // touching edge only
    EXPECT_FALSE(r.Overlaps(Rect(100, 100, 1, 1)));
    // A negative size still describes the same area.
    EXPECT_TRUE(Rect(40, 60, -30, -40).Contains(Vector2(25, 40)));
}
