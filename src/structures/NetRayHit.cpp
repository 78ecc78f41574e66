/*
 * Encodes and decodes a damage point without losing a bit, and judges whether a received one is
 * plausible. The writer tries a short integer form for each value and falls back to raw float bits
 * when that would not decode to the same float; flags in the two leading words tell the reader
 * which form follows. Writer and reader must therefore keep the same field order. Decoding only
 * rejects malformed words, while Implausible judges the values afterwards.
 */
#include "structures/NetRayHit.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/net/BufferSerializer.h"

namespace {
constexpr uint64_t kFlamable = 1, kVoxelExact = 2, kPointExact = 4, kVoxelShift = 3;
constexpr uint64_t kRadiusExact = 1, kRadiusShift = 1;
constexpr int64_t kMaxCentimetres = 1 << 20;  // 10 km: far past any weapon, and every count is a float of its own
// Equals kMaxGridMetres times kGridPerMetre, so the reader accepts the same range the writer can
// produce.
constexpr int64_t kMaxGridSteps = 1 << 24;

// The centimetre count that decodes to exactly `v`, or -1 when there is none.
int64_t WholeCentimetres(float v) {
    // Written as a negated comparison so that NaN fails too; -0 passes it and needs the sign test.
    if (!(v >= 0.0f) || std::signbit(v) || v > static_cast<float>(kMaxCentimetres) / 100.0f) return -1;
    int64_t n = std::llround(static_cast<double>(v) * 100.0);
    // Repeats the decoder's own division, so a count is used only if it gives back the same float:
    // 0.05f yields 5, while 0.125f rounds to 13 and is refused.
    if (n > kMaxCentimetres || static_cast<float>(n) / 100.0f != v) return -1;
    return n;
}

// The grid step count of `v`, or false when `v` is not on the grid (-0 is not: its sign would be lost).
bool GridSteps(float v, int64_t& steps) {
    if (!std::isfinite(v) || std::signbit(v) != (v < 0) || std::fabs(v) > NetRayHit::kMaxGridMetres) return false;
    float scaled = v * NetRayHit::kGridPerMetre;  // exact: a power of two
    if (scaled != std::trunc(scaled)) return false;
    steps = static_cast<int64_t>(scaled);
    return true;
}

// Interleaves the signs so that small steps either way stay short as varints: 0, -1, 1, -2 become
// 0, 1, 2, 3.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

bool ReadGrid(ByteReader& r, float& out) {
    uint64_t word;
    if (!r.ReadVarU64(word)) return false;
    int64_t steps = UnZigZag(word);
    if (steps > kMaxGridSteps || steps < -kMaxGridSteps) {
        r.Fail();
        return false;
    }
    out = static_cast<float>(steps) / NetRayHit::kGridPerMetre;
    return true;
}

// The bits below shift are flags, which the caller has already looked at; the rest is the count,
// bounded before it is converted.
bool ReadCentimetres(ByteReader& r, uint64_t word, uint64_t shift, float& out) {
    uint64_t n = word >> shift;
    if (n > static_cast<uint64_t>(kMaxCentimetres)) {
        r.Fail();
        return false;
    }
    out = static_cast<float>(n) / 100.0f;
    return true;
}

bool ReadExact(ByteReader& r, float& out) {
    uint32_t bits;
    if (!r.ReadU32(bits)) return false;
    out = std::bit_cast<float>(bits);
    return true;
}
}  // namespace

Vector3 NetRayHit::OnWireGrid(const Vector3& p) {
    auto snap = [](float v) {
        if (!std::isfinite(v) || std::fabs(v) > kMaxGridMetres) return v;
        // At 1024 steps per metre, 0.3 m scales to about 307.2 and snaps to 307 / 1024, roughly
        // 0.2998 m.
        return std::nearbyint(v * kGridPerMetre) / kGridPerMetre + 0.0f;  // + 0: -0 is off the grid
    };
    return {snap(p.x), snap(p.y), snap(p.z)};
}

