/*
 * Checks the frame time statistics: the quantile rule on small lists, then a summary of a hundred
 * recorded frames.
 */
#include <gtest/gtest.h>

#include "launch/FrameStats.h"

namespace {

TEST(FrameStatsTest, QuantilesFollowTheNearestRank) {
    struct Case {
        std::vector<double> values;
        double q;
        double expected;
    } cases[] = {
        {{}, 0.5, 0},
        {{7}, 0.99, 7},
        {{4, 1, 3, 2}, 0.5, 2},      // even count: the lower middle, not an average
        {{5, 1, 4, 2, 3}, 0.5, 3},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 100}, 0.99, 100},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 100}, 0.9, 9},
        {{3, 1, 2}, 0, 1},
    };
    // The rank is q times the count, rounded up: for ten values 0.99 gives the 10th and 0.9 the
    // 9th. An empty list gives 0.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(FrameStats::Quantile(c.values, c.q), c.expected) << c.q;
}

TEST(FrameStatsTest, SummaryReportsMillisecondsAndDrawCalls) {
    FrameStats stats;
    // Times go in as seconds and come out as milliseconds. The 99th of 100 sorted frames is still
    // 10 ms.
    for (int i = 0; i < 99; ++i) stats.Add(0.010f, 40);
    stats.Add(0.050f, 90);  // one hitch
    FrameSummary s = stats.Summarise();
    EXPECT_EQ(s.frames, 100);
    EXPECT_NEAR(s.medianMs, 10, 1e-3);
    EXPECT_NEAR(s.p99Ms, 10, 1e-3) << "one frame in a hundred is above the 99th percentile";
    EXPECT_NEAR(s.worstMs, 50, 1e-3);
    EXPECT_EQ(s.medianDrawCalls, 40);
    EXPECT_EQ(s.maxDrawCalls, 90);
    EXPECT_GT(PeakResidentBytes(), 0);
}

}  // namespace
