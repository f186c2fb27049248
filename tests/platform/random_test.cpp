/*
 * Checks that draws below n stay in range, repeat after reseeding with the same seed, and are zero
 * when n is not positive.
 */
#include "zu/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Random, StaysInRangeAndReachesBothEnds) {
  zu::SetRandSeed(42);
  std::vector<int> seen(10, 0);
  for (int i = 0; i < 10000; ++i) {
    const int draw = zu::Random(10);
    // A draw outside 0 to 9 must end the test here, because it indexes `seen` below.
    ASSERT_GE(draw, 0);
    ASSERT_LT(draw, 10);
    ++seen[static_cast<std::size_t>(draw)];
  }
  for (int count : seen) EXPECT_GT(count, 800);  // about 1000 each
}

TEST(Random, SameSeedSameSequence) {
  zu::SetRandSeed(7);
  const int a = zu::Random(9999999), b = zu::Random(9999999);
  zu::SetRandSeed(7);
  EXPECT_EQ(zu::Random(9999999), a);
  EXPECT_EQ(zu::Random(9999999), b);
}

TEST(Random, NonPositiveRangeGivesZero) {
  EXPECT_EQ(zu::Random(0), 0);
  EXPECT_EQ(zu::Random(-5), 0);
}

}  // namespace
