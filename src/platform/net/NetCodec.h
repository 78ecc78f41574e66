// Wire encoding per value type: numbers, bools, strings, math types, vectors, and records with NetworkSerialize.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/net/ByteReader.h"
#include "platform/net/ByteWriter.h"

// A forward declaration is enough for the concept's reference parameter; the full type is included
// below, ahead of the bodies that construct one.
class BufferSerializer;

template <class T>
concept SelfSerializing = requires(T& t, BufferSerializer& s) { t.NetworkSerialize(s); };

// Applied when reading a vector, and by NetworkList both to the number of changes in a delta and
// to the size the list would reach.
inline constexpr size_t kMaxNetListElements = 4096;

// Fallback for types without a specialization below. Records reach it through NetworkSerialize; an
// unsupported type stops at the assertion with a readable message.
template <class T> struct NetCodec {
    static_assert(SelfSerializing<T> || std::is_enum_v<T>, "type has no network encoding");
    static void Write(ByteWriter& w, const T& v);
    static bool Read(ByteReader& r, T& v);
};

#define SHATTERBOX_NET_SCALAR(Type, W, R)                                   \
    template <> struct NetCodec<Type> {                                     \
        static void Write(ByteWriter& w, const Type& v) { w.W(v); }         \
        static bool Read(ByteReader& r, Type& v) { return r.R(v); }         \
    };
SHATTERBOX_NET_SCALAR(bool, WriteBool, ReadBool)
SHATTERBOX_NET_SCALAR(uint8_t, WriteU8, ReadU8)
SHATTERBOX_NET_SCALAR(int8_t, WriteI8, ReadI8)
SHATTERBOX_NET_SCALAR(uint16_t, WriteU16, ReadU16)
SHATTERBOX_NET_SCALAR(int16_t, WriteI16, ReadI16)
SHATTERBOX_NET_SCALAR(uint32_t, WriteU32, ReadU32)
SHATTERBOX_NET_SCALAR(int32_t, WriteI32, ReadI32)
SHATTERBOX_NET_SCALAR(uint64_t, WriteU64, ReadU64)
SHATTERBOX_NET_SCALAR(int64_t, WriteI64, ReadI64)
SHATTERBOX_NET_SCALAR(float, WriteFloat, ReadFloat)
SHATTERBOX_NET_SCALAR(double, WriteDouble, ReadDouble)
SHATTERBOX_NET_SCALAR(Vector2, WriteVector2, ReadVector2)
SHATTERBOX_NET_SCALAR(Vector3, WriteVector3, ReadVector3)
SHATTERBOX_NET_SCALAR(Quaternion, WriteQuaternion, ReadQuaternion)
SHATTERBOX_NET_SCALAR(Color, WriteColor, ReadColor)
#undef SHATTERBOX_NET_SCALAR

template <> struct NetCodec<std::string> {
    static void Write(ByteWriter& w, const std::string& v) { w.WriteString(v); }
    static bool Read(ByteReader& r, std::string& v) { return r.ReadString(v); }
};

// Travels as the underlying integer. Reading accepts every value of that integer type, so a caller
// that needs a known enumerator checks the range itself.
template <class E> requires std::is_enum_v<E> struct NetCodec<E> {
    using U = std::underlying_type_t<E>;
    static void Write(ByteWriter& w, const E& v) { NetCodec<U>::Write(w, static_cast<U>(v)); }
    static bool Read(ByteReader& r, E& v) {
        U u{};
        if (!NetCodec<U>::Read(r, u)) return false;
        v = static_cast<E>(u);
        return true;
    }
};

template <class T> struct NetCodec<std::vector<T>> {
    static void Write(ByteWriter& w, const std::vector<T>& v) {
        w.WriteVarU64(v.size());
        for (const T& e : v) NetCodec<T>::Write(w, e);
    }
    static bool Read(ByteReader& r, std::vector<T>& v) {
        size_t n;
        // Must come before reserve(): the count is held to the limit and to the bytes left, so a
        // short message cannot request a huge allocation.
        if (!r.ReadCount(n, kMaxNetListElements)) return false;
        // Elements decode into a local vector, so `v` keeps its old contents when one of them
        // fails halfway.
        std::vector<T> out;
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            T e{};
            if (!NetCodec<T>::Read(r, e)) return false;
            out.push_back(std::move(e));
        }
        v = std::move(out);
        return true;
    }
};

#include "platform/net/BufferSerializer.h"

template <class T> void NetCodec<T>::Write(ByteWriter& w, const T& v) {
    BufferSerializer s(w);
    // One NetworkSerialize serves both directions and so takes a mutable object; it must not
    // change the value while writing.
    const_cast<T&>(v).NetworkSerialize(s);
}

template <class T> bool NetCodec<T>::Read(ByteReader& r, T& v) {
    BufferSerializer s(r);
    v.NetworkSerialize(s);
    // Field failures are not returned by NetworkSerialize; the reader stays failed after the first
    // one, so a single check at the end covers the record.
    return !r.Failed();
}
