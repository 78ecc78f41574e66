/*
 * Pins down the byte format of a pose record: its exact size, its precision and what the reader
 * refuses. Encode and Decode carry poses through PoseWire::Write and Read for the round trips,
 * while Grid and Exact build records by hand for input the writer would not produce. Positions
 * travel either as grid steps or as three plain floats, and rotations in two or four bytes, so the
 * cases are chosen to reach each of these forms. A change of format shows up here first as a wrong
 * byte count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "platform/net/PoseWire.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Rounding to the nearest grid point moves a coordinate by at most half a step.
constexpr float kHalfStep = 0.5f / PoseWire::kGridPerMetre;
// Worst case of three 10-bit components: far below what a player can see on a turning body.
constexpr float kMaxRotationErrorDegrees = 0.25f;

std::vector<uint8_t> Encode(const PoseRecord& pose) {
    ByteWriter w;
    PoseWire::Write(w, pose);
    return w.Data();
}

PoseWire::ReadResult Decode(const std::vector<uint8_t>& bytes, PoseRecord& out, bool& atEnd) {
    ByteReader r(bytes);
    PoseWire::ReadResult result = PoseWire::Read(r, out);
    // Ask only after Read has run. Bytes left over would mean that reader and writer disagree on
    // the length of a record, and the next record in a message would then start at the wrong
    // place.
    atEnd = r.AtEnd();
    return result;
}

struct RoundTripCase {
    const char* name;
    PoseRecord pose;
    // The exact encoded size, not an upper limit, so a format that grows or shrinks fails the
    // case.
    size_t bytes;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class PoseWireRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(PoseWireRoundTrip, ComesBackWithinHalfAMillimetreAndAQuarterOfADegreeInItsSize) {
    const RoundTripCase& c = GetParam();
    std::vector<uint8_t> bytes = Encode(c.pose);
    EXPECT_EQ(bytes.size(), c.bytes);
    PoseRecord back;
    bool atEnd = false;
    ASSERT_EQ(Decode(bytes, back, atEnd), PoseWire::ReadResult::Ok);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(back.objectId, c.pose.objectId);
    EXPECT_EQ(back.behaviourIndex, c.pose.behaviourIndex);
    EXPECT_EQ(back.sequence, c.pose.sequence);
    const Vector3& p = c.pose.position;
    // One axis past the grid sends all three as floats, so the zero tolerance applies to the whole
    // position and not just to the far axis.
    bool grid = std::fabs(p.x) <= PoseWire::kMaxGridMetres && std::fabs(p.y) <= PoseWire::kMaxGridMetres &&
                std::fabs(p.z) <= PoseWire::kMaxGridMetres;
    float tolerance = grid ? kHalfStep : 0.0f;  // past the grid the float itself travels
    EXPECT_LE(std::fabs(back.position.x - p.x), tolerance);
    EXPECT_LE(std::fabs(back.position.y - p.y), tolerance);
    EXPECT_LE(std::fabs(back.position.z - p.z), tolerance);
    EXPECT_EQ(back.position, PoseWire::OnWire(p)) << "the receiver gets exactly the grid point";
    // Some cases hold quaternions that are not of unit length, such as {0, 0.2, 0, 0.3}. The
    // original is normalized for the comparison, and the dot product below checks that the reader
    // returns a unit one.
    EXPECT_LE(Quaternion::Angle(back.rotation, Quaternion::Normalize(c.pose.rotation)), kMaxRotationErrorDegrees);
    EXPECT_NEAR(Quaternion::Dot(back.rotation, back.rotation), 1.0f, 1e-5f);
}

const float kEdge = PoseWire::kMaxGridMetres;
// Position takes what the fixed costs leave. BodyNearTheOrigin is 4 + 2 for rotation + 6 for
// position = 12; PastTheGridAFloat is 4 + 2 + three floats of 4 = 18. LargeIds needs 6 bytes for
// the id (41 bits at 7 a byte), 2 for the behaviour index, 2 for the sequence, 3 for a zero
// position and 2 for the rotation, 15 in all.
INSTANTIATE_TEST_SUITE_P(
    Edges, PoseWireRoundTrip,
    testing::Values(
        // id, behaviour index and sequence cost 1 + 1 + 2; a turn about the vertical 2, any other rotation 4
        RoundTripCase{"BodyNearTheOrigin", {5, 1, 77, {1.5f, 0.9f, -3.25f}, Quaternion::Euler(0, 137, 0)}, 12},
        RoundTripCase{"BodyAcrossTown", {300, 2, 65535, {-412.37f, 12.04f, 977.5f}, Quaternion::Euler(0, 271, 0)}, 16},
        RoundTripCase{"TumblingCar", {9, 0, 0, {40.001f, 0.4996f, -8.0004f}, Quaternion::Euler(33, 210, -71)}, 15},
        RoundTripCase{"GridEnds", {1, 0, 1, {kEdge, -kEdge, 0}, Quaternion::identity}, 15},
        RoundTripCase{"PastTheGridAFloat", {1, 0, 1, {kEdge * 2, 1, 1}, Quaternion::identity}, 18},
        RoundTripCase{"NegativeZero", {1, 0, 1, {-0.0f, -0.0001f, 0.0002f}, Quaternion::identity}, 9},
        RoundTripCase{"HalfTurnAboutY", {1, 0, 1, {0, 0, 0}, {0, 1, 0, 0}}, 9},
        RoundTripCase{"NegatedLargestComponent", {1, 0, 1, {0, 0, 0}, {0.1f, -0.2f, 0.3f, -0.9f}}, 11},
        RoundTripCase{"TwoEqualLargest", {1, 0, 1, {0, 0, 0}, Quaternion::Euler(90, 0, 0)}, 11},
        RoundTripCase{"YawOfAQuarterTurn", {1, 0, 1, {0, 0, 0}, Quaternion::Euler(0, 90, 0)}, 9},
        RoundTripCase{"YawNearlyAFullTurn", {1, 0, 1, {0, 0, 0}, Quaternion::Euler(0, 359.999f, 0)}, 9},
        RoundTripCase{"YawNegative", {1, 0, 1, {0, 0, 0}, Quaternion::Euler(0, -45, 0)}, 9},
        RoundTripCase{"TiltedByAHair", {1, 0, 1, {0, 0, 0}, Quaternion::Euler(0.01f, 30, 0)}, 11},
        RoundTripCase{"FourEqual", {1, 0, 1, {0, 0, 0}, {0.5f, 0.5f, -0.5f, 0.5f}}, 11},
        RoundTripCase{"NotQuiteUnit", {1, 0, 1, {0, 0, 0}, {0, 0.2f, 0, 0.3f}}, 9},
        RoundTripCase{"LargeIds", {1ull << 40, 200, 9, {0, 0, 0}, Quaternion::identity}, 15}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// Covers the four-byte rotation form directly, without a record around it. The fixed seed makes a
// failure repeatable.
TEST(PoseWireTest, AnyRotationComesBackWithinAQuarterOfADegree) {
    std::mt19937 rng(7);
    std::normal_distribution<float> n;
    float worst = 0;
    for (int i = 0; i < 100000; ++i) {
        // Four normally distributed numbers, normalized, spread evenly over all rotations, so no
        // direction is favoured in the search for the worst error.
        Quaternion q = Quaternion::Normalize({n(rng), n(rng), n(rng), n(rng)});
        Quaternion back;
        ASSERT_TRUE(PoseWire::UnpackRotation(PoseWire::PackRotation(q), back));
        worst = std::max(worst, Quaternion::Angle(q, back));
    }
    std::printf("worst rotation error of 100000: %.3f degrees\n", worst);
    EXPECT_LE(worst, kMaxRotationErrorDegrees);
}

// Goes through whole records because Write is what picks the two-byte form. Two bytes can split a
// turn into 65536 steps of about 0.0055 degrees, which is why the limit is so much tighter than
// for other rotations. The range of two turns either way checks that yaw wraps, negative angles
// included.
TEST(PoseWireTest, AnyTurnAboutTheVerticalComesBackWithinAHundredthOfADegree) {
    for (float yaw = -720; yaw <= 720; yaw += 0.37f) {
        PoseRecord pose{1, 0, 1, {}, Quaternion::Euler(0, yaw, 0)};
        std::vector<uint8_t> bytes = Encode(pose);
        ByteReader r(bytes);
        PoseRecord back;
        ASSERT_EQ(PoseWire::Read(r, back), PoseWire::ReadResult::Ok);
        EXPECT_LE(Quaternion::Angle(back.rotation, pose.rotation), 0.01f) << yaw;
    }
}

TEST(PoseWireTest, EveryTruncationOfARecordIsRefused) {
    for (const PoseRecord& pose : {PoseRecord{5, 1, 77, {-412.37f, 12.04f, 977.5f}, Quaternion::Euler(0, 10, 0)},
                                   PoseRecord{5, 1, 77, {-412.37f, 12.04f, 977.5f}, Quaternion::Euler(5, 10, 0)},
                                   PoseRecord{5, 1, 77, {1e5f, 0, 0}, Quaternion::identity}}) {
        std::vector<uint8_t> bytes = Encode(pose);
        // Starts at zero bytes and stops one short of the full record, so each cut falls inside
        // some field. The answer must be Truncated wherever the cut lands, never Ok with a
        // half-filled pose.
        for (size_t n = 0; n < bytes.size(); ++n) {
            ByteReader r(bytes.data(), n);
            PoseRecord back;
            EXPECT_EQ(PoseWire::Read(r, back), PoseWire::ReadResult::Truncated) << n << " of " << bytes.size();
        }
    }
}

struct BadCase {
    const char* name;
    std::vector<uint8_t> bytes;
    PoseWire::ReadResult result;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class PoseWireRefuses : public testing::TestWithParam<BadCase> {};

TEST_P(PoseWireRefuses, WhatNoWriterMakes) {
    PoseRecord back;
    bool atEnd = false;
    EXPECT_EQ(Decode(GetParam().bytes, back, atEnd), GetParam().result);
}

// Identity in the four-byte form. Write would use the two-byte form for it, but the Valid case
// shows that the reader takes this one as well.
const uint32_t kIdentityBits = PoseWire::PackRotation(Quaternion::identity);

// A record of object 1, behaviour 0, sequence 3 with the given position words.
std::vector<uint8_t> Grid(std::vector<uint8_t> positionWords, uint32_t rotation = kIdentityBits) {
    ByteWriter w;
    w.WriteVarU64(1);
    // The low bit of this number marks an exact position. Zero therefore means behaviour 0 with
    // grid steps, followed by a four-byte rotation.
    w.WriteVarU64(0);
    w.WriteU16(3);
    w.WriteBytes(positionWords.data(), positionWords.size());
    w.WriteU32(rotation);
    return w.Data();
}

std::vector<uint8_t> Exact(float x, float y, float z) {
    ByteWriter w;
    w.WriteVarU64(1);
    w.WriteVarU64(1);  // behaviour 0, exact position
    w.WriteU16(3);
    w.WriteFloat(x);
    w.WriteFloat(y);
    w.WriteFloat(z);
    w.WriteU32(kIdentityBits);
    return w.Data();
}

using R = PoseWire::ReadResult;
// Truncated covers more than short input: a varint that does not end and a float that is not
// finite give it too. OutOfRange is for values that could be read but break a rule, such as an
// exact position of (1, 2, 3), which belongs on the grid. ExactInfinity puts x past the grid so
// that only the infinite y can be the cause.
INSTANTIATE_TEST_SUITE_P(
    Input, PoseWireRefuses,
    testing::Values(
        BadCase{"Valid", Grid({2, 0, 1}), R::Ok},  // the frame the others break
        BadCase{"GridStepPast2To24", Grid({0x82, 0x80, 0x80, 0x10, 0, 0}), R::OutOfRange},
        BadCase{"NoUnitQuaternion", Grid({0, 0, 0}, 0x3fffffff), R::OutOfRange},
        BadCase{"EndlessVarint", Grid({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 1, 0, 0}), R::Truncated},
        BadCase{"ExactNaN", Exact(kNaN, 0, 0), R::Truncated},
        BadCase{"ExactInfinity", Exact(kEdge * 2, kInf, 0), R::Truncated},
        BadCase{"ExactFarOffTheMap", Exact(3e6f, 0, 0), R::OutOfRange},
        BadCase{"ExactThatFitsTheGrid", Exact(1, 2, 3), R::OutOfRange},
        BadCase{"Empty", {}, R::Truncated}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Length alone does not disqualify a rotation: {0, 0, 0, 2} can be normalized, while all zeros
// cannot. For distance the accepted 9e5 and the refused 2e6 bracket the limit.
TEST(PoseWireTest, APoseThatIsNotFiniteOrHasNoRotationIsNotSendable) {
    EXPECT_TRUE(PoseWire::Sendable({1, 2, 3}, Quaternion::identity));
    EXPECT_TRUE(PoseWire::Sendable({9e5f, 0, 0}, {0, 0, 0, 2}));
    EXPECT_FALSE(PoseWire::Sendable({kNaN, 0, 0}, Quaternion::identity));
    EXPECT_FALSE(PoseWire::Sendable({0, -kInf, 0}, Quaternion::identity));
    EXPECT_FALSE(PoseWire::Sendable({0, 0, 2e6f}, Quaternion::identity));
    EXPECT_FALSE(PoseWire::Sendable({0, 0, 0}, {0, 0, 0, 0}));
    EXPECT_FALSE(PoseWire::Sendable({0, 0, 0}, {kNaN, 0, 0, 1}));
}

}  // namespace
