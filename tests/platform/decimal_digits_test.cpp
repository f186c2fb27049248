#include "zu/detail/decimal_digits.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "extended_bits.h"
#include "zu/float_text.h"

namespace {

using zu_test::ExtendedOf;

// WriteDecimal gives std::to_chars's digits for every length, at both ends
// of each, and stays inside its room: a canary after the room survives.
TEST(WriteDecimal, SameDigitsAsToCharsWithinItsRoom) {
  std::vector<std::uint64_t> values = {
      0, 1, 9, std::numeric_limits<std::uint64_t>::max()};
  std::uint64_t power = 1;
  for (int k = 1; k <= 19; ++k) {
    power *= 10;
    for (const std::uint64_t v : {power - 1, power, power + 1}) {
      values.push_back(v);
    }
  }
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 2000; ++i) values.push_back(random() >> (random() % 64));
  for (const std::uint64_t v : values) {
    SCOPED_TRACE(v);
    char expected[24];
    const std::string want(expected,
                           std::to_chars(expected, expected + 24, v).ptr);
    char room[zu::detail::kDecimalRoom + 1];
    room[zu::detail::kDecimalRoom] = '#';
    char* const end = zu::detail::WriteDecimal(room, v);
    EXPECT_EQ(std::string(room, end), want);
    EXPECT_EQ(room[zu::detail::kDecimalRoom], '#');
  }
}

// WriteIntegerText writes exactly the integers that FloatToStr writes as
// plain digits, below 10^15 and from 1 up in magnitude, and the same text;
// every other value, the encodings the FPU never makes among them, it
// leaves to the general writer.
TEST(WriteIntegerText, TheIntegersBelowTenToTheFifteen) {
  struct Case {
    long double Value;
    bool Written;
  };
  const Case cases[] = {
      {1.0L, true},
      {-1.0L, true},
      {7.0L, true},
      {1339.0L, true},
      {138586341.0L, true},
      {999999999999999.0L, true},
      {-999999999999999.0L, true},
      {562949953421312.0L, true},  // 2^49
      {562949953421313.0L, true},
      {1e15L, false},
      {1125899906842624.0L, false},  // 2^50
      {0.0L, false},
      {-0.0L, false},
      {0.5L, false},
      {1.5L, false},
      {-2.25L, false},
      {999999999999999.5L, false},
      {std::numeric_limits<long double>::infinity(), false},
      {std::numeric_limits<long double>::quiet_NaN(), false},
      // An unnormal: the integer bit clear under the exponent of 8.
      {ExtendedOf(false, 16383 + 3, std::uint64_t{1} << 62), false},
  };
  for (const Case& c : cases) {
    const zu::detail::Extended x = zu::detail::SplitExtended(c.Value);
    SCOPED_TRACE(testing::Message()
                 << std::hex << x.Mantissa << " " << x.BiasedExponent);
    char room[zu::detail::kDecimalRoom + 2];
    room[zu::detail::kDecimalRoom + 1] = '#';
    char* const end = zu::detail::WriteIntegerText(room, x);
    ASSERT_EQ(end != nullptr, c.Written);
    if (end != nullptr) {
      EXPECT_EQ(std::string(room, end), zu::FloatToStr(c.Value));
    }
    EXPECT_EQ(room[zu::detail::kDecimalRoom + 1], '#');
  }
}

}  // namespace
