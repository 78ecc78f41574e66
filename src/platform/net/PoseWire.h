// The wire form of a moving object's pose: a pose packet is the message kind, then one record per object, 14 to
// 16 bytes for a body walking within a kilometre of the origin. Positions are cut to a 1/1024 m grid (within half a
// millimetre) and written as varints; a rotation about the vertical alone (a walking body) travels as a 16-bit angle,
// any other as its three smallest components in 10 bits each (within a quarter of a degree).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"
#include "platform/net/ByteReader.h"
#include "platform/net/ByteWriter.h"

struct PoseRecord {
    uint64_t objectId = 0;
    uint64_t behaviourIndex = 0;
    uint16_t sequence = 0;  // per transform, wrapping: newer when (int16_t)(a - b) > 0
    Vector3 position;
    Quaternion rotation;
};

namespace PoseWire {

constexpr float kGridPerMetre = 1024.0f;
// Past this a coordinate travels as a float instead: 2^24 steps, so every step is a float of its own.
constexpr float kMaxGridMetres = 16384.0f;

// False for a pose that must not be sent (a coordinate or the rotation not finite, a zero rotation).
bool Sendable(const Vector3& position, const Quaternion& rotation);
// Appends one record; the pose must be sendable.
void Write(ByteWriter& w, const PoseRecord& pose);

enum class ReadResult {
    Ok,
    Truncated,   // the packet ends inside the record or a field is unreadable: the rest cannot be read either
    OutOfRange,  // the record is whole but its values are not a pose (no unit rotation, a coordinate off the map)
};
ReadResult Read(ByteReader& r, PoseRecord& out);

// What a receiver gets for a pose: the grid point and the decoded rotation.
Vector3 OnWire(const Vector3& position);
uint32_t PackRotation(const Quaternion& q);
// False when the three components cannot belong to a unit quaternion.
bool UnpackRotation(uint32_t bits, Quaternion& out);

}  // namespace PoseWire
