/*
 * Keeps a plate balance per sender, refilled by elapsed time up to the burst whenever it is read
 * or charged.
 */
#include "structures/DamageAllowance.h"

#include <algorithm>

namespace {
// Accounts of senders that have been quiet long enough are full again and carry nothing: dropped past this many.
constexpr size_t kMaxAccounts = 64;
}  // namespace

DamageAllowance::Account& DamageAllowance::Refill(uint64_t sender, double now) {
    auto it = accounts.find(sender);
    if (it == accounts.end()) {
        if (accounts.size() >= kMaxAccounts)
            std::erase_if(accounts, [this, now](const auto& kv) {
                return kv.second.plates + (now - kv.second.at) * rate >= burst;
            });
        it = accounts.emplace(sender, Account{burst, now}).first;
    }
    Account& a = it->second;
    if (now > a.at) a.plates = std::min(burst, a.plates + (now - a.at) * rate);
    // The stored time never moves back, so an older now cannot earn the same interval twice.
    a.at = std::max(a.at, now);
    return a;
}

bool DamageAllowance::Allows(uint64_t sender, double now) { return Refill(sender, now).plates > 0; }

// The balance may go negative: 1000 less 7000 leaves -6000, refused for one second at the default
// rate.
void DamageAllowance::Charge(uint64_t sender, double plates, double now) { Refill(sender, now).plates -= plates; }

double DamageAllowance::Balance(uint64_t sender, double now) { return Refill(sender, now).plates; }
