// One routine for both directions: a record's NetworkSerialize(BufferSerializer&) writes or reads its fields in order.
#pragma once

#include "platform/net/ByteReader.h"
#include "platform/net/ByteWriter.h"

template <class T> struct NetCodec;

class BufferSerializer {
public:
    explicit BufferSerializer(ByteWriter& w) : writer(&w) {}
    explicit BufferSerializer(ByteReader& r) : reader(&r) {}

    bool IsWriter() const { return writer != nullptr; }
    bool IsReader() const { return reader != nullptr; }
    ByteWriter* Writer() const { return writer; }
    ByteReader* Reader() const { return reader; }

    // Writes `value`, or reads into it; a failed read leaves the reader failed and `value` unspecified.
    template <class T> void SerializeValue(T& value);

private:
    ByteWriter* writer = nullptr;
    ByteReader* reader = nullptr;
};

#include "platform/net/NetCodec.h"

template <class T> void BufferSerializer::SerializeValue(T& value) {
    if (writer) NetCodec<T>::Write(*writer, value);
    else if (!reader->Failed()) NetCodec<T>::Read(*reader, value);
}
