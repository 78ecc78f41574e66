#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "structures/PlateEditLog.h"

namespace {
const Transform* Key(uintptr_t n) { return reinterpret_cast<const Transform*>(n * 64 + 4096); }
}  // namespace

// The map grows by moving its entries over a few at each call: keys set, taken and set again meanwhile must read
// as a plain map of them would, whichever of the two tables they sit in.
TEST(PlateIdMap, AnswersAsAPlainMapWhileItGrowsAndMovesItsEntries) {
    std::mt19937 rng(5);
    PlateIdMap map;
    std::map<const Transform*, uint32_t> plain;
    map.Clear(100);
    uintptr_t nextKey = 1;
    for (int step = 0; step < 60000; ++step) {
        const int what = std::uniform_int_distribution<int>(0, 9)(rng);
        if (what < 6 || plain.empty()) {
            const Transform* k = Key(nextKey++);
            map.Set(k, static_cast<uint32_t>(step));
            plain[k] = static_cast<uint32_t>(step);
        } else if (what < 9) {
            auto it = std::next(plain.begin(), std::uniform_int_distribution<size_t>(0, plain.size() - 1)(rng));
            uint32_t id = 0;
            ASSERT_TRUE(map.Take(it->first, id)) << "step " << step;
            ASSERT_EQ(id, it->second);
            plain.erase(it);
        } else if (step % 2) {
            // A key never set is not found.
            uint32_t id = 0;
            ASSERT_FALSE(map.Take(Key(nextKey + 7), id));
        } else {
            // A key set again takes its new id, wherever it sat.
            auto it = std::next(plain.begin(), std::uniform_int_distribution<size_t>(0, plain.size() - 1)(rng));
            map.Set(it->first, static_cast<uint32_t>(step));
            it->second = static_cast<uint32_t>(step);
        }
        ASSERT_EQ(map.size(), plain.size()) << "step " << step;
    }
    for (const auto& [k, v] : plain) {
        uint32_t id = 0;
        ASSERT_TRUE(map.Take(k, id));
        EXPECT_EQ(id, v);
    }
    EXPECT_EQ(map.size(), 0u);
}
