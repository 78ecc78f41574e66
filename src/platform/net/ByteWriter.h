// Little-endian binary writer for network messages: integers, varints, floats, bools, strings and vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Vector2.h"
#include "platform/core/Vector3.h"

class ByteWriter {
public:
    void WriteU8(uint8_t v) { bytes.push_back(v); }
    void WriteU16(uint16_t v) { WriteLe(v, 2); }
    void WriteU32(uint32_t v) { WriteLe(v, 4); }
    void WriteU64(uint64_t v) { WriteLe(v, 8); }
    void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
    void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
    void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    void WriteI64(int64_t v) { WriteU64(static_cast<uint64_t>(v)); }
    void WriteVarU64(uint64_t v);  // LEB128: small ids cost one byte
    void WriteBool(bool v) { WriteU8(v ? 1 : 0); }
    void WriteFloat(float v);
    void WriteDouble(double v);
    // Length (varint) then UTF-8 bytes; the reader enforces its own maximum.
    void WriteString(std::string_view s);
    void WriteBytes(const uint8_t* data, size_t size);   // raw, no length
    void WriteBlob(const std::vector<uint8_t>& data);   // varint length then bytes
    void WriteVector2(const Vector2& v) { WriteFloat(v.x); WriteFloat(v.y); }
    void WriteVector3(const Vector3& v) { WriteFloat(v.x); WriteFloat(v.y); WriteFloat(v.z); }
    void WriteQuaternion(const Quaternion& q) { WriteFloat(q.x); WriteFloat(q.y); WriteFloat(q.z); WriteFloat(q.w); }
    void WriteColor(const Color& c) { WriteFloat(c.r); WriteFloat(c.g); WriteFloat(c.b); WriteFloat(c.a); }

    const std::vector<uint8_t>& Data() const { return bytes; }
    std::vector<uint8_t>& Data() { return bytes; }
    size_t Size() const { return bytes.size(); }
    void Clear() { bytes.clear(); }

private:
    void WriteLe(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> bytes;
};
