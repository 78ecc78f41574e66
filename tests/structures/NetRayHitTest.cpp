/*
 * Checks how a hit travels over the network: that it is written and read back without change,
 * takes few bytes for ordinary weapon values, and is refused when the bytes are malformed. Encode
 * and Decode wrap the codec for most tests. Two further checks need no reading back: snapping a
 * point to the wire grid, which earns the short form, and judging whether a decoded hit is
 * plausible. Decoding and judging are separate steps, so a NaN passes the first and fails the
 * second.
 */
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

// Sets ok only if the read succeeds and uses up all the bytes, so leftovers count as failure too.
// The hit is returned either way, so look at ok before using it.
NetRayHit Decode(const std::vector<uint8_t>& bytes, bool& ok) {
    ByteReader r(bytes);
    NetRayHit back;
    ok = NetCodec<NetRayHit>::Read(r, back) && r.AtEnd();
    return back;
}

TEST(NetRayHitTest, EveryValueComesBackBitForBitAndWeaponValuesTakeTheCompactForm) {
    struct Case {
        NetRayHit hit;
        size_t bytes;
    };
    const float edge = NetRayHit::kMaxGridMetres;
    // The sizes are part of the contract, so a change of format shows up here. A value that does
    // not fit its compact form adds a four-byte float after its word. The NaN row has 22 bytes:
    // two one-byte words, a float after each, and three floats for the point, 2 + 8 + 12.
    const Case cases[] = {
        {{{1.5f, -2.25f, 300.125f}, 0.05f, 0.1f, false}, 9},         // rifle: 1 + 1 + 2 + 2 + 3
        {{{0, 0, 0}, 0.2f, 2.5f, false}, 7},                         // rocket, half a 5 m explosion
        {{{-7, 1, 3}, 0.4f, 1.25f, true}, 10},                       // fire: the flag rides in the voxel word
        {{{0.1f, 0.2f, 0.3f}, 0.02f, 5.0f, true}, 15},               // off the grid: three floats
        {{{-0.0f, 0, 0}, 0.05f, 0.1f, false}, 14},                   // -0 is off the grid, its sign survives
        {{{edge, -edge, 0.5f}, 0.05f, 0.1f, false}, 12},             // the grid's ends
        {{{edge + 2, 0, 0}, 0.05f, 0.1f, false}, 14},                // past them
        {{{0, 0, 0}, 0.0f, 10485.76f, false}, 8},                    // the largest centimetre count
        {{{0, 0, 0}, 0.0f, 10485.77f, false}, 9},                    // one past: an exact float follows
        {{{0, 0, 0}, 0.0125f, 0.1f, true}, 9},                       // not a whole centimetre
        {{{0, 0, 0}, 0.05f, 1.0f / 3.0f, false}, 9},
        {{{0, 0, 0}, -0.0f, -1.0f, true}, 13},                       // signs survive
        {{{kNaN, kInf, -kInf}, kNaN, kInf, false}, 22},              // carried as is; the receiver judges
        {{{0, 0, 0}, 0.0f, 0.0f, false}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "point (" << c.hit.point.x << ", " << c.hit.point.y << ", " << c.hit.point.z
                                        << ") voxel " << c.hit.voxelSize << " radius " << c.hit.damageRadius);
        std::vector<uint8_t> bytes = Encode(c.hit);
        EXPECT_EQ(bytes.size(), c.bytes);
        bool ok = false;
        NetRayHit back = Decode(bytes, ok);
        ASSERT_TRUE(ok);
        // The NaN row passes only because this operator compares NaN as equal to itself, which
        // plain float comparison never does. EXPECT_EQ on the separate fields would fail there.
        EXPECT_TRUE(back == c.hit);
    }
}

