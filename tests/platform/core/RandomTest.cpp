/*
 * Tests the random generator for repeatability, independence between threads, bounds and even
 * distribution. Seeding sets the state of the calling thread only, and each draw advances it, so
 * the order and number of draws decide what follows. Sequence tests seed, draw a mixed run and
 * compare it exactly; statistical tests seed with a constant and count hits against wide margins,
 * which makes their outcome repeatable.
 */
#include "platform/core/Random.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace {

// A mixed run of draws, so every entry point takes part in the sequence checks.
std::vector<double> Draws(int count)
{
    // Each round appends five numbers, so Draws(n) returns 5 * n values. Code that indexes into
    // the result depends on that factor.
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(Random::Range(-1000, 1000));
        out.push_back(Random::Range(-2.5f, 7.5f));
        out.push_back(Random::value());
        out.push_back(Random::Chance(3) ? 1.0 : 0.0);
        const Vector3 p = Random::insideUnitSphere();
        // The unequal weights fold the point into one number that changes if two differing
        // components trade places.
        out.push_back(p.x + p.y * 3 + p.z * 7);
    }
    return out;
}

}  // namespace

TEST(RandomTest, SeedGivesPublishedPcg32Sequence)
{
    // Reference output of pcg32 seeded (42, stream 54), the generator behind InitState. Range over the
    // whole int span passes the raw word through (offset by INT_MIN), so this pins the output on every platform.
    const uint32_t reference[] = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
    Random::InitState(42);
    // The sum is done in 64 bits because a word can exceed the int range. The first one,
    // 0xa15c02b7, is 2707161783, and less 2147483648 that leaves 559678135.
    for (uint32_t word : reference)
        EXPECT_EQ(Random::Range(INT_MIN, INT_MAX), static_cast<int>(static_cast<int64_t>(word) + INT_MIN));
}

TEST(RandomTest, SameSeedRepeatsAndOtherSeedDiffers)
{
    Random::InitState(1234);
    const auto first = Draws(200);
    Random::InitState(1234);
    EXPECT_EQ(Draws(200), first);
    Random::InitState(1235);
    EXPECT_NE(Draws(200), first);
}

TEST(RandomTest, ThreadsKeepTheirOwnSequences)
{
    auto seeded = [](uint32_t seed) {
        Random::InitState(seed);
        return Draws(2000);
    };
    // Baselines: each of these threads has finished before the next one starts, so nothing else
    // draws meanwhile.
    std::vector<double> aloneA, aloneB;
    std::thread([&] { aloneA = seeded(7); }).join();
    std::thread([&] { aloneB = seeded(8); }).join();

    Random::InitState(9);
    const auto mainBefore = Draws(100);
    // Seeds again and uses up the first 50 of the 100 rounds, leaving this thread's generator
    // halfway while the other two run.
    Random::InitState(9);
    (void)Draws(50);

    std::vector<double> togetherA, togetherB;
    // The latch releases both threads together, so that their seeding and drawing overlap.
    std::latch start(2);
    std::thread a([&] { start.arrive_and_wait(); togetherA = seeded(7); });
    std::thread b([&] { start.arrive_and_wait(); togetherB = seeded(8); });
    a.join();
    b.join();

    EXPECT_EQ(togetherA, aloneA);
    EXPECT_EQ(togetherB, aloneB);
    // The threads' seeding did not reach this thread's generator either.
    const auto mainAfter = Draws(50);
    // The first 50 rounds take up 50 * 5 = 250 values; what this thread draws now must match the
    // rest of the earlier run.
    EXPECT_EQ(mainAfter, std::vector<double>(mainBefore.begin() + 50 * 5, mainBefore.end()));
}

TEST(RandomTest, UnseededThreadDoesNotInheritASeed)
{
    Random::InitState(42);
    const auto seededRun = Draws(20);
    Random::InitState(42);
    std::vector<double> fresh;
    std::thread([&] { fresh = Draws(20); }).join();
    EXPECT_NE(fresh, seededRun);
}

TEST(RandomTest, IntRangeStaysInsideAndCoversSmallRanges)
{
    struct Case { int min, max; };
    const Case cases[] = {
        {0, 5}, {-3, 3}, {-10, -7}, {5, 6}, {INT_MIN, INT_MIN + 3}, {INT_MAX - 3, INT_MAX}, {-1, 1},
    };
    Random::InitState(99);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << ")");
        std::set<int> seen;
        // These spans are small enough for plain int arithmetic, even at the ends of the int
        // range.
        const int span = c.max - c.min;
        // With 200 draws per possible value, missing one is practically impossible, so the set
        // must end up holding the whole span. The upper bound is exclusive: {5, 6} can only yield
        // 5.
        for (int i = 0; i < 200 * span; ++i) {
            const int v = Random::Range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            seen.insert(v);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), span);
    }
}

