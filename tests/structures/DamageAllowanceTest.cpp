#include <gtest/gtest.h>

#include "structures/DamageAllowance.h"

namespace {

TEST(DamageAllowanceTest, ASenderInDebtWaitsForTheRefillAndOthersAreNotTouched) {
    constexpr double rate = DamageAllowance::kPlatesPerSecond, burst = DamageAllowance::kBurstPlates;
    struct Step {
        double at;
        uint64_t sender;
        double charge;  // after the check
        bool allowed;
    };
    const Step steps[] = {
        {0.0, 7, burst + rate, true},  // a first request may take the whole burst and more: it is charged after
        {0.1, 7, 0, false},            // one second's refill in debt
        {0.1, 8, 100, true},           // another sender has its own account
        {0.99, 7, 0, false},
        {1.01, 7, 0, true},            // the debt is paid off
        {100.0, 7, 0, true},
    };
    DamageAllowance a;
    for (const Step& s : steps) {
        EXPECT_EQ(a.Allows(s.sender, s.at), s.allowed) << "sender " << s.sender << " at " << s.at;
        a.Charge(s.sender, s.charge, s.at);
    }
    EXPECT_DOUBLE_EQ(a.Balance(7, 200.0), burst) << "the refill stops at the burst";
}

}  // namespace
