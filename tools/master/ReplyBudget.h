// Token buckets per destination address: bounds the datagrams sent to one address per second, so that a
// spoofed sender cannot turn the master server into an amplifier against a third party.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace master {

class ReplyBudget {
public:
    ReplyBudget(double perSecond, double burst, size_t maxAddresses = 65536)
        : perSecond(perSecond), burst(burst), maxAddresses(maxAddresses) {}

    // How many of `wanted` datagrams may go to `address` now; takes them from its bucket.
    size_t Take(uint32_t address, size_t wanted, double now);
    size_t Addresses() const { return buckets.size(); }

private:
    struct Bucket {
        double tokens = 0;
        double at = 0;
    };
    void Prune(double now);

    double perSecond, burst;
    size_t maxAddresses;
    std::unordered_map<uint32_t, Bucket> buckets;
};

}  // namespace master