TEST(NetRayHitTest, AHitSnappedToTheWireGridMovesLessThanHalfAMillimetreAndTakesTheGridForm) {
    const Vector3 points[] = {{12.3456f, 1.5f, -20.0001f}, {-0.0001f, 0.0f, 0.00049f}, {-163.7f, 9.99f, 4000.25f},
                              {16383.9f, -16383.9f, 0.3f}};
    for (const Vector3& p : points) {
        Vector3 g = NetRayHit::OnWireGrid(p);
        SCOPED_TRACE(testing::Message() << "point (" << p.x << ", " << p.y << ", " << p.z << ")");
        // Rounding to the nearest step moves a coordinate by at most half a step, hence 0.5
        // divided by the steps per metre.
        for (float d : {g.x - p.x, g.y - p.y, g.z - p.z}) EXPECT_LE(std::fabs(d), 0.5f / NetRayHit::kGridPerMetre);
        // Rounding -0.0001 can give -0, which equals 0 but has its sign bit set. Such a coordinate
        // would push the whole point into the longer float form.
        EXPECT_FALSE(std::signbit(g.x) && g.x == 0) << "-0 is off the grid";
        NetRayHit hit(g, 0.05f, 0.1f, false);
        // Both hits carry the same voxel and radius, so the difference in size comes from the
        // point alone.
        EXPECT_LT(Encode(hit).size(), Encode(NetRayHit(Vector3(0.1f, 0.1f, 0.1f), 0.05f, 0.1f, false)).size());
        EXPECT_TRUE(NetRayHit::OnWireGrid(g) == g) << "snapping twice changes nothing";
    }
    // What cannot be on the grid stays as it is, and still travels exactly.
    Vector3 far(NetRayHit::kMaxGridMetres * 2, kInf, 1);
    Vector3 kept = NetRayHit::OnWireGrid(far);
    EXPECT_EQ(kept.x, far.x);
    EXPECT_EQ(kept.y, far.y);
}

TEST(NetRayHitTest, EveryTruncationOfAMessageFailsToRead) {
    // One message in the compact form, one with an exact voxel and radius, and one with a point
    // off the grid, so that cuts fall inside each kind of field.
    for (const NetRayHit& h : {NetRayHit({1, 2, 3}, 0.05f, 0.1f, false), NetRayHit({1, 2, 3}, 0.0125f, 1.0f / 3, true),
                               NetRayHit({0.1f, 2, 3}, 0.05f, 0.1f, false)}) {
        std::vector<uint8_t> bytes = Encode(h);
        // Stops before the full length, which would read correctly. Zero bytes must fail as well.
        for (size_t n = 0; n < bytes.size(); ++n) {
            ByteReader r(bytes.data(), n);
            NetRayHit back;
            EXPECT_FALSE(NetCodec<NetRayHit>::Read(r, back)) << n << " of " << bytes.size() << " bytes";
        }
    }
}

TEST(NetRayHitTest, WordsNoWriterMakesFailToRead) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Decode also refuses leftover bytes. A new row needs the exact length its words call for, or
    // it fails for that reason and says nothing about the rule it names.
    const Case cases[] = {
        // head, radius word, point
        {"a grid step past 2^24", {40, 20, 0x82, 0x80, 0x80, 0x10, 0, 0}},
        {"an exact voxel that also counts centimetres", {40 | 2, 20, 0, 0, 0, 0, 0, 0x80, 0x3f}},
        {"an exact radius that also counts centimetres", {40, 20 | 1, 0, 0, 0, 0, 0, 0x80, 0x3f}},
        {"a voxel of more than 10 km", {0x80, 0x80, 0x80, 0x08, 20, 0, 0, 0}},
        {"a varint that never ends", {40, 20, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
    };
    for (const Case& c : cases) {
        // Starts as true, so the check cannot pass on the initial value if Decode leaves it
        // untouched.
        bool ok = true;
        Decode(c.bytes, ok);
        EXPECT_FALSE(ok) << c.what;
    }
}

TEST(NetRayHitTest, PlausibilityAcceptsEveryWeaponAndRefusesWhatNoWeaponSends) {
    struct Case {
        NetRayHit hit;
        bool plausible;
    };
    // The limit holds for each coordinate on its own: a point with all three at this distance is
    // accepted, though its distance from the origin is greater.
    const float far = NetRayHit::kMaxPointDistance;
    // The voxel limits the radius as well as the fixed bounds do. A radius of 25 voxels passes, as
    // in 0.5 / 0.02 and 5.0 / 0.2, while 0.51 / 0.02 = 25.5 and 5.0 / 0.1 = 50 are refused,
    // although each of those values is accepted in another pair.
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
        // Implausible returns null for an acceptable hit and otherwise a text with the reason. The
        // message below replaces null with a word, since a null char pointer must not be streamed.
        EXPECT_EQ(h.Implausible() == nullptr, c.plausible)
            << "point (" << h.point.x << ", " << h.point.y << ", " << h.point.z << ") voxel " << h.voxelSize
            << " radius " << h.damageRadius << ": " << (h.Implausible() ? h.Implausible() : "accepted");
    }
}

}  // namespace
