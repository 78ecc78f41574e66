// A plain list of callbacks; invoking works on a snapshot so handlers may add or remove handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    uint64_t Add(Handler h) {
        uint64_t id = nextId++;
        handlers.push_back({id, std::move(h)});
        return id;
    }
    void Remove(uint64_t id) {
        std::erase_if(handlers, [id](const Entry& e) { return e.id == id; });
    }
    void Clear() { handlers.clear(); }
    size_t Count() const { return handlers.size(); }

    void Invoke(Args... args) const {
        auto snapshot = handlers;
        for (auto& e : snapshot)
            if (e.handler) e.handler(args...);
    }

private:
    struct Entry {
        uint64_t id;
        Handler handler;
    };
    std::vector<Entry> handlers;
    uint64_t nextId = 1;
};
