// A replicated value with write permission and a change event (previous, new) raised on every peer.
#pragma once

#include <concepts>
#include <utility>

#include "platform/core/Event.h"
#include "platform/net/NetCodec.h"
#include "platform/net/NetworkVariableBase.h"

template <class T>
class NetworkVariable final : public NetworkVariableBase {
public:
    explicit NetworkVariable(NetworkBehaviour* owner, T initial = T{},
                             NetworkVariableReadPermission read = NetworkVariableReadPermission::Everyone,
                             NetworkVariableWritePermission write = NetworkVariableWritePermission::Server)
        : NetworkVariableBase(owner, read, write), value(std::move(initial)) {}

    const T& Value() const { return value; }
    // Ignored with a warning where this peer has no write permission; equal values change nothing.
    void SetValue(const T& v) {
        if (!CanWrite()) return;
        if constexpr (std::equality_comparable<T>)
            if (v == value) return;
        T previous = std::move(value);
        value = v;
        if (IsSpawnedAndListening()) {
            SetDirty();
            OnValueChanged.Invoke(previous, value);
        }
    }

    Event<T, T> OnValueChanged;  // (previous, new)

    void WriteFull(ByteWriter& w) const override { NetCodec<T>::Write(w, value); }
    bool ReadFull(ByteReader& r) override {
        T v{};
        if (!NetCodec<T>::Read(r, v)) return false;
        value = std::move(v);
        return true;
    }
    void WriteDelta(ByteWriter& w) const override { NetCodec<T>::Write(w, value); }
    bool ReadDelta(ByteReader& r) override {
        T v{};
        if (!NetCodec<T>::Read(r, v) || !r.AtEnd()) return false;
        T previous = std::move(value);
        value = std::move(v);
        if (IsServerSide()) SetDirty();  // forwarded to the other clients
        OnValueChanged.Invoke(previous, value);
        return true;
    }

private:
    T value;
};
