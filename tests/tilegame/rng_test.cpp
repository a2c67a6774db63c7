/*
 * Pins down Rng. Three seeds must give fixed raw outputs, and seed 7 a fixed run of kinds.
 * below(n) must stay within 0 to n-1 and reach every value. randomKind must deal only ordinary
 * kinds.
 */
#include <gtest/gtest.h>

#include <set>

#include "tools/tilegame/core/grid.h"
#include "tools/tilegame/core/rng.h"

namespace tilegame {
namespace {

// Reference values computed independently of this code (splitmix64 seeding, xorshift64*): a seed
// must give the same tiles on every machine.
TEST(Rng, SequenceIsFixedBySeed) {
  struct Case {
    std::uint64_t seed;
    std::uint64_t first[3];
  } cases[] = {
      {0, {0x7bbcb40d550682d0ull, 0xde7fe413d00cc9fdull, 0xb3c638353c668c91ull}},
      {1, {0x4b46a55df3611b9bull, 0xd7e1f1410e763ef4ull, 0x5f14ec66975f9b06ull}},
      {42, {0x31b0ece7c4f697a2ull, 0x9008a3b1cb686f03ull, 0x7c7173abd97be16full}},
  };
  for (const Case& c : cases) {
    Rng rng(c.seed);
    // Any change to seeding or to the step shows up as a different first value for a seed.
    for (std::uint64_t expected : c.first) EXPECT_EQ(rng.next(), expected) << "seed " << c.seed;
  }
}

TEST(Rng, KindsOfSeedSevenAreFixed) {
  Rng rng(7);
  const int expected[] = {1, 3, 3, 5, 6, 5, 4, 5, 6, 3, 3, 2, 5, 3, 9, 4};
  for (int kind : expected) EXPECT_EQ(randomKind(rng), kind);
}

TEST(Rng, BelowStaysInRangeAndReachesEveryValue) {
  for (int n : {1, 2, 7, 8, 1000}) {
    // Each n gets its own seed; for n = 1 the only possible value is 0.
    Rng rng(std::uint64_t(n) * 977);
    std::set<int> seen;
    // With 20000 draws, n = 1000 still gets about 20 draws per value, so every value should
    // appear.
    for (int i = 0; i < 20000; ++i) {
      int v = rng.below(n);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, n);
      seen.insert(v);
    }
    EXPECT_EQ(int(seen.size()), n) << "n = " << n;
  }
}

TEST(Rng, KindsAreOrdinaryOnlyAndAllEightAppear) {
  Rng rng(3);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int kind = randomKind(rng);
    ASSERT_TRUE(isOrdinary(kind)) << kind;
    seen.insert(kind);
  }
  // The expected set skips 8, the code the window test treats as the special tile.
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 9}));
}

}  // namespace
}  // namespace tilegame
