// Bounds-checked little-endian reader over a received message; any failed read makes the reader fail for good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Vector2.h"
#include "platform/core/Vector3.h"

class ByteReader {
public:
    static constexpr size_t kMaxStringBytes = 4096;  // hard cap for any string on the wire
    static constexpr size_t kMaxBlobBytes = 64 * 1024;

    ByteReader(const uint8_t* data, size_t size) : data(data), size(size) {}
    explicit ByteReader(const std::vector<uint8_t>& v) : data(v.data()), size(v.size()) {}
    explicit ByteReader(std::vector<uint8_t>&&) = delete;  // would read a temporary after it is gone

    // Each returns false (and leaves `out` unchanged or zero) when the data ends early or is out of range.
    bool ReadU8(uint8_t& out);
    bool ReadU16(uint16_t& out);
    bool ReadU32(uint32_t& out);
    bool ReadU64(uint64_t& out);
    bool ReadI8(int8_t& out);
    bool ReadI16(int16_t& out);
    bool ReadI32(int32_t& out);
    bool ReadI64(int64_t& out);
    bool ReadVarU64(uint64_t& out);  // at most 10 bytes, no overflow
    bool ReadBool(bool& out);        // only 0 or 1
    bool ReadFloat(float& out);      // NaN and infinities fail
    bool ReadFloatAnyValue(float& out);
    bool ReadDouble(double& out);    // NaN and infinities fail
    bool ReadString(std::string& out, size_t maxBytes = kMaxStringBytes);  // also fails on invalid UTF-8
    bool ReadBlob(std::vector<uint8_t>& out, size_t maxBytes = kMaxBlobBytes);
    bool ReadBytes(uint8_t* out, size_t n);
    bool ReadVector2(Vector2& out);
    bool ReadVector3(Vector3& out);
    bool ReadQuaternion(Quaternion& out);
    bool ReadColor(Color& out);
    // A count of elements that each take at least `minElementBytes`: fails when the rest cannot hold them.
    bool ReadCount(size_t& out, size_t maxCount, size_t minElementBytes = 1);

    bool Failed() const { return failed; }
    bool AtEnd() const { return !failed && pos == size; }
    size_t Remaining() const { return failed ? 0 : size - pos; }
    size_t Position() const { return pos; }
    const uint8_t* Cursor() const { return data + pos; }
    bool Skip(size_t n);
    void Fail() { failed = true; }

private:
    bool ReadLe(uint64_t& out, int n);
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool failed = false;
};
