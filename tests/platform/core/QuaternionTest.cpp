#include <gtest/gtest.h>

#include "platform/core/Quaternion.h"
#include "support/ExpectNear.h"

namespace {

}  // namespace

TEST(QuaternionTest, EulerFollowsLeftHandedYUpConvention)
{
    struct Case {
        Vector3 euler, input, expected;
    };
    const Case cases[] = {
        {{0, 90, 0}, Vector3::forward, Vector3::right},   // yaw right
        {{0, -90, 0}, Vector3::forward, Vector3::left},
        {{90, 0, 0}, Vector3::forward, Vector3::down},    // positive pitch looks down
        {{-90, 0, 0}, Vector3::forward, Vector3::up},
        {{0, 0, 90}, Vector3::right, Vector3::up},        // positive roll turns right into up
        {{0, 180, 0}, Vector3::right, Vector3::left},
        // Order: z first, then x, then y. Roll leaves forward alone, pitch takes it down, yaw cannot move down.
        {{90, 90, 90}, Vector3::forward, Vector3::down},
        // z then x then y on right: roll 90 -> up, pitch 90 -> forward, yaw 90 -> right.
        {{90, 90, 90}, Vector3::right, Vector3::right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectNear(Quaternion::Euler(c.euler) * c.input, c.expected);
    }
    Quaternion composed = Quaternion::Euler(0, 30, 0) * Quaternion::Euler(40, 0, 0) * Quaternion::Euler(0, 0, 50);
    EXPECT_LT(Quaternion::Angle(composed, Quaternion::Euler(40, 30, 50)), 1e-3f);
}

TEST(QuaternionTest, CompositionAppliesRightOperandFirst)
{
    Quaternion yaw = Quaternion::Euler(0, 90, 0);
    Quaternion pitch = Quaternion::Euler(90, 0, 0);
    // yaw * pitch: pitch forward down, then yaw (down stays down).
    ExpectNear((yaw * pitch) * Vector3::forward, Vector3::down);
    // pitch * yaw: yaw forward to right, then pitch (right stays right).
    ExpectNear((pitch * yaw) * Vector3::forward, Vector3::right);
    ExpectNear(yaw * (pitch * Vector3::forward), (yaw * pitch) * Vector3::forward);
}

TEST(QuaternionTest, EulerAnglesRoundTrip)
{
    const Vector3 cases[] = {{0, 0, 0},    {30, 0, 0},    {0, 30, 0},   {0, 0, 30},     {10, 20, 30},
                             {330, 45, 0}, {45, 200, 300}, {80, 170, 5}, {280, 359, 1}, {89.9f, 30, 10},
                             {90, 30, 0},  {270, 120, 0}};
    for (const Vector3& v : cases) {
        SCOPED_TRACE(testing::Message() << v.x << "," << v.y << "," << v.z);
        Vector3 e = Quaternion::Euler(v).eulerAngles();
        ExpectNear(e, v, 0.02f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
        }
    }
    // Negative and out-of-range inputs come back wrapped into [0, 360).
    ExpectNear(Quaternion::Euler(-30, -90, 370).eulerAngles(), Vector3(330, 270, 10), 1e-3f);
    // At straight up/down the split between yaw and roll is arbitrary: the rotation must survive.
    const Vector3 locked[] = {{90, 30, 10}, {-90, 50, 40}, {90, 0, 90}};
    for (const Vector3& v : locked) {
        Quaternion q = Quaternion::Euler(v);
        Vector3 e = q.eulerAngles();
        EXPECT_LT(Quaternion::Angle(q, Quaternion::Euler(e)), 0.01f) << v.x << "," << v.y << "," << v.z;
        EXPECT_EQ(e.z, 0.0f);
    }
}

TEST(QuaternionTest, LookRotationPointsForwardAndKeepsUp)
{
    const Vector3 directions[] = {Vector3::forward, Vector3::back, Vector3::right, Vector3::left,
                                  Vector3::up,      Vector3::down, Vector3(1, 2, 3), Vector3(-4, 0.5f, -1)};
    for (const Vector3& d : directions) {
        SCOPED_TRACE(testing::Message() << d.x << "," << d.y << "," << d.z);
        Quaternion q = Quaternion::LookRotation(d);
        ExpectNear(q * Vector3::forward, d.normalized());
        // The rotated up stays in the vertical plane through forward (no roll), above the horizon.
        Vector3 up = q * Vector3::up;
        EXPECT_NEAR(Vector3::Dot(q * Vector3::right, Vector3::up), 0.0f, 1e-5f);
        if (d.x != 0 || d.z != 0) {
            EXPECT_GT(up.y, 0.0f);
        }
    }
    EXPECT_LT(Quaternion::Angle(Quaternion::LookRotation(Vector3::right), Quaternion::Euler(0, 90, 0)), 1e-3f);
    EXPECT_LT(Quaternion::Angle(Quaternion::LookRotation(Vector3::down), Quaternion::Euler(90, 0, 0)), 1e-3f);
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero), Quaternion::identity);
    // A custom up: looking forward with up along right is a -90 roll.
    ExpectNear(Quaternion::LookRotation(Vector3::forward, Vector3::right) * Vector3::up, Vector3::right);
}

