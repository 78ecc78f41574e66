// The host's limit on relayed shots, against a simulated client and network: host frames from 16 ms to 1.5 s bunch
// what a client sent, and an honest client at the fastest gun's rate must never be refused, while one that sends
// faster than any gun fires is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/ReceivedRateLimit.h"
#include "player/NetworkPlayer.h"

namespace {

constexpr double kSeconds = 30;
constexpr double kClientTick = 0.05;    // the client sends 20 times a second
constexpr double kFastestGun = 0.1;     // seconds between two shots of the fastest weapon

struct HostFrames {
    const char* name;
    double frame;       // seconds
    double stall;       // 0, or a frame of this length...
    double stallEvery;  // ...every this many seconds
    bool random;        // frames drawn between 16 ms and `frame`
};

struct Sender {
    const char* name;
    double interval;  // seconds between two shots
    double holdBack;  // 0, or how long the network once holds the shots back (a lost datagram being resent)
    bool honest;
};

struct Case {
    HostFrames host;
    Sender client;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.host.name << "_" << c.client.name; }

// A small deterministic generator, so every run sees the same jitter and frames.
struct Lcg {
    uint64_t state;
    double Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53);
    }
};

// When each shot reaches the host: sent at the client's next tick, 30..70 ms on the way, in order (reliable).
std::vector<double> Arrivals(const Sender& s) {
    Lcg rng{7};
    std::vector<double> out;
    double last = 0;
    const double holdFrom = 10, holdUntil = holdFrom + s.holdBack;
    for (double fired = 0.25; fired < kSeconds; fired += s.interval) {
        double sent = std::ceil(fired / kClientTick - 1e-9) * kClientTick;
        double arrives = sent + 0.03 + 0.04 * rng.Next();
        if (sent >= holdFrom && sent < holdUntil) arrives = holdUntil + 0.03;
        last = std::max(last, arrives);
        out.push_back(last);
    }
    return out;
}

std::vector<double> FrameStarts(const HostFrames& h) {
    Lcg rng{11};
    std::vector<double> out;
    double sinceStall = 0;
    for (double t = 0; t < kSeconds + 2;) {
        out.push_back(t);
        double length = h.random ? 0.016 + (h.frame - 0.016) * rng.Next() : h.frame;
        if (h.stall > 0 && sinceStall >= h.stallEvery) {
            length = h.stall;
            sinceStall = 0;
        }
        sinceStall += length;
        t += length;
    }
    return out;
}

class ShotRelayLimitTest : public ::testing::TestWithParam<Case> {};

TEST_P(ShotRelayLimitTest, HonestShotsPassAndFloodsAreCutToTheFastestGun) {
    const Case& c = GetParam();
    ReceivedRateLimit limit(NetworkPlayer::kShotRelayRate, NetworkPlayer::kShotRelayBurst);
    std::vector<double> arrivals = Arrivals(c.client);
    size_t next = 0;
    int relayed = 0, refused = 0;
    double firstFrame = -1, lastFrame = 0;
    for (double now : FrameStarts(c.host)) {
        // Everything that arrived since the last frame is received at this frame's start.
        for (; next < arrivals.size() && arrivals[next] <= now; ++next) {
            if (firstFrame < 0) firstFrame = now;
            lastFrame = now;
            (limit.Take(now) ? relayed : refused)++;
        }
    }
    ASSERT_EQ(next, arrivals.size()) << "every shot was received";
    if (c.client.honest) {
        EXPECT_EQ(refused, 0) << relayed << " relayed";
    } else {
        EXPECT_GT(refused, 0);
        EXPECT_LE(relayed, NetworkPlayer::kShotRelayBurst + NetworkPlayer::kShotRelayRate * (lastFrame - firstFrame) + 1);
    }
}

// Silence saves nothing beyond the burst and one long frame: a client quiet for a minute cannot then have a minute
// of shots relayed at once.
TEST(ShotRelayLimitSilenceTest, AFloodAfterAMinuteOfSilenceIsCutToOneLongFramesWorth) {
    ReceivedRateLimit limit(NetworkPlayer::kShotRelayRate, NetworkPlayer::kShotRelayBurst);
    ASSERT_TRUE(limit.Take(1.0));
    int relayed = 0;
    for (int i = 0; i < 5000; ++i) relayed += limit.Take(61.0) ? 1 : 0;
    EXPECT_LE(relayed, NetworkPlayer::kShotRelayBurst + NetworkPlayer::kShotRelayRate * ReceivedRateLimit::kLongestFrame);
    EXPECT_GE(relayed, NetworkPlayer::kShotRelayBurst);
}

const HostFrames kHosts[] = {
    {"Steady16ms", 1.0 / 60, 0, 0, false},
    {"Steady100ms", 0.1, 0, 0, false},
    {"Steady300ms", 0.3, 0, 0, false},
    {"Steady1500ms", 1.5, 0, 0, false},
    {"Stall1500msEvery3s", 1.0 / 60, 1.5, 3, false},
    {"Stall700msEvery1s", 1.0 / 30, 0.7, 1, false},
    {"Random16msTo1500ms", 1.5, 0, 0, true},
};

const Sender kSenders[] = {
    {"FastestGun", kFastestGun, 0, true},
    {"FastestGunHeldBackOneSecond", kFastestGun, 1.0, true},
    {"TwiceTheFastestGun", kFastestGun / 2, 0, false},
    {"FiftyATick", kClientTick / 50, 0, false},
};

std::vector<Case> AllCases() {
    std::vector<Case> out;
    for (const HostFrames& h : kHosts)
        for (const Sender& s : kSenders) out.push_back({h, s});
    return out;
}

INSTANTIATE_TEST_SUITE_P(HostFramesAndSenders, ShotRelayLimitTest, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                             return std::string(info.param.host.name) + "_" + info.param.client.name;
                         });

}  // namespace
