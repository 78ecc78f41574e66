/*
 * Checks on which frames NetworkTick lets the game send. The tests feed it invented times through
 * BeginFrame and then ask SendsThisFrame, in that order for each frame, so no real clock is
 * involved. One parameterized test plays ten simulated seconds for each pair of frame rate and
 * send rate; a plain test walks through a first frame, a stall and a forced send.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/net/NetworkTick.h"

namespace {

struct RateCase {
    double framesPerSecond;
    double rate;
    // Frames from one send to the next, at worst. At 144 fps and 20 Hz a tick lasts 7.2 frames, so
    // gaps are 7 or 8 frames and the longest is 8.
    int longestGapInFrames;
};
std::ostream& operator<<(std::ostream& o, const RateCase& c) {
    return o << c.framesPerSecond << "fps_at_" << c.rate << "Hz";
}

class NetworkTickRateTest : public ::testing::TestWithParam<RateCase> {};

// Frame times are sums of float steps, as the engine keeps them: a tick must not slip by a rounding error.
TEST_P(NetworkTickRateTest, SendsAtTheRateEvenlyWhateverTheFrameRate) {
    const RateCase& c = GetParam();
    NetworkTick tick(c.rate);
    double now = 0;
    const float step = static_cast<float>(1.0 / c.framesPerSecond);
    int sent = 0, gap = 0, longest = 0;
    for (int f = 0; f < static_cast<int>(c.framesPerSecond * 10); ++f, now += step) {
        tick.BeginFrame(now);
        ++gap;
        if (tick.SendsThisFrame()) {
            ++sent;
            longest = std::max(longest, gap);
            gap = 0;
        }
    }
    // Sends cannot outnumber frames: 10 fps at 20 Hz must give about 100 sends, not 200. One more
    // or less is allowed for the ends of the ten seconds.
    EXPECT_NEAR(sent, std::min(c.rate, c.framesPerSecond) * 10, 1);
    EXPECT_EQ(longest, c.longestGapInFrames);
}

INSTANTIATE_TEST_SUITE_P(Rates, NetworkTickRateTest,
                         ::testing::Values(RateCase{60, 20, 3},    // every third frame
                                           RateCase{60, 30, 2},
                                           RateCase{30, 20, 2},    // two frames of three
                                           RateCase{20, 20, 1},    // every frame
                                           RateCase{10, 20, 1},    // never more than every frame
                                           RateCase{144, 20, 8}),
                         [](const auto& info) {
                             std::ostringstream s;
                             s << info.param;
                             std::string n = s.str();
                             // gtest takes only letters, digits and underscores in a parameter
                             // name, so a fractional rate has to lose its point.
                             for (char& ch : n)
                                 if (ch == '.') ch = '_';
                             return n;
                         });

TEST(NetworkTickTest, TheFirstFrameSendsAndAStallDoesNotMakeEveryLaterFrameSend) {
    NetworkTick tick(20);
    tick.BeginFrame(5.0);
    EXPECT_TRUE(tick.SendsThisFrame());
    tick.BeginFrame(5.0 + 1.0 / 60);
    EXPECT_FALSE(tick.SendsThisFrame());
    tick.BeginFrame(9.0);  // a frame after four seconds of nothing
    EXPECT_TRUE(tick.SendsThisFrame());
    tick.BeginFrame(9.0 + 1.0 / 60);
    EXPECT_FALSE(tick.SendsThisFrame()) << "no catching up on the missed ticks";
    tick.SendThisFrame();
    EXPECT_TRUE(tick.SendsThisFrame());
    // The forced send must not move the next due time. That stays 50 ms after 9.0, which is three
    // frames at 60 fps, so this frame is silent and the next one sends.
    tick.BeginFrame(9.0 + 2.0 / 60);
    EXPECT_FALSE(tick.SendsThisFrame()) << "a hurried frame keeps the cadence";
    tick.BeginFrame(9.0 + 3.0 / 60);
    EXPECT_TRUE(tick.SendsThisFrame());
}

}  // namespace
