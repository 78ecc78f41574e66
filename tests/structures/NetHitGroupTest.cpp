#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "structures/NetHitGroup.h"

namespace {

// Points named by a letter for their request and a digit for their order: "a1" is the first point of request a.
NetRayHit Point(const std::string& name) {
    const float order = static_cast<float>(name[1] - '0');
    switch (name[0]) {
        case 'r': return {{order, 0, 0}, 0.2f, 5.0f, false};    // rocket
        case 'g': return {{order, 0, 0}, 0.05f, 0.1f, false};   // rifle
        case 'p': return {{order, 0, 0}, 0.05f, 0.2f, false};   // the rifle's voxel, another radius
        case 'f': return {{order, 0, 0}, 0.05f, 0.1f, true};    // the rifle's values, only what burns
        default: return {{order, 0, 0}, 0.4f, 0.1f, false};     // another voxel, the rifle's radius
    }
}

std::string Name(const NetRayHit& h) {
    const char* kinds[] = {"r", "g", "p", "f", "v"};
    for (const char* k : kinds) {
        NetRayHit probe = Point(std::string(k) + "0");
        if (SameRequest(probe, h)) return k + std::to_string(static_cast<int>(h.point.x));
    }
    return "?";
}

std::string Names(const std::vector<NetRayHit>& hits) {
    std::string out;
    for (const NetRayHit& h : hits) out += (out.empty() ? "" : " ") + Name(h);
    return out;
}

struct Case {
    std::string queue;  // points in order of arrival
    std::string group;  // what becomes this frame's request
    std::string left;   // what stays queued
};
void PrintTo(const Case& c, std::ostream* os) { *os << "[" << c.queue << "]"; }

class NetHitGroupTest : public ::testing::TestWithParam<Case> {};

TEST_P(NetHitGroupTest, TheFirstPointsRequestGoesWholeAndTheRestKeepTheirOrder) {
    const Case& c = GetParam();
    std::vector<NetRayHit> hits;
    std::vector<uint64_t> senders;
    for (size_t at = 0; at < c.queue.size(); at += 3) {
        hits.push_back(Point(c.queue.substr(at, 2)));
        senders.push_back(100 + hits.size());  // each point's sender tells it apart
    }
    std::vector<NetRayHit> group{Point("v9")};  // stale content is replaced
    std::vector<uint64_t> groupSenders{7};
    const std::vector<NetRayHit> before = hits;
    const std::vector<uint64_t> sendersBefore = senders;
    TakeFirstGroup(hits, senders, group, groupSenders);
    EXPECT_EQ(Names(group), c.group);
    EXPECT_EQ(Names(hits), c.left);
    // Senders travel with their points.
    ASSERT_EQ(groupSenders.size(), group.size());
    ASSERT_EQ(senders.size(), hits.size());
    auto senderOf = [&](const NetRayHit& h) {
        for (size_t k = 0; k < before.size(); ++k)
            if (before[k] == h) return sendersBefore[k];
        return uint64_t{0};
    };
    for (size_t k = 0; k < group.size(); ++k) EXPECT_EQ(groupSenders[k], senderOf(group[k]));
    for (size_t k = 0; k < hits.size(); ++k) EXPECT_EQ(senders[k], senderOf(hits[k]));
}

INSTANTIATE_TEST_SUITE_P(
    Queues, NetHitGroupTest,
    ::testing::Values(Case{"", "", ""},                                          //
                      Case{"g1", "g1", ""},                                      //
                      Case{"r1 r2 r3 r4 r5 r6", "r1 r2 r3 r4 r5 r6", ""},        // one rocket
                      Case{"r1 g1 r2 r3", "r1 r2 r3", "g1"},                     // a rifle between a rocket's points
                      Case{"g1 r1 r2 g2", "g1 g2", "r1 r2"},                     // the rifle came first
                      Case{"g1 p1 f1 v1 g2", "g1 g2", "p1 f1 v1"},               // each value apart splits
                      Case{"r1 g1 p1 g2 r2 p2", "r1 r2", "g1 p1 g2 p2"}),        // the rest stay interleaved
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string n = info.param.queue.empty() ? "empty" : info.param.queue;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

}  // namespace
