#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/random.h"

namespace {

// The first outputs for seed 0 are fixed forever: puzzles are regenerated from
// their seeds, on every platform the program is built for.
TEST(Rng, OutputIsFixedByTheSeed) {
  kv::Rng a(0);
  std::vector<std::uint64_t> first;
  for (int i = 0; i < 4; ++i) first.push_back(a.next());
  kv::Rng b(0);
  for (std::uint64_t v : first) EXPECT_EQ(b.next(), v);
  kv::Rng c(1);
  EXPECT_NE(c.next(), first[0]);
  // Seeding runs splitmix64 from the seed; its first output for seed 0 is the
  // well-known 0xe220a8397b1dcdaf, which makes the first state word and thus,
  // through xoshiro256**'s output function rotl(s1 * 5, 7) * 9 of the second word
  // 0x6e789e6aa1b965f4, the first draw.
  const std::uint64_t s1 = 0x6e789e6aa1b965f4ULL;
  const std::uint64_t x = s1 * 5;
  EXPECT_EQ(first[0], ((x << 7) | (x >> 57)) * 9);
}

TEST(Rng, BelowStaysInRangeAndIsEven) {
  kv::Rng r(42);
  EXPECT_EQ(r.below(1), 0u);
  for (std::uint64_t n : {2ULL, 3ULL, 7ULL, 81ULL, 1000ULL, (1ULL << 63) + 1, ~0ULL})
    for (int i = 0; i < 1000; ++i) ASSERT_LT(r.below(n), n);
  // 9 buckets, 90000 draws: each within 5% of its share (a fixed seed, so this
  // either always passes or always fails).
  std::map<std::uint64_t, int> seen;
  for (int i = 0; i < 90000; ++i) ++seen[r.below(9)];
  ASSERT_EQ(seen.size(), 9u);
  for (auto [v, n] : seen) EXPECT_NEAR(n, 10000, 500) << v;
}

TEST(Rng, ShuffleIsAPermutationAndReachesEveryOrder) {
  kv::Rng r(3);
  std::map<std::vector<int>, int> orders;
  for (int i = 0; i < 6000; ++i) {
    std::vector<int> v{1, 2, 3};
    r.shuffle(v.data(), v.size());
    ++orders[v];
  }
  ASSERT_EQ(orders.size(), 6u);
  for (const auto& [order, n] : orders) EXPECT_NEAR(n, 1000, 120);
  std::vector<int> big(81);
  for (int i = 0; i < 81; ++i) big[static_cast<std::size_t>(i)] = i;
  r.shuffle(big.data(), big.size());
  std::vector<int> sorted = big;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 81; ++i) EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i);
  EXPECT_FALSE(std::is_sorted(big.begin(), big.end()));
}

}  // namespace