TEST(RandomTest, IntRangeEmptyOrReversedReturnsMin)
{
    // The pair {INT_MAX, INT_MIN} matters most: subtracting its bounds as ints would overflow
    // before the range is recognised as reversed.
    const int cases[][2] = {{5, 5}, {5, 2}, {INT_MAX, INT_MIN}, {0, -1}, {INT_MIN, INT_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(Random::Range(c[0], c[1]), c[0]) << c[0] << ", " << c[1];
}

TEST(RandomTest, IntRangeHandlesWideSpansWithoutOverflowOrBias)
{
    struct Case { int min, max; };
    const Case cases[] = {{INT_MIN, INT_MAX}, {INT_MIN, 0}, {-1, INT_MAX}, {0, INT_MAX}, {INT_MIN + 1, INT_MAX}};
    Random::InitState(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << ")");
        // Widened before subtracting, since INT_MAX - INT_MIN does not fit an int.
        const int64_t span = int64_t(c.max) - c.min;
        int low = 0, high = 0;  // hits in the bottom and top quarter
        for (int i = 0; i < 4000; ++i) {
            const int v = Random::Range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            low += (v - int64_t(c.min)) < span / 4;
            high += (v - int64_t(c.min)) >= span - span / 4;
        }
        // An even spread puts about 1000 of the 4000 draws into each quarter, so 700 leaves a wide
        // margin for chance.
        EXPECT_GT(low, 700);
        EXPECT_GT(high, 700);
    }

    // A span of 3 * 2^30: plain modulo would put half of all draws into the first third.
    const int min = INT_MIN, max = 1 << 30;  // max - min = 3 * 2^30
    // The 2^32 raw words form four blocks of 2^30. Under modulo the first and the fourth would
    // both land in the lowest third, giving 2/4 instead of the expected 1/3.
    int firstThird = 0;
    const int draws = 30000;
    for (int i = 0; i < draws; ++i)
        firstThird += Random::Range(min, max) < INT_MIN + (1 << 30);
    EXPECT_NEAR(firstThird / double(draws), 1.0 / 3.0, 0.03);
}

TEST(RandomTest, FloatRangeStaysBetweenBoundsInEitherOrder)
{
    struct Case { float min, max; };
    const Case cases[] = {{0, 1}, {-5, 5}, {2, 2}, {5, -5}, {-FLT_MAX, FLT_MAX}, {1e-30f, 2e-30f}, {100, 100.0001f}};
    Random::InitState(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ", " << c.max);
        const float lo = std::fmin(c.min, c.max), hi = std::fmax(c.min, c.max);
        // The width is taken in double because FLT_MAX - (-FLT_MAX) overflows a float; a tenth of
        // it fits again.
        const float tenth = static_cast<float>((double(hi) - lo) / 10);
        bool nearLo = false, nearHi = false;
        for (int i = 0; i < 2000; ++i) {
            const float v = Random::Range(c.min, c.max);
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_GE(v, lo);
            // Unlike the int version, the upper bound may itself be returned, which {2, 2}
            // requires.
            ASSERT_LE(v, hi);
            nearLo |= v <= lo + tenth;
            nearHi |= v >= hi - tenth;
        }
        EXPECT_TRUE(nearLo);
        EXPECT_TRUE(nearHi);
    }
}

TEST(RandomTest, ValueReachesBothEnds)
{
    // 2^24 evenly spaced outcomes, so with a fixed seed both ends turn up well within this budget.
    Random::InitState(11);
    bool zero = false, one = false;
    // The limit of 2^27 draws is eight times the number of outcomes; the loop ends as soon as both
    // ends have been seen.
    for (int i = 0; i < (1 << 27) && !(zero && one); ++i) {
        const float v = Random::value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        zero |= v == 0.0f;
        one |= v == 1.0f;
    }
    EXPECT_TRUE(zero);
    EXPECT_TRUE(one);
}

TEST(RandomTest, ChanceIsOneInN)
{
    Random::InitState(21);
    // One in one is certain, and zero or negative values are treated the same way, down to
    // INT_MIN, which has no positive int counterpart.
    for (int n : {1, 0, -7, INT_MIN})
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(Random::Chance(n)) << n;

    const int draws = 40000;
    int hits = 0;
    for (int i = 0; i < draws; ++i)
        hits += Random::Chance(4);
    EXPECT_NEAR(hits, draws / 4, 800);
}

TEST(RandomTest, UnitShapesAreUniform)
{
    Random::InitState(17);
    const int draws = 20000;
    int innerSphere = 0, innerCircle = 0, upper = 0;
    double sx = 0, sy = 0, sz = 0;
    for (int i = 0; i < draws; ++i) {
        const Vector3 in = Random::insideUnitSphere();
        ASSERT_LE(in.sqrMagnitude(), 1.0f);
        // Compares squared lengths, so 0.25 stands for radius 0.5. Picking the radius evenly would
        // put half of the points in here instead of an eighth.
        innerSphere += in.sqrMagnitude() <= 0.25f;

        const Vector2 c = Random::insideUnitCircle();
        ASSERT_LE(c.sqrMagnitude(), 1.0f);
        innerCircle += c.sqrMagnitude() <= 0.25f;

        const Vector3 on = Random::onUnitSphere();
        ASSERT_NEAR(on.magnitude(), 1.0f, 1e-5f);
        upper += on.y > 0;
        sx += on.x, sy += on.y, sz += on.z;
    }
    // Uniform in volume/area: radius 0.5 holds 1/8 of a ball and 1/4 of a disc.
    EXPECT_NEAR(innerSphere / double(draws), 1.0 / 8, 0.02);
    EXPECT_NEAR(innerCircle / double(draws), 1.0 / 4, 0.02);
    EXPECT_NEAR(upper / double(draws), 0.5, 0.03);
    // On an even sphere opposite directions cancel out, so the mean of each coordinate tends to 0;
    // a lean towards one side would show up here.
    EXPECT_NEAR(sx / draws, 0, 0.03);
    EXPECT_NEAR(sy / draws, 0, 0.03);
    EXPECT_NEAR(sz / draws, 0, 0.03);
}
