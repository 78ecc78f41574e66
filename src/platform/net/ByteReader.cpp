/*
 * Decodes little-endian values from a byte buffer, checking bounds before each access. Fixed-size
 * numbers go through ReadLe, and larger types are built from those reads. The first failure sets
 * `failed`, after which every read fails, so a caller may run a whole sequence and check once at
 * the end. Output arguments change only on success, but the position may already have moved past
 * part of a rejected value.
 */
#include "platform/net/ByteReader.h"

#include <bit>
#include <cmath>

namespace {
// Decodes each code point to check its value as well as its bit pattern. C3 A9 gives (3 << 6) |
// 0x29 = 0xE9 and passes.
bool ValidUtf8(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        // i + extra is the index of the sequence's last byte, so a character cut off by the end is
        // refused before it is read.
        if (i + static_cast<size_t>(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms, which spell a character in more bytes than needed: C0 80 would
        // decode to 0.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)) return false;
        // Refuses values beyond Unicode's range and the UTF-16 surrogates, which are not
        // characters.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}
}  // namespace

bool ByteReader::ReadLe(uint64_t& out, int n) {
    // Subtracting from size, rather than adding to pos, cannot overflow while pos stays within
    // size.
    if (failed || size - pos < static_cast<size_t>(n)) {
        failed = true;
        return false;
    }
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(data[pos + i]) << (8 * i);
    pos += n;
    out = v;
    return true;
}

bool ByteReader::ReadU8(uint8_t& out) { uint64_t v; if (!ReadLe(v, 1)) return false; out = static_cast<uint8_t>(v); return true; }
bool ByteReader::ReadU16(uint16_t& out) { uint64_t v; if (!ReadLe(v, 2)) return false; out = static_cast<uint16_t>(v); return true; }
bool ByteReader::ReadU32(uint32_t& out) { uint64_t v; if (!ReadLe(v, 4)) return false; out = static_cast<uint32_t>(v); return true; }
bool ByteReader::ReadU64(uint64_t& out) { return ReadLe(out, 8); }
bool ByteReader::ReadI8(int8_t& out) { uint8_t v; if (!ReadU8(v)) return false; out = static_cast<int8_t>(v); return true; }
bool ByteReader::ReadI16(int16_t& out) { uint16_t v; if (!ReadU16(v)) return false; out = static_cast<int16_t>(v); return true; }
bool ByteReader::ReadI32(int32_t& out) { uint32_t v; if (!ReadU32(v)) return false; out = static_cast<int32_t>(v); return true; }
bool ByteReader::ReadI64(int64_t& out) { uint64_t v; if (!ReadU64(v)) return false; out = static_cast<int64_t>(v); return true; }

// Seven bits per byte, lowest group first, with the top bit meaning more follow. AC 02 gives 0x2C
// + (2 << 7) = 300. The tenth byte lands at bit 63, so only its lowest bit fits.
bool ByteReader::ReadVarU64(uint64_t& out) {
    uint64_t v = 0;
    for (int i = 0; i < 10; ++i) {
        uint8_t b;
        if (!ReadU8(b)) return false;
        if (i == 9 && b > 1) break;  // would overflow 64 bits
        v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) {
            out = v;
            return true;
        }
    }
    failed = true;
    return false;
}

bool ByteReader::ReadBool(bool& out) {
    uint8_t b;
    if (!ReadU8(b)) return false;
    // Only 0 and 1 are accepted, so each bool has a single encoding.
    if (b > 1) {
        failed = true;
        return false;
    }
    out = b == 1;
    return true;
}

// Lets NaN and infinities through, unlike ReadFloat, which fails the reader on them.
bool ByteReader::ReadFloatAnyValue(float& out) {
    uint32_t v;
    if (!ReadU32(v)) return false;
    out = std::bit_cast<float>(v);
    return true;
}

bool ByteReader::ReadFloat(float& out) {
    float f;
    if (!ReadFloatAnyValue(f)) return false;
    if (!std::isfinite(f)) {
        failed = true;
        return false;
    }
    out = f;
    return true;
}

bool ByteReader::ReadDouble(double& out) {
    uint64_t v;
    if (!ReadU64(v)) return false;
    double d = std::bit_cast<double>(v);
    if (!std::isfinite(d)) {
        failed = true;
        return false;
    }
    out = d;
    return true;
}

bool ByteReader::ReadString(std::string& out, size_t maxBytes) {
    uint64_t n;
    if (!ReadVarU64(n)) return false;
    // The length is checked before anything is allocated, so a huge prefix in a short message
    // costs no memory.
    if (n > maxBytes || n > kMaxStringBytes || n > Remaining()) {
        failed = true;
        return false;
    }
    std::string s(reinterpret_cast<const char*>(data + pos), static_cast<size_t>(n));
    if (!ValidUtf8(s)) {
        failed = true;
        return false;
    }
    pos += n;
    out = std::move(s);
    return true;
}

// Like ReadString, but without the text check or the fixed string limit; maxBytes and the bytes
// left are the bounds.
bool ByteReader::ReadBlob(std::vector<uint8_t>& out, size_t maxBytes) {
    uint64_t n;
    if (!ReadVarU64(n)) return false;
    if (n > maxBytes || n > Remaining()) {
        failed = true;
        return false;
    }
    out.assign(data + pos, data + pos + n);
    pos += n;
    return true;
}

bool ByteReader::ReadBytes(uint8_t* out, size_t n) {
    if (failed || n > size - pos) {
        failed = true;
        return false;
    }
    for (size_t i = 0; i < n; ++i) out[i] = data[pos + i];
    pos += n;
    return true;
}

bool ByteReader::Skip(size_t n) {
    if (failed || n > size - pos) {
        failed = true;
        return false;
    }
    pos += n;
    return true;
}

// The components go into a local first, so a failure at y leaves `out` untouched. The vector,
// quaternion and color reads below do the same.
bool ByteReader::ReadVector2(Vector2& out) {
    Vector2 v;
    if (!ReadFloat(v.x) || !ReadFloat(v.y)) return false;
    out = v;
    return true;
}

bool ByteReader::ReadVector3(Vector3& out) {
    Vector3 v;
    if (!ReadFloat(v.x) || !ReadFloat(v.y) || !ReadFloat(v.z)) return false;
    out = v;
    return true;
}

bool ByteReader::ReadQuaternion(Quaternion& out) {
    Quaternion q;
    if (!ReadFloat(q.x) || !ReadFloat(q.y) || !ReadFloat(q.z) || !ReadFloat(q.w)) return false;
    out = q;
    return true;
}

bool ByteReader::ReadColor(Color& out) {
    Color c;
    if (!ReadFloat(c.r) || !ReadFloat(c.g) || !ReadFloat(c.b) || !ReadFloat(c.a)) return false;
    out = c;
    return true;
}

bool ByteReader::ReadCount(size_t& out, size_t maxCount, size_t minElementBytes) {
    uint64_t n;
    if (!ReadVarU64(n)) return false;
    // Bounds the count by what the remaining bytes could hold, so callers can size a container
    // from it. With 10 bytes left and 4 per element, at most 2 pass. A minimum of 0 turns this
    // test off and avoids dividing by zero.
    if (n > maxCount || (minElementBytes && n > Remaining() / minElementBytes)) {
        failed = true;
        return false;
    }
    out = static_cast<size_t>(n);
    return true;
}
