#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/net/BufferSerializer.h"
#include "platform/net/NetCodec.h"
#include "structures/NetRayHit.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<uint8_t> Encode(const NetRayHit& h) {
    ByteWriter w;
    NetCodec<NetRayHit>::Write(w, h);
    return w.Data();
}

TEST(NetRayHitTest, EveryValueComesBackBitForBitAndWeaponValuesTakeTheCompactForm) {
    struct Case {
        NetRayHit hit;
        size_t bytes;
    };
    const size_t compact = NetRayHit::kCompactBytes;
    const Case cases[] = {
        {{{1.5f, -2.25f, 300.125f}, 0.05f, 0.1f, false}, compact},      // rifle
        {{{0, 0, 0}, 0.2f, 2.5f, false}, compact},                      // rocket, half a 5 m explosion
        {{{-7, 1, 3}, 0.4f, 1.25f, true}, compact},                     // fire: the flag rides in the voxel word
        {{{0.1f, 0.2f, 0.3f}, 0.02f, 5.0f, true}, compact},
        {{{0, 0, 0}, 16.383f, 32.767f, false}, compact},                // the largest millimetre counts
        {{{0, 0, 0}, 16.384f, 32.768f, false}, compact + 8},            // one past: exact floats follow
        {{{0, 0, 0}, 0.0125f, 0.1f, true}, compact + 4},                // not a whole millimetre
        {{{0, 0, 0}, 0.05f, 1.0f / 3.0f, false}, compact + 4},
        {{{0, 0, 0}, -0.0f, -1.0f, true}, compact + 8},                 // signs survive
        {{{kNaN, kInf, -kInf}, kNaN, kInf, false}, compact + 8},        // carried as is; the receiver judges
        {{{0, 0, 0}, 0.0f, 0.0f, false}, compact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "voxel " << c.hit.voxelSize << " radius " << c.hit.damageRadius);
        std::vector<uint8_t> bytes = Encode(c.hit);
        EXPECT_EQ(bytes.size(), c.bytes);
        ByteReader r(bytes);
        NetRayHit back;
        ASSERT_TRUE(NetCodec<NetRayHit>::Read(r, back));
        EXPECT_TRUE(r.AtEnd());
        EXPECT_TRUE(back == c.hit);
    }
}

TEST(NetRayHitTest, EveryTruncationOfAMessageFailsToRead) {
    for (const NetRayHit& h : {NetRayHit({1, 2, 3}, 0.05f, 0.1f, false), NetRayHit({1, 2, 3}, 0.0125f, 1.0f / 3, true)}) {
        std::vector<uint8_t> bytes = Encode(h);
        for (size_t n = 0; n < bytes.size(); ++n) {
            ByteReader r(bytes.data(), n);
            NetRayHit back;
            EXPECT_FALSE(NetCodec<NetRayHit>::Read(r, back)) << n << " of " << bytes.size() << " bytes";
        }
    }
}

TEST(NetRayHitTest, PlausibilityAcceptsEveryWeaponAndRefusesWhatNoWeaponSends) {
    struct Case {
        NetRayHit hit;
        bool plausible;
    };
    const float far = NetRayHit::kMaxPointDistance;
    const Case cases[] = {
        {{{10, 1, -4}, 0.05f, 0.1f, false}, true},    // rifle
        {{{10, 1, -4}, 0.02f, 0.2f, false}, true},    // the weapon record's default voxel
        {{{10, 1, -4}, 0.2f, 5.0f, false}, true},     // the widest rocket
        {{{10, 1, -4}, 0.4f, 1.25f, true}, true},     // fire
        {{{10, 1, -4}, 0.1f, 0.0f, false}, true},
        {{{far, -far, far}, 0.1f, 0.3f, false}, true},
        {{{kNaN, 0, 0}, 0.1f, 0.3f, false}, false},
        {{{0, kInf, 0}, 0.1f, 0.3f, false}, false},
        {{{0, 0, -kInf}, 0.1f, 0.3f, false}, false},
        {{{0, 0, 0}, kNaN, 0.3f, false}, false},
        {{{0, 0, 0}, kInf, 0.3f, false}, false},
        {{{0, 0, 0}, 0.1f, kNaN, false}, false},
        {{{0, 0, 0}, 0.1f, kInf, false}, false},
        {{{0, 0, 0}, 0.0f, 0.3f, false}, false},      // would never end
        {{{0, 0, 0}, -0.1f, 0.3f, false}, false},
        {{{0, 0, 0}, 0.009f, 0.3f, false}, false},
        {{{10, 1, -4}, 0.4f, 1.5f, false}, true},     // a car ramming a wall
        {{{10, 1, -4}, 0.02f, 0.5f, false}, true},    // as costly as a rocket's point, no more
        {{{0, 0, 0}, 0.01f, 8.0f, false}, false},     // the pair that filled memory: no weapon makes it
        {{{0, 0, 0}, 0.02f, 0.51f, false}, false},
        {{{0, 0, 0}, 0.1f, 5.0f, false}, false},
        {{{0, 0, 0}, 5000.0f, 0.3f, false}, false},
        {{{0, 0, 0}, 1e30f, 0.3f, false}, false},
        {{{0, 0, 0}, 1.01f, 0.3f, false}, false},
        {{{0, 0, 0}, 0.1f, -0.5f, false}, false},
        {{{0, 0, 0}, 0.1f, 8.01f, false}, false},
        {{{0, 0, 0}, 0.1f, 1000.0f, false}, false},
        {{{far * 1.01f, 0, 0}, 0.1f, 0.3f, false}, false},
        {{{0, 0, -1e30f}, 0.1f, 0.3f, false}, false},
    };
    for (const Case& c : cases) {
        const NetRayHit& h = c.hit;
        EXPECT_EQ(h.Implausible() == nullptr, c.plausible)
            << "point (" << h.point.x << ", " << h.point.y << ", " << h.point.z << ") voxel " << h.voxelSize
            << " radius " << h.damageRadius << ": " << (h.Implausible() ? h.Implausible() : "accepted");
    }
}

}  // namespace
