#include "platform/net/PoseWire.h"

#include <algorithm>
#include <cmath>

namespace PoseWire {
namespace {
// Flags in the record's second varint, below the behaviour index.
constexpr uint64_t kExactPosition = 1;
constexpr uint64_t kYawOnly = 2;  // a turn about the vertical alone (a walking body): 16 bits of angle
constexpr int kFlagBits = 2;
constexpr float kTwoPi = 6.28318531f;
constexpr float kYawSteps = 65536.0f;
// Coordinates past this are refused either way: nothing on a map is that far out, and physics breaks down there.
constexpr float kMaxMetres = 1.0e6f;
constexpr int64_t kMaxGridSteps = int64_t{1} << 24;
constexpr int kComponentBits = 10;
constexpr uint32_t kComponentMax = (1u << kComponentBits) - 1;
constexpr float kHalfSteps = kComponentMax / 2.0f;
// The three smaller components of a unit quaternion lie within +-1/sqrt(2).
constexpr float kComponentLimit = 0.70710678f;

uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

bool OnGrid(const Vector3& p) {
    return std::fabs(p.x) <= kMaxGridMetres && std::fabs(p.y) <= kMaxGridMetres && std::fabs(p.z) <= kMaxGridMetres;
}
int64_t GridSteps(float v) { return std::llround(static_cast<double>(v) * kGridPerMetre); }
}  // namespace

bool Sendable(const Vector3& p, const Quaternion& q) {
    for (float v : {p.x, p.y, p.z})
        if (!std::isfinite(v) || std::fabs(v) > kMaxMetres) return false;
    return Quaternion::IsFinite(q) && Quaternion::Dot(q, q) > 1e-6f;
}

Vector3 OnWire(const Vector3& p) {
    if (!OnGrid(p)) return p;
    auto snap = [](float v) { return static_cast<float>(GridSteps(v)) / kGridPerMetre + 0.0f; };
    return {snap(p.x), snap(p.y), snap(p.z)};
}

uint32_t PackRotation(const Quaternion& rotation) {
    Quaternion q = Quaternion::Normalize(rotation);
    float c[4] = {q.x, q.y, q.z, q.w};
    int largest = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
    // q and -q are one rotation: the largest component is made positive and left out.
    float sign = c[largest] < 0 ? -1.0f : 1.0f;
    uint32_t bits = static_cast<uint32_t>(largest);
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        float v = std::clamp(c[i] * sign / kComponentLimit, -1.0f, 1.0f);
        bits = bits << kComponentBits | static_cast<uint32_t>(std::lround((v + 1.0f) * kHalfSteps));
    }
    return bits;
}

bool UnpackRotation(uint32_t bits, Quaternion& out) {
    int largest = static_cast<int>(bits >> (3 * kComponentBits));
    float c[4];
    float sum = 0;
    for (int i = 3, shift = 0; i >= 0; --i) {
        if (i == largest) continue;
        uint32_t n = bits >> shift & kComponentMax;
        shift += kComponentBits;
        c[i] = (static_cast<float>(n) / kHalfSteps - 1.0f) * kComponentLimit;
        sum += c[i] * c[i];
    }
    // An honest largest component is at least as large as each of the others, so its square is at least a quarter.
    if (sum > 0.75f + 0.01f) return false;
    c[largest] = std::sqrt(1.0f - sum);
    out = Quaternion::Normalize({c[0], c[1], c[2], c[3]});
    return true;
}

namespace {
// Within 0.002 degrees of a turn about the vertical, as a body the physics keeps upright is.
bool IsYawOnly(const Quaternion& q) { return std::fabs(q.x) <= 1e-5f && std::fabs(q.z) <= 1e-5f; }

uint16_t PackYaw(const Quaternion& q) {
    float turn = 2.0f * std::atan2(q.y, q.w) / kTwoPi;  // in (-2, 2] turns
    turn -= std::floor(turn);
    return static_cast<uint16_t>(static_cast<uint32_t>(std::lround(turn * kYawSteps)) & 0xffff);
}

Quaternion UnpackYaw(uint16_t steps) {
    float half = static_cast<float>(steps) / kYawSteps * kTwoPi * 0.5f;
    return {0, std::sin(half), 0, std::cos(half)};
}
}  // namespace

void Write(ByteWriter& w, const PoseRecord& pose) {
    bool grid = OnGrid(pose.position);
    Quaternion q = Quaternion::Normalize(pose.rotation);
    bool yaw = IsYawOnly(q);
    w.WriteVarU64(pose.objectId);
    w.WriteVarU64(pose.behaviourIndex << kFlagBits | (grid ? 0 : kExactPosition) | (yaw ? kYawOnly : 0));
    w.WriteU16(pose.sequence);
    if (grid) {
        w.WriteVarU64(ZigZag(GridSteps(pose.position.x)));
        w.WriteVarU64(ZigZag(GridSteps(pose.position.y)));
        w.WriteVarU64(ZigZag(GridSteps(pose.position.z)));
    } else {
        w.WriteVector3(pose.position);
    }
    if (yaw) w.WriteU16(PackYaw(q));
    else w.WriteU32(PackRotation(q));
}

ReadResult Read(ByteReader& r, PoseRecord& out) {
    uint64_t id, head;
    uint16_t sequence;
    if (!r.ReadVarU64(id) || !r.ReadVarU64(head) || !r.ReadU16(sequence)) return ReadResult::Truncated;
    Vector3 p;
    bool inRange = true;
    if (head & kExactPosition) {
        // ReadFloat refuses NaN and infinities; a pose that fits the grid has no business in this form.
        if (!r.ReadVector3(p)) return ReadResult::Truncated;
        inRange = !OnGrid(p) && Sendable(p, Quaternion::identity);
    } else {
        uint64_t word;
        for (float* v : {&p.x, &p.y, &p.z}) {
            if (!r.ReadVarU64(word)) return ReadResult::Truncated;
            int64_t steps = UnZigZag(word);
            if (steps > kMaxGridSteps || steps < -kMaxGridSteps) inRange = false;
            else *v = static_cast<float>(steps) / kGridPerMetre;
        }
    }
    Quaternion q;
    if (head & kYawOnly) {
        uint16_t steps;
        if (!r.ReadU16(steps)) return ReadResult::Truncated;
        q = UnpackYaw(steps);
    } else {
        uint32_t bits;
        if (!r.ReadU32(bits)) return ReadResult::Truncated;
        if (!UnpackRotation(bits, q)) inRange = false;
    }
    if (!inRange) return ReadResult::OutOfRange;
    out = {id, head >> kFlagBits, sequence, p, q};
    return ReadResult::Ok;
}

}  // namespace PoseWire
