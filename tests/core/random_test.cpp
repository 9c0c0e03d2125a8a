/*
 * Checks the lumtar generator: its exact outputs for two seeds, that rand stays within 0..RandMax
 * and randomUnit within 0..1, and that a new thread's generator starts as if seeded with 1.
 */
#include "lumtar/core/random.h"

#include <gtest/gtest.h>
#include <thread>

// The first outputs of the generator for seeds 1 and 42 (state * 214013 + 2531011, bits 16-30),
// the sequences data files were tuned against.
TEST(Random, KnownSequences) {
    struct Case {
        uint32_t seed;
        int expected[5];
    } cases[] = {
        {1, {41, 18467, 6334, 26500, 19169}},
        {42, {175, 400, 17869, 30056, 16083}},
    };
    // Seed 1 traced: 1 * 214013 + 2531011 = 2745024, whose bits 16-30 give 41, the first expected
    // value.
    for (const Case& c : cases) {
        lumtar::srand(c.seed);
        for (int expected : c.expected) EXPECT_EQ(lumtar::rand(), expected) << "seed " << c.seed;
    }
}

TEST(Random, RangeAndUnit) {
    lumtar::srand(7);
    for (int i = 0; i < 100000; ++i) {
        int r = lumtar::rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, lumtar::RandMax);
    }
    float u = lumtar::randomUnit();
    EXPECT_GE(u, 0.0f);
    EXPECT_LE(u, 1.0f);
}

TEST(Random, EachThreadStartsFromSeedOne) {
    lumtar::srand(1234);
    int first = -1;
    std::thread([&] { first = lumtar::rand(); }).join();
    // 41 is seed 1's first output, so the 1234 seeded on this thread did not reach the new one.
    EXPECT_EQ(first, 41);
}
