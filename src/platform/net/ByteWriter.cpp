/*
 * Appends to the writer's one growing byte vector; strings and blobs get a varint length first,
 * raw bytes do not.
 */
#include "platform/net/ByteWriter.h"

#include <bit>
#include <cstring>

void ByteWriter::WriteVarU64(uint64_t v) {
    // Low seven bits go first, and a set top bit means more follow: 300 becomes 0xAC, 0x02.
    while (v >= 0x80) {
        bytes.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    bytes.push_back(static_cast<uint8_t>(v));
}

void ByteWriter::WriteFloat(float v) { WriteU32(std::bit_cast<uint32_t>(v)); }
void ByteWriter::WriteDouble(double v) { WriteU64(std::bit_cast<uint64_t>(v)); }

void ByteWriter::WriteString(std::string_view s) {
    WriteVarU64(s.size());
    bytes.insert(bytes.end(), s.begin(), s.end());
}

void ByteWriter::WriteBytes(const uint8_t* data, size_t size) {
    if (size) bytes.insert(bytes.end(), data, data + size);
}

void ByteWriter::WriteBlob(const std::vector<uint8_t>& data) {
    WriteVarU64(data.size());
    WriteBytes(data.data(), data.size());
}
