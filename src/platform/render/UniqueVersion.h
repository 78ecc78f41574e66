// A change stamp unique across all objects and copies, so backend caches keyed by it never see a stale match.
#pragma once

#include <atomic>
#include <cstdint>

class UniqueVersion {
public:
    UniqueVersion() : stamp(Next()) {}
    UniqueVersion(const UniqueVersion&) : stamp(Next()) {}
    UniqueVersion& operator=(const UniqueVersion&) {
        stamp = Next();
        return *this;
    }
    void Bump() { stamp = Next(); }
    uint64_t value() const { return stamp; }

private:
    uint64_t stamp;
    static uint64_t Next() {
        // An id source shared by all peers is harmless: ids only need to differ.
        static std::atomic<uint64_t> counter{1};
        return counter.fetch_add(1, std::memory_order_relaxed);
    }
};
