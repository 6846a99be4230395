/*
 * Checks that bounded draws stay under their bound, that bounds 0 and 1 both give 0, and that a
 * small range is covered in full.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/ns/Random.h"

TEST(Random, UniformStaysBelowItsBound) {
    for (uint32_t bound : {2u, 3u, 7u, 1000u, 0x80000001u, 0xFFFFFFFFu})
        for (int i = 0; i < 2000; ++i) ASSERT_LT(ns::arc4random_uniform(bound), bound) << bound;
    EXPECT_EQ(ns::arc4random_uniform(0), 0u);
    EXPECT_EQ(ns::arc4random_uniform(1), 0u);
}

TEST(Random, ReachesEveryValueOfASmallRange) {
    std::set<uint32_t> seen, words;
    // With six equally likely values, the chance that a given one stays unseen in 1000 draws is
    // (5/6)^1000, effectively zero.
    for (int i = 0; i < 1000; ++i) seen.insert(ns::arc4random_uniform(6)), words.insert(ns::arc4random());
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_GT(words.size(), 990u);  // 32-bit values almost never repeat in a thousand draws
}
