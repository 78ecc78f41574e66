// One damage point as it travels between peers, with its compact wire form and the host's plausibility check.
#pragma once

#include <cstddef>

#include "platform/core/Vector3.h"

class BufferSerializer;

struct NetRayHit {
    Vector3 point;
    float voxelSize = 0;
    float damageRadius = 0;
    bool onlyflamable = false;

    // Bounds for hits from other peers, by what the weapons make: the finest voxel is the weapon record's default
    // 0.02 m (guns use 0.05), the coarsest a car's or a fire's 0.4 m, the widest radius a rocket's 5 m, and the most
    // points in one request are a pellet weapon's 8 (melee scatter 5, rocket 6). What a hit costs grows with the
    // square of radius over voxel size, so that ratio is bounded too: a rocket's 5 / 0.2 = 25 is the most any makes
    // (guns about 2.5, hammers 3.5, cars 3.75, fire 3.1).
    static constexpr float kMinVoxelSize = 0.02f;
    static constexpr float kMaxVoxelSize = 1.0f;
    static constexpr float kMaxDamageRadius = 5.0f;
    static constexpr float kMaxRadiusPerVoxel = 25.0f;
    static constexpr float kMaxPointDistance = 10000.0f;  // metres from the origin; maps are well under 1 km
    static constexpr int kMaxPointsPerRequest = 16;

    // Wire form, lossless: one varint with the voxel size in whole centimetres and three flags (only flammable,
    // voxel exact, point exact), one varint with the radius in whole centimetres and an exact flag, then the point
    // as three zigzag varints counting 1/1024 m. A point off that grid goes as three floats, a voxel size or radius
    // that is not a whole centimetre in single precision follows as a float: decoding gives back the very same bits,
    // so every peer cuts the same holes. A rifle's point near the middle of a map takes 10 bytes.
    static constexpr float kGridPerMetre = 1024.0f;
    static constexpr float kMaxGridMetres = 16384.0f;  // 2^24 steps: every step is a float of its own

    // The nearest point of the wire's grid (within half a millimetre); points past kMaxGridMetres stay as they are.
    // Requests are cut at grid points, so the peer that makes a hit cuts what the others decode.
    static Vector3 OnWireGrid(const Vector3& p);

    NetRayHit() = default;
    NetRayHit(const Vector3& point, float voxelSize, float damageRadius, bool onlyflamable)
        : point(point), voxelSize(voxelSize), damageRadius(damageRadius), onlyflamable(onlyflamable) {}

    void NetworkSerialize(BufferSerializer& s);

    // Why a hit received from the network must not be applied, or null when it may.
    const char* Implausible() const;

    bool operator==(const NetRayHit& o) const;
};
