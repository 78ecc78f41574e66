// What damage from other peers may cost this peer: the plates it makes, per sender, refilled at a steady rate
// with room for one burst. A hit is charged after its iteration, with the plates it really made.
#pragma once

#include <cstdint>
#include <unordered_map>

class DamageAllowance {
public:
    // A client shooting the fastest gun at fresh wall makes about 1,000 plates a second; a rocket's six points
    // (voxel 0.2, radius 5) about 17,000 at once. The rate is six times the first, the burst holds the second.
    static constexpr double kPlatesPerSecond = 6000;
    static constexpr double kBurstPlates = 25000;

    explicit DamageAllowance(double platesPerSecond = kPlatesPerSecond, double burstPlates = kBurstPlates)
        : rate(platesPerSecond), burst(burstPlates) {}
    double Rate() const { return rate; }

    // True while the sender's plates made so far are within its allowance.
    bool Allows(uint64_t sender, double now);
    void Charge(uint64_t sender, double plates, double now);
    // Plates the sender may still make now (negative: in debt).
    double Balance(uint64_t sender, double now);

private:
    struct Account {
        double plates = 0;
        double at = 0;
    };
    double rate, burst;
    std::unordered_map<uint64_t, Account> accounts;
    Account& Refill(uint64_t sender, double now);
};
