// Tests of the exact conversions' big integer against plain shifts and
// comparisons.
#include "big_uint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using zu::detail::BigUInt;

// A random integer of `limbs` limbs, some of them all ones or zero.
BigUInt RandomBig(std::mt19937_64& random, int limbs) {
  BigUInt value(0);
  for (int i = 0; i < limbs; ++i) {
    const std::uint64_t kind = random() % 4;
    const std::uint64_t limb =
        kind == 0 ? 0u : (kind == 1 ? ~std::uint64_t{0} : random());
    value.MulAdd(std::uint64_t{1} << 32, limb >> 32);
    value.MulAdd(std::uint64_t{1} << 32, limb & 0xFFFFFFFFu);
  }
  return value;
}

// CompareShifted and TopBits give what ShiftLeft and Compare give, at every
// shift within and across limbs, for equal values too.
TEST(BigUInt, ShiftedComparisonsAndTopBitsMatchPlainShifts) {
  std::mt19937_64 random(64);
  for (int i = 0; i < 3000; ++i) {
    const BigUInt x = RandomBig(random, 1 + static_cast<int>(random() % 6));
    const auto shift = static_cast<std::int64_t>(random() % 200);
    BigUInt shifted = x;
    shifted.ShiftLeft(shift);
    // y is x * 2^shift itself, or near it.
    BigUInt y = shifted;
    switch (random() % 3) {
      case 0:
        y.Add(BigUInt(random() % 3));
        break;
      case 1:
        y = RandomBig(random, 1 + static_cast<int>(random() % 8));
        break;
      default:
        break;
    }
    SCOPED_TRACE(i);
    EXPECT_EQ(y.CompareShifted(x, shift), y.Compare(shifted));
    EXPECT_EQ(shifted.CompareShifted(x, shift), 0);

    const auto bits = static_cast<std::int64_t>(1 + random() % 300);
    std::int64_t dropped = -1;
    const BigUInt top = BigUInt::TopBits(y, bits, dropped);
    BigUInt kept = y;
    EXPECT_EQ(kept.KeepTopBits(bits), dropped);
    EXPECT_EQ(top.Compare(kept), 0);
    EXPECT_LE(top.BitLength(), bits);
    // top * 2^dropped <= y < (top + 1) * 2^dropped.
    EXPECT_GE(y.CompareShifted(top, dropped), 0);
    BigUInt above = top;
    above.Add(BigUInt(1));
    EXPECT_LT(y.CompareShifted(above, dropped), 0);
  }
}

TEST(BigUInt, MultiplyMatchesRepeatedMulAdd) {
  std::mt19937_64 random(128);
  for (int i = 0; i < 500; ++i) {
    const BigUInt x = RandomBig(random, static_cast<int>(random() % 6));
    BigUInt product = x;
    BigUInt expected = x;
    // Factors of one limb: the product by MulAdd is the reference.
    const std::uint64_t factor = random() | 1u;
    product.Multiply(BigUInt(factor));
    expected.MulAdd(factor, 0);
    EXPECT_EQ(product.Compare(expected), 0);
    // (x * 2^64 + y) * f = x * f * 2^64 + y * f.
    const std::uint64_t low = random();
    BigUInt wide = x;
    wide.ShiftLeft(64);
    wide.Add(BigUInt(low));
    BigUInt wide_product = RandomBig(random, 3);
    BigUInt reference = wide_product;
    wide_product.Multiply(wide);
    BigUInt high_part = reference;
    high_part.Multiply(x);
    high_part.ShiftLeft(64);
    reference.MulAdd(low, 0);
    reference.Add(high_part);
    EXPECT_EQ(wide_product.Compare(reference), 0);
  }
}

}  // namespace
