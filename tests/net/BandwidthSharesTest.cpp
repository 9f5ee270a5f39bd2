// A cap on all lines of one direction, shared max-min fairly.
#include "net/BandwidthShares.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <numeric>

namespace {

// Each case gives a cap, the rate each line asks for and the expected shares; a cap of 0 means no
// cap. With cap 20000000 and demands 10000000, 2000000 and 10000000, the 2000000 line keeps its
// rate and the remaining 18000000 is split as 9000000 each.
TEST(BandwidthShares, TheCapIsSharedMaxMinFairly) {
    const struct {
        const char* what;
        std::int64_t cap;
        std::vector<std::int64_t> demands;
        std::vector<std::int64_t> shares;
    } cases[] = {
        {"no cap: every line its own rate", 0, {5000000, 100}, {5000000, 100}},
        {"no lines", 1000, {}, {}},
        {"a cap above the sum changes nothing", 30000000, {10000000, 5000000}, {10000000, 5000000}},
        {"three greedy lines split evenly",
         20000000,
         {10000000, 10000000, 10000000},
         {6666667, 6666667, 6666666}},
        {"a slow line keeps its rate, the rest is split",
         20000000,
         {10000000, 2000000, 10000000},
         {9000000, 2000000, 9000000}},
        {"two slow lines keep theirs",
         9000000,
         {10000000, 2000000, 1000000, 10000000},
         {3000000, 2000000, 1000000, 3000000}},
        {"one line alone gets the cap", 1250000, {5000000}, {1250000}},
        {"a line asking for nothing gets nothing", 1000, {0, 5000}, {0, 1000}},
        {"a cap smaller than the lines", 2, {100, 100, 100}, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int64_t> shares = MaxMinShares(c.cap, c.demands);
        ASSERT_EQ(shares.size(), c.demands.size());
        // The sums must match exactly, but each line may be 1 away from its expected share, so
        // which line takes a leftover unit is not fixed: 20000000 over three lines may give the
        // 6666666 to any of them.
        std::int64_t sum = std::accumulate(shares.begin(), shares.end(), std::int64_t{0});
        std::int64_t expected = std::accumulate(c.shares.begin(), c.shares.end(), std::int64_t{0});
        EXPECT_EQ(sum, expected);
        for (std::size_t i = 0; i < shares.size(); ++i) {
            // No share may exceed what its line asked for; a negative demand counts as 0.
            EXPECT_LE(shares[i], std::max<std::int64_t>(c.demands[i], 0)) << "line " << i;
            EXPECT_LE(std::abs(shares[i] - c.shares[i]), 1) << "line " << i;
        }
    }
}

} // namespace
