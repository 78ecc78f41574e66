#include "ReplyBudget.h"

#include <algorithm>
#include <cmath>

namespace master {

void ReplyBudget::Prune(double now) {
    // A bucket that has refilled holds nothing worth remembering.
    std::erase_if(buckets, [&](const auto& kv) {
        return kv.second.tokens + (now - kv.second.at) * perSecond >= burst;
    });
}

size_t ReplyBudget::Take(uint32_t address, size_t wanted, double now) {
    auto it = buckets.find(address);
    if (it == buckets.end()) {
        if (buckets.size() >= maxAddresses) Prune(now);
        // Still full: every remembered address is mid-burst; new ones get nothing until some refill.
        if (buckets.size() >= maxAddresses) return 0;
        it = buckets.emplace(address, Bucket{burst, now}).first;
    }
    Bucket& b = it->second;
    b.tokens = std::min(burst, b.tokens + std::max(0.0, now - b.at) * perSecond);
    b.at = now;
    size_t granted = std::min(wanted, static_cast<size_t>(std::floor(b.tokens)));
    b.tokens -= static_cast<double>(granted);
    return granted;
}

}  // namespace master
