/*
 * Checks the binary format by writing values with ByteWriter and reading them back with
 * ByteReader, directly and through NetCodec. Values must be read in the order in which they were
 * written, since the data is read back purely by position. Damaged, cut or out-of-range input must
 * make the read return false and leave the reader failed for good.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/net/BufferSerializer.h"
#include "platform/net/ByteReader.h"
#include "platform/net/ByteWriter.h"
#include "platform/net/NetCodec.h"

namespace {

struct Record {
    std::string name;
    uint64_t id = 1;
    std::vector<int16_t> values;
    bool ready = false;
    // The order of these calls is the order on the wire, and the same method serves for writing
    // and reading. Moving a line changes the format for both sides.
    void NetworkSerialize(BufferSerializer& s) {
        s.SerializeValue(name);
        s.SerializeValue(id);
        s.SerializeValue(values);
        s.SerializeValue(ready);
    }
    // The default comparison covers every member, so a field that is added but not serialized
    // shows up once the test gives it a value other than its default.
    bool operator==(const Record&) const = default;
};

TEST(NetByteReaderTest, EverythingWrittenReadsBackLittleEndian) {
    ByteWriter w;
    w.WriteU16(0x0102);
    w.WriteU32(0xA1B2C3D4);
    w.WriteI64(-2);
    w.WriteVarU64(300);
    w.WriteVarU64(std::numeric_limits<uint64_t>::max());
    w.WriteFloat(-1.5f);
    w.WriteString("Привет");
    w.WriteVector3({1, 2, 3});
    const auto& d = w.Data();
    EXPECT_EQ(d[0], 0x02);
    EXPECT_EQ(d[1], 0x01);
    EXPECT_EQ(d[2], 0xD4);
    // The fixed-size values before it take 2 + 4 + 8 bytes, so the varint starts at offset 14. The
    // low seven bits of 300 are 0x2C, which with the continuation bit gives 0xAC; the remaining
    // 300 >> 7 is 2.
    EXPECT_EQ(d[14], 0xAC) << "300 as LEB128";
    EXPECT_EQ(d[15], 0x02);

    ByteReader r(w.Data());
    uint16_t a;
    uint32_t b;
    int64_t c;
    uint64_t v1, v2;
    float f;
    std::string s;
    Vector3 p;
    // The && chain reads from left to right and stops at the first failure. The assertion then
    // ends the test before a variable that was never filled is compared.
    ASSERT_TRUE(r.ReadU16(a) && r.ReadU32(b) && r.ReadI64(c) && r.ReadVarU64(v1) && r.ReadVarU64(v2) && r.ReadFloat(f) &&
                r.ReadString(s) && r.ReadVector3(p));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(a, 0x0102);
    EXPECT_EQ(b, 0xA1B2C3D4u);
    EXPECT_EQ(c, -2);
    EXPECT_EQ(v1, 300u);
    EXPECT_EQ(v2, std::numeric_limits<uint64_t>::max());
    // -1.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(f, -1.5f);
    EXPECT_EQ(s, "Привет");
    EXPECT_EQ(p, Vector3(1, 2, 3));
}

TEST(NetByteReaderTest, RecordsRoundTripAndEveryTruncationFails) {
    Record in{"Alice", 0x1122334455667788ull, {1, -2, 3}, true};
    ByteWriter w;
    NetCodec<Record>::Write(w, in);
    Record out;
    ByteReader r(w.Data());
    ASSERT_TRUE(NetCodec<Record>::Read(r, out));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(out, in);
    // The full length is left out on purpose. Even at Size() - 1 the final bool is missing, so
    // each shorter length must fail.
    for (size_t n = 0; n < w.Size(); ++n) {
        ByteReader cut(w.Data().data(), n);
        Record partial;
        EXPECT_FALSE(NetCodec<Record>::Read(cut, partial)) << "cut at " << n;
        EXPECT_TRUE(cut.Failed());
    }
}

TEST(NetByteReaderTest, OutOfRangeInputFails) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool (*read)(ByteReader&);
    };
    auto f = [](float v) {
        ByteWriter w;
        w.WriteFloat(v);
        return w.Data();
    };
    // Nine varint bytes carry 63 bits, so the tenth may add only one more; 0x02 there would be bit
    // 64. The count bytes 200, 1 mean 72 + 128 = 200 elements with a single byte left to hold
    // them, and 0x80, 0x80, 0x04 means 4 << 14 = 65536.
    const std::vector<Case> cases{
        {"NaN float", f(std::numeric_limits<float>::quiet_NaN()), [](ByteReader& r) { float x; return r.ReadFloat(x); }},
        {"infinite float", f(-std::numeric_limits<float>::infinity()), [](ByteReader& r) { float x; return r.ReadFloat(x); }},
        {"bool 2", {2}, [](ByteReader& r) { bool x; return r.ReadBool(x); }},
        {"varint of 11 bytes", std::vector<uint8_t>(11, 0xFF), [](ByteReader& r) { uint64_t x; return r.ReadVarU64(x); }},
        {"varint past 64 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
         [](ByteReader& r) { uint64_t x; return r.ReadVarU64(x); }},
        {"string longer than the data", {5, 'a', 'b'}, [](ByteReader& r) { std::string s; return r.ReadString(s); }},
        {"string over its limit", {4, 'a', 'b', 'c', 'd'}, [](ByteReader& r) { std::string s; return r.ReadString(s, 3); }},
        {"overlong UTF-8", {2, 0xC0, 0xAF}, [](ByteReader& r) { std::string s; return r.ReadString(s); }},
        {"UTF-16 surrogate in UTF-8", {3, 0xED, 0xA0, 0x80}, [](ByteReader& r) { std::string s; return r.ReadString(s); }},
        {"cut UTF-8 sequence", {2, 0xE2, 0x82}, [](ByteReader& r) { std::string s; return r.ReadString(s); }},
        {"list count beyond the data", {200, 1, 1}, [](ByteReader& r) { std::vector<int32_t> v; return NetCodec<std::vector<int32_t>>::Read(r, v); }},
        {"list count over the cap", {0x80, 0x80, 0x04}, [](ByteReader& r) { std::vector<bool> v; return NetCodec<std::vector<bool>>::Read(r, v); }},
    };
    for (const Case& c : cases) {
        ByteReader r(c.bytes);
        EXPECT_FALSE(c.read(r)) << c.what;
        EXPECT_TRUE(r.Failed()) << c.what;
        uint8_t more;
        // In some cases, such as the string over its limit, bytes are still left. The failure must
        // hold all the same, so a caller can make several reads and check once at the end.
        EXPECT_FALSE(r.ReadU8(more)) << c.what << ": a failed reader stays failed";
    }
    // The counterpart to the cut sequence above: with its third byte the character is complete and
    // must be accepted.
    const std::vector<uint8_t> euroBytes{3, 0xE2, 0x82, 0xAC};
    ByteReader ok(euroBytes);
    std::string euro;
    EXPECT_TRUE(ok.ReadString(euro));
    EXPECT_EQ(euro, "€");
}

}  // namespace
