#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/core/OrderedPointerSet.h"

namespace {

// The plain list the set must behave like: order of adding, no duplicates.
struct Model {
    std::vector<int*> items;
    bool Add(int* x) {
        if (std::find(items.begin(), items.end(), x) != items.end()) return false;
        items.push_back(x);
        return true;
    }
    bool Remove(int* x) {
        auto it = std::find(items.begin(), items.end(), x);
        if (it == items.end()) return false;
        items.erase(it);
        return true;
    }
};

TEST(OrderedPointerSetTest, BehavesLikeAnOrderedListThroughManyGapsAndCompactions) {
    std::vector<int> pool(300);
    OrderedPointerSet<int> set;
    Model model;
    std::mt19937 rng(7);
    // Phases that favour adding, then removing, so the set grows, empties nearly and refills.
    for (int phase = 0; phase < 6; ++phase) {
        const int addPercent = phase % 2 == 0 ? 70 : 25;
        for (int step = 0; step < 2000; ++step) {
            int* x = &pool[rng() % pool.size()];
            if (static_cast<int>(rng() % 100) < addPercent)
                ASSERT_EQ(set.Add(x), model.Add(x));
            else
                ASSERT_EQ(set.Remove(x), model.Remove(x));
            ASSERT_EQ(set.size(), model.items.size());
            ASSERT_EQ(set.Contains(x), std::find(model.items.begin(), model.items.end(), x) != model.items.end());
        }
        ASSERT_EQ(set.Members(), model.items) << "phase " << phase;
    }
    EXPECT_FALSE(set.Add(nullptr));
}

TEST(OrderedPointerSetTest, AWalkSurvivesRemovalsAndAdditionsMadeDuringIt) {
    std::vector<int> pool(200);
    OrderedPointerSet<int> set;
    for (int i = 0; i < 100; ++i) set.Add(&pool[i]);
    std::vector<int*> seen;
    set.ForEach([&](int* x) {
        seen.push_back(x);
        const size_t i = static_cast<size_t>(x - pool.data());
        // Each member visited removes every later member with an odd index and adds one from the second half.
        if (i % 2 == 0 && i + 1 < 100) set.Remove(&pool[i + 1]);
        if (i < 10) set.Add(&pool[100 + i]);
    });
    std::vector<int*> expected;
    for (int i = 0; i < 100; i += 2) expected.push_back(&pool[i]);
    for (int i = 0; i < 10; i += 2) expected.push_back(&pool[100 + i]);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(set.Members(), expected);
    // Gaps left during the walk close on later removals.
    for (int i = 0; i < 100; i += 2) set.Remove(&pool[i]);
    std::vector<int*> rest(expected.end() - 5, expected.end());
    EXPECT_EQ(set.Members(), rest);
}

}  // namespace
