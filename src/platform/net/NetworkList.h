// A replicated list written by the server (or its owner) with change events of kind Add, Insert, Remove, Value, Clear.
#pragma once

#include <concepts>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Log.h"
#include "platform/net/NetCodec.h"
#include "platform/net/NetworkListEvent.h"
#include "platform/net/NetworkVariableBase.h"

// Local edits and received deltas both end in Apply(), which changes `items`, queues what must be
// sent in `pending` and raises the event. WriteDelta() sends that queue as a sequence of
// operations, so sender and receiver must hold equal lists before it is replayed; WriteFull() and
// ReadFull() carry the whole list instead.
template <class T>
class NetworkList final : public NetworkVariableBase {
public:
    explicit NetworkList(NetworkBehaviour* owner,
                         NetworkVariableReadPermission read = NetworkVariableReadPermission::Everyone,
                         NetworkVariableWritePermission write = NetworkVariableWritePermission::Server)
        : NetworkVariableBase(owner, read, write) {}

    int Count() const { return static_cast<int>(items.size()); }
    // Bounds-checked through at(): a negative index turns into a huge size_t and throws
    // std::out_of_range like one past the end.
    const T& operator[](int i) const { return items.at(static_cast<size_t>(i)); }
    const std::vector<T>& Items() const { return items; }
    // For state only this peer keeps (the host's ready flags, say): changes through it are never sent.
    T& LocalRef(int i) { return items.at(static_cast<size_t>(i)); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }

    // The index is taken before the append, so adding to a list of three reports position 3.
    void Add(const T& v) { Apply({NetworkListEventType::Add, Count(), v, {}}, true, true); }
    void Insert(int index, const T& v) {
        if (index < 0 || index > Count()) return Log::Warning("NetworkList.Insert index out of range");
        Apply({NetworkListEventType::Insert, index, v, {}}, true, true);
    }
    void RemoveAt(int index) {
        if (index < 0 || index >= Count()) return Log::Warning("NetworkList.RemoveAt index out of range");
        // The event holds a copy of the element, since Apply() erases the original before
        // listeners run.
        Apply({NetworkListEventType::RemoveAt, index, items[index], {}}, true, true);
    }
    // Removes the first equal element; false when there is none.
    bool Remove(const T& v) requires std::equality_comparable<T> {
        for (int i = 0; i < Count(); ++i)
            if (items[i] == v) return Apply({NetworkListEventType::Remove, i, items[i], {}}, true, true);
        return false;
    }
    void Set(int index, const T& v) {
        if (index < 0 || index >= Count()) return Log::Warning("NetworkList index out of range");
        // The old element is copied into the event before it is overwritten, so listeners can
        // compare both values.
        Apply({NetworkListEventType::Value, index, v, items[index]}, true, true);
    }
    void Clear() { Apply({NetworkListEventType::Clear, -1, {}, {}}, true, true); }

    Event<const NetworkListEvent<T>&> OnListChanged;

