#include "structures/NetRayHit.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/net/BufferSerializer.h"

namespace {
constexpr uint16_t kVoxelFlamable = 0x8000;
constexpr uint16_t kVoxelExact = 0x4000;
constexpr uint16_t kVoxelMillis = 0x3fff;
constexpr uint16_t kRadiusExact = 0x8000;
constexpr uint16_t kRadiusMillis = 0x7fff;

// The millimetre count that decodes to exactly `v`, or -1 when there is none within `limit`.
int WholeMillis(float v, int limit) {
    if (!(v >= 0.0f) || v > static_cast<float>(limit) / 1000.0f) return -1;
    int n = static_cast<int>(std::lround(v * 1000.0f));
    if (n < 0 || n > limit || static_cast<float>(n) / 1000.0f != v) return -1;
    return n;
}

float FromMillis(uint16_t n) { return static_cast<float>(n) / 1000.0f; }
}  // namespace

void NetRayHit::NetworkSerialize(BufferSerializer& s) {
    if (ByteWriter* w = s.Writer()) {
        w->WriteFloat(point.x);
        w->WriteFloat(point.y);
        w->WriteFloat(point.z);
        int voxel = WholeMillis(voxelSize, kVoxelMillis);
        int radius = WholeMillis(damageRadius, kRadiusMillis);
        // -0.0 has no millimetre form of its own; it goes exact so its sign survives.
        if (std::signbit(voxelSize)) voxel = -1;
        if (std::signbit(damageRadius)) radius = -1;
        uint16_t voxelWord = static_cast<uint16_t>((onlyflamable ? kVoxelFlamable : 0) |
                                                   (voxel < 0 ? kVoxelExact : static_cast<uint16_t>(voxel)));
        uint16_t radiusWord = radius < 0 ? kRadiusExact : static_cast<uint16_t>(radius);
        w->WriteU16(voxelWord);
        w->WriteU16(radiusWord);
        if (voxel < 0) w->WriteU32(std::bit_cast<uint32_t>(voxelSize));
        if (radius < 0) w->WriteU32(std::bit_cast<uint32_t>(damageRadius));
        return;
    }
    ByteReader* r = s.Reader();
    if (!r || r->Failed()) return;
    // Any float is taken here, NaN included: the receiver's plausibility check names what is wrong.
    uint16_t voxelWord = 0, radiusWord = 0;
    if (!r->ReadFloatAnyValue(point.x) || !r->ReadFloatAnyValue(point.y) || !r->ReadFloatAnyValue(point.z) ||
        !r->ReadU16(voxelWord) || !r->ReadU16(radiusWord))
        return;
    onlyflamable = (voxelWord & kVoxelFlamable) != 0;
    uint32_t bits = 0;
    if (voxelWord & kVoxelExact) {
        if (!r->ReadU32(bits)) return;
        voxelSize = std::bit_cast<float>(bits);
    } else {
        voxelSize = FromMillis(voxelWord & kVoxelMillis);
    }
    if (radiusWord & kRadiusExact) {
        if (!r->ReadU32(bits)) return;
        damageRadius = std::bit_cast<float>(bits);
    } else {
        damageRadius = FromMillis(radiusWord & kRadiusMillis);
    }
}

const char* NetRayHit::Implausible() const {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return "its point is not finite";
    if (!std::isfinite(voxelSize)) return "its voxel size is not finite";
    if (!std::isfinite(damageRadius)) return "its radius is not finite";
    if (voxelSize < kMinVoxelSize) return "its voxel size is below the finest any weapon uses";
    if (voxelSize > kMaxVoxelSize) return "its voxel size is above the coarsest any weapon uses";
    if (damageRadius < 0) return "its radius is negative";
    if (damageRadius > kMaxDamageRadius) return "its radius is above the widest any weapon uses";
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
