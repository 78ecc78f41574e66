// One change of a replicated list, as its change event reports it.
#pragma once

#include <cstdint>

enum class NetworkListEventType : uint8_t { Add = 0, Insert = 1, Remove = 2, RemoveAt = 3, Value = 4, Clear = 5 };

template <class T>
struct NetworkListEvent {
    NetworkListEventType Type = NetworkListEventType::Add;
    int Index = -1;       // position of the change; -1 for Clear
    T Value{};            // the added, inserted, removed or new value
    T PreviousValue{};    // Value: the replaced value
};