    void WriteFull(ByteWriter& w) const override { NetCodec<std::vector<T>>::Write(w, items); }
    // Replaces the contents without raising OnListChanged; on a failed read the old items stay.
    bool ReadFull(ByteReader& r) override { return NetCodec<std::vector<T>>::Read(r, items); }
    void WriteDelta(ByteWriter& w) const override {
        w.WriteVarU64(pending.size());
        for (const auto& e : pending) {
            w.WriteU8(static_cast<uint8_t>(e.Type));
            // Add and Clear need no index, and removals send no value because the receiver takes
            // it from its own list. ReadDelta() must test the same kinds in the same order.
            if (e.Type != NetworkListEventType::Clear && e.Type != NetworkListEventType::Add)
                w.WriteVarU64(static_cast<uint64_t>(e.Index));
            if (e.Type == NetworkListEventType::Add || e.Type == NetworkListEventType::Insert ||
                e.Type == NetworkListEventType::Value)
                NetCodec<T>::Write(w, e.Value);
        }
    }
    bool ReadDelta(ByteReader& r) override {
        size_t n;
        if (!r.ReadCount(n, kMaxNetListElements)) return false;
        // Parse and check against a simulated size first, so a bad message changes nothing.
        std::vector<NetworkListEvent<T>> ops;
        ops.reserve(n);
        // Tracks the length as if the earlier operations had run. With two items, an Add followed
        // by RemoveAt 2 is valid: the size is 3 when the removal is checked.
        size_t size = items.size();
        for (size_t i = 0; i < n; ++i) {
            NetworkListEvent<T> e;
            uint8_t type;
            // Relies on Clear having the highest enumerator value; a new kind placed after it
            // would be refused here.
            if (!r.ReadU8(type) || type > static_cast<uint8_t>(NetworkListEventType::Clear)) return false;
            e.Type = static_cast<NetworkListEventType>(type);
            // An Add carries no index, so it gets the simulated end, the place where it will land.
            uint64_t index = size;
            if (e.Type != NetworkListEventType::Clear && e.Type != NetworkListEventType::Add && !r.ReadVarU64(index))
                return false;
            bool needsValue = e.Type == NetworkListEventType::Add || e.Type == NetworkListEventType::Insert ||
                              e.Type == NetworkListEventType::Value;
            if (needsValue && !NetCodec<T>::Read(r, e.Value)) return false;
            switch (e.Type) {
            case NetworkListEventType::Add: ++size; break;
            // Insert may name the position just past the end; removals and Value must name an
            // existing element.
            case NetworkListEventType::Insert: if (index > size) return false; ++size; break;
            case NetworkListEventType::Remove:
            case NetworkListEventType::RemoveAt: if (index >= size) return false; --size; break;
            case NetworkListEventType::Value: if (index >= size) return false; break;
            case NetworkListEventType::Clear: size = 0; break;
            }
            if (size > kMaxNetListElements) return false;
            e.Index = e.Type == NetworkListEventType::Clear ? -1 : static_cast<int>(index);
            ops.push_back(std::move(e));
        }
        // A delta has to fill the rest of the message; leftover bytes reject it before any
        // operation is applied.
        if (!r.AtEnd()) return false;
        for (auto& e : ops) {
            // Looked up now and not while parsing, because earlier operations in this delta may
            // have shifted the elements.
            if (e.Type == NetworkListEventType::Remove || e.Type == NetworkListEventType::RemoveAt)
                e.Value = items[e.Index];
            if (e.Type == NetworkListEventType::Value) e.PreviousValue = items[e.Index];
            // The local write permission is not asked, since a receiving peer may well lack it.
            Apply(e, false, IsServerSide());
        }
        return true;
    }

private:
    std::vector<T> items;
    std::vector<NetworkListEvent<T>> pending;

    // `record`: queue the change for sending (local writes, and the server forwarding a client's change).
    bool Apply(const NetworkListEvent<T>& e, bool checkPermission, bool record) {
        if (checkPermission && !CanWrite()) return false;
        switch (e.Type) {
        case NetworkListEventType::Add: items.push_back(e.Value); break;
        case NetworkListEventType::Insert: items.insert(items.begin() + e.Index, e.Value); break;
        case NetworkListEventType::Remove:
        case NetworkListEventType::RemoveAt: items.erase(items.begin() + e.Index); break;
        case NetworkListEventType::Value: items[e.Index] = e.Value; break;
        case NetworkListEventType::Clear: items.clear(); break;
        }
        // When this does not hold, the list still changes, but nothing is queued and no event is
        // raised.
        if (IsSpawnedAndListening()) {
            if (record) {
                // Queued before the event, so a listener that edits the list again gets its change
                // sent after this one.
                pending.push_back(e);
                SetDirty();
            }
            OnListChanged.Invoke(e);
        }
        return true;
    }
    // Queued operations go together with the dirty state; otherwise the next delta would apply
    // them a second time.
    void OnResetDirty() override { pending.clear(); }
};