TEST(QuaternionTest, AngleAxisFromToAndInverse)
{
    ExpectNear(Quaternion::AngleAxis(90, Vector3::up) * Vector3::forward, Vector3::right);
    ExpectNear(Quaternion::AngleAxis(90, Vector3(0, 5, 0)) * Vector3::forward, Vector3::right);
    EXPECT_EQ(Quaternion::AngleAxis(90, Vector3::zero), Quaternion::identity);

    struct Case {
        Vector3 from, to;
    };
    const Case cases[] = {{Vector3::forward, Vector3::right}, {Vector3::up, Vector3(1, 1, 0)},
                          {Vector3::right, Vector3::left},    {Vector3::up, Vector3::down},
                          {Vector3(1, 2, 3), Vector3(1, 2, 3)}, {Vector3(0, 0, 2), Vector3(0, 3, -4)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << "," << c.from.z);
        Quaternion q = Quaternion::FromToRotation(c.from, c.to);
        ExpectNear(q * c.from.normalized(), c.to.normalized());
        EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, q), Vector3::Angle(c.from, c.to), 0.01f);
    }

    Quaternion q = Quaternion::Euler(10, 70, -30);
    ExpectNear(Quaternion::Inverse(q) * (q * Vector3(1, 2, 3)), Vector3(1, 2, 3), 1e-4f);
    EXPECT_EQ(q * Quaternion::Inverse(q), Quaternion::identity);
    EXPECT_EQ(Quaternion::Normalize(Quaternion(0, 0, 0, 0)), Quaternion::identity);
    float angle;
    Vector3 axis;
    Quaternion::AngleAxis(120, Vector3::left).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 120.0f, 1e-3f);
    ExpectNear(axis, Vector3::left);
}

TEST(QuaternionTest, AngleBetweenRotations)
{
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, Quaternion::Euler(0, 90, 0)), 90.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 350, 0), Quaternion::Euler(0, 10, 0)), 20.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, Quaternion::Euler(180, 0, 0)), 180.0f, 1e-3f);
    // q and -q are the same rotation.
    Quaternion q = Quaternion::Euler(20, 30, 40);
    EXPECT_EQ(Quaternion::Angle(q, Quaternion(-q.x, -q.y, -q.z, -q.w)), 0.0f);
}

TEST(QuaternionTest, SlerpAndLerpMidpointsTakeTheShortWay)
{
    struct Case {
        float fromYaw, toYaw, t, expectedYaw;
    };
    const Case cases[] = {{0, 90, 0.5f, 45},   {0, 90, 0.25f, 22.5f}, {350, 10, 0.5f, 0},
                          {0, 270, 0.5f, 315}, {0, 90, 2.0f, 90},     {0, 90, -1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromYaw << "->" << c.toYaw << " t=" << c.t);
        Quaternion a = Quaternion::Euler(0, c.fromYaw, 0), b = Quaternion::Euler(0, c.toYaw, 0);
        Quaternion expected = Quaternion::Euler(0, c.expectedYaw, 0);
        EXPECT_LT(Quaternion::Angle(Quaternion::Slerp(a, b, c.t), expected), 0.01f);
        // Lerp matches at the ends and the midpoint, where nlerp and slerp coincide.
        if (c.t == 0.5f || c.t <= 0.0f || c.t >= 1.0f) {
            EXPECT_LT(Quaternion::Angle(Quaternion::Lerp(a, b, c.t), expected), 0.01f);
        }
    }
    // Slerp keeps constant angular speed; Lerp does not.
    Quaternion a = Quaternion::identity, b = Quaternion::Euler(0, 160, 0);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, 0.25f)), 40.0f, 0.01f);
    EXPECT_GT(Mathf::Abs(Quaternion::Angle(a, Quaternion::Lerp(a, b, 0.25f)) - 40.0f), 1.0f);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::SlerpUnclamped(a, Quaternion::Euler(0, 40, 0), 1.5f)), 60.0f, 0.01f);
    // Endpoints given as q and -q: no spin the long way round.
    Quaternion q = Quaternion::Euler(0, 60, 0);
    Quaternion negated(-q.x, -q.y, -q.z, -q.w);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, negated, 0.5f)), 30.0f, 0.01f);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Lerp(a, negated, 0.5f)), 30.0f, 0.01f);
}

TEST(QuaternionTest, RotateTowardsStepsByAtMostMaxDegrees)
{
    Quaternion from = Quaternion::identity, to = Quaternion::Euler(0, 90, 0);
    Quaternion step = Quaternion::RotateTowards(from, to, 30);
    EXPECT_NEAR(Quaternion::Angle(from, step), 30.0f, 0.01f);
    EXPECT_NEAR(Quaternion::Angle(step, to), 60.0f, 0.01f);
    EXPECT_EQ(Quaternion::RotateTowards(from, to, 200), to);
    EXPECT_EQ(Quaternion::RotateTowards(to, to, 5), to);
}
