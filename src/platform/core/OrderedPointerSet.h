// Pointers kept in the order they were added, with adding, removing and finding one in constant time: removal
// leaves a gap that later removals pay to close, so walking the set stays in a deterministic order.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

template <class T>
class OrderedPointerSet {
public:
    // False when `x` was already there (or is null).
    bool Add(T* x) {
        if (!x || slots.count(x)) return false;
        slots.emplace(x, items.size());
        items.push_back(x);
        return true;
    }
    // False when `x` was not there.
    bool Remove(T* x) {
        auto it = slots.find(x);
        if (it == slots.end()) return false;
        items[it->second] = nullptr;
        slots.erase(it);
        // Closing the gaps once they outnumber the members costs no more than the removals that made them.
        if (walking == 0 && items.size() > 2 * slots.size() + 32) Compact();
        return true;
    }
    bool Contains(T* x) const { return slots.count(x) != 0; }
    size_t size() const { return slots.size(); }
    bool empty() const { return slots.empty(); }

    // Members in the order added; removed ones are skipped. `f` may add (those are visited too) and remove.
    template <class F>
    void ForEach(F&& f) const {
        ++walking;
        for (size_t i = 0; i < items.size(); ++i)
            if (T* x = items[i]) f(x);
        --walking;
    }
    std::vector<T*> Members() const {
        std::vector<T*> out;
        out.reserve(slots.size());
        ForEach([&](T* x) { out.push_back(x); });
        return out;
    }

private:
    std::vector<T*> items;                   // in order added; null where one was removed
    std::unordered_map<T*, size_t> slots;    // member -> its place in items
    mutable int walking = 0;                 // gaps stay put while a walk is under way

    void Compact() {
        size_t kept = 0;
        for (T* x : items)
            if (x) {
                slots[x] = kept;
                items[kept++] = x;
            }
        items.resize(kept);
    }
};