void NetRayHit::NetworkSerialize(BufferSerializer& s) {
    if (ByteWriter* w = s.Writer()) {
        int64_t voxel = WholeCentimetres(voxelSize);
        int64_t radius = WholeCentimetres(damageRadius);
        int64_t x, y, z;
        // Stops at the first coordinate off the grid, leaving later step counts unset; they are
        // read only when onGrid is true.
        bool onGrid = GridSteps(point.x, x) && GridSteps(point.y, y) && GridSteps(point.z, z);
        // The voxel count sits above the three flag bits: 0.05 m on the grid is 5 << 3 = 40, or 41
        // when only flammable structures are hit.
        uint64_t head = (onlyflamable ? kFlamable : 0) | (voxel < 0 ? kVoxelExact : 0) | (onGrid ? 0 : kPointExact) |
                        (voxel < 0 ? 0 : static_cast<uint64_t>(voxel) << kVoxelShift);
        w->WriteVarU64(head);
        // The radius has one flag bit below it, so 5 m is sent as 500 << 1 = 1000.
        w->WriteVarU64(radius < 0 ? kRadiusExact : static_cast<uint64_t>(radius) << kRadiusShift);
        if (onGrid) {
            w->WriteVarU64(ZigZag(x));
            w->WriteVarU64(ZigZag(y));
            w->WriteVarU64(ZigZag(z));
        } else {
            w->WriteU32(std::bit_cast<uint32_t>(point.x));
            w->WriteU32(std::bit_cast<uint32_t>(point.y));
            w->WriteU32(std::bit_cast<uint32_t>(point.z));
        }
        // Raw sizes come after the point, voxel size before radius, and the reader takes them in
        // that order.
        if (voxel < 0) w->WriteU32(std::bit_cast<uint32_t>(voxelSize));
        if (radius < 0) w->WriteU32(std::bit_cast<uint32_t>(damageRadius));
        return;
    }
    ByteReader* r = s.Reader();
    if (!r || r->Failed()) return;
    // Any float is taken here, NaN included: the receiver's plausibility check names what is wrong.
    uint64_t head = 0, radiusWord = 0;
    // A read that fails from here on leaves the fields decoded so far changed, so the hit is
    // complete only if the reader has not failed.
    if (!r->ReadVarU64(head) || !r->ReadVarU64(radiusWord)) return;
    if (head & kPointExact) {
        if (!ReadExact(*r, point.x) || !ReadExact(*r, point.y) || !ReadExact(*r, point.z)) return;
    } else if (!ReadGrid(*r, point.x) || !ReadGrid(*r, point.y) || !ReadGrid(*r, point.z)) {
        return;
    }
    onlyflamable = (head & kFlamable) != 0;
    if (head & kVoxelExact) {
        if ((head >> kVoxelShift) != 0) return r->Fail();  // one form only: a hostile peer gains nothing by both
        if (!ReadExact(*r, voxelSize)) return;
    } else if (!ReadCentimetres(*r, head, kVoxelShift, voxelSize)) {
        return;
    }
    if (radiusWord & kRadiusExact) {
        if ((radiusWord >> kRadiusShift) != 0) return r->Fail();
        ReadExact(*r, damageRadius);
    } else {
        ReadCentimetres(*r, radiusWord, kRadiusShift, damageRadius);
    }
}

// The finite checks come first because NaN compares false with every bound below and would pass
// them all.
const char* NetRayHit::Implausible() const {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return "its point is not finite";
    if (!std::isfinite(voxelSize)) return "its voxel size is not finite";
    if (!std::isfinite(damageRadius)) return "its radius is not finite";
    if (voxelSize < kMinVoxelSize) return "its voxel size is below the finest any weapon uses";
    if (voxelSize > kMaxVoxelSize) return "its voxel size is above the coarsest any weapon uses";
    if (damageRadius < 0) return "its radius is negative";
    if (damageRadius > kMaxDamageRadius) return "its radius is above the widest any weapon uses";
    // Multiplied out rather than divided; a voxel size of 0.05 m allows a radius up to 1.25 m,
    // well before the general limit applies.
    if (damageRadius > kMaxRadiusPerVoxel * voxelSize) return "its radius is too wide for its voxel size";
    if (std::fabs(point.x) > kMaxPointDistance || std::fabs(point.y) > kMaxPointDistance ||
        std::fabs(point.z) > kMaxPointDistance)
        return "its point is too far from the map";
    return nullptr;
}

bool NetRayHit::operator==(const NetRayHit& o) const {
    // Bitwise, so the round trip of the wire form is checked exactly (NaN and -0 included).
    auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
    return same(point.x, o.point.x) && same(point.y, o.point.y) && same(point.z, o.point.z) &&
           same(voxelSize, o.voxelSize) && same(damageRadius, o.damageRadius) && onlyflamable == o.onlyflamable;
}
