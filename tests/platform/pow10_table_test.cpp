// Checks every entry of the power-of-ten table against exact big integers.
#include "pow10_table.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "big_uint.h"

namespace {

using zu::detail::BigUInt;
using zu::detail::kMaxPowerOfTen;
using zu::detail::kMinPowerOfTen;
using zu::detail::kPowerOfTenError;
using zu::detail::PowerOfTen;
using zu::detail::PowerOfTenAt;

// Returns Hi*2^128 + Mid*2^64 + Lo + extra.
BigUInt Mantissa(const PowerOfTen& power, std::uint64_t extra) {
  BigUInt value(power.Hi);
  for (const std::uint64_t limb : {power.Mid, power.Lo}) {
    value.MulAdd(std::uint64_t{1} << 32, limb >> 32);
    value.MulAdd(std::uint64_t{1} << 32, limb & 0xFFFFFFFFu);
  }
  value.Add(BigUInt(extra));
  return value;
}

BigUInt PowerOfTwo(std::int64_t exponent) {
  BigUInt value(1);
  value.ShiftLeft(exponent);
  return value;
}

// For q >= 0: X * 2^(E-191) <= 10^q < (X + error) * 2^(E-191), with X the
// table's 192 bits, E its binary exponent; and 2^E <= 10^q < 2^(E+1).
// Powers exact in 192 bits (up to 10^82 = 5^82 * 2^82, 5^82 < 2^191) have no
// error at all.
TEST(PowerOfTenTable, EveryNonNegativePowerIsWithinTheBound) {
  BigUInt ten(1);
  for (int q = 0; q <= kMaxPowerOfTen; ++q, ten.MulAdd(10, 0)) {
    SCOPED_TRACE(q);
    const PowerOfTen power = PowerOfTenAt(q);
    ASSERT_NE(power.Hi >> 63, 0u);
    ASSERT_EQ(ten.BitLength(), std::int64_t{power.BinaryExponent} + 1);
    BigUInt low = Mantissa(power, 0);
    BigUInt high = Mantissa(power, kPowerOfTenError);
    BigUInt scaled = ten;
    const std::int64_t shift = std::int64_t{power.BinaryExponent} - 191;
    if (shift >= 0) {
      low.ShiftLeft(shift);
      high.ShiftLeft(shift);
    } else {
      scaled.ShiftLeft(-shift);
    }
    ASSERT_LE(low.Compare(scaled), 0);
    ASSERT_LT(scaled.Compare(high), 0);
    if (q <= 82) {
      ASSERT_EQ(low.Compare(scaled), 0);
    }
  }
}

// For q < 0, with m = -q: X * 10^m <= 2^(191-E) < (X + error) * 10^m, and
// 2^E < 10^q < 2^(E+1), so 10^m has exactly -E bits.
TEST(PowerOfTenTable, EveryNegativePowerIsWithinTheBound) {
  BigUInt ten(10);
  for (int q = -1; q >= kMinPowerOfTen; --q, ten.MulAdd(10, 0)) {
    SCOPED_TRACE(q);
    const PowerOfTen power = PowerOfTenAt(q);
    ASSERT_NE(power.Hi >> 63, 0u);
    ASSERT_EQ(ten.BitLength(), -std::int64_t{power.BinaryExponent});
    BigUInt low = Mantissa(power, 0);
    BigUInt high = Mantissa(power, kPowerOfTenError);
    low.Multiply(ten);
    high.Multiply(ten);
    const BigUInt two = PowerOfTwo(191 - std::int64_t{power.BinaryExponent});
    ASSERT_LE(low.Compare(two), 0);
    ASSERT_LT(two.Compare(high), 0);
  }
}

}  // namespace
