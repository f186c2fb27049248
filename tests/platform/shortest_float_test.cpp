#include "zu/float_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "extended_bits.h"
#include "zu/str_to_float.h"

namespace {

using zu_test::Bits;

// Builds an extended value from its mantissa (with the explicit integer bit)
// and its sign-and-exponent word.
long double FromBits(std::uint64_t mantissa, std::uint16_t sign_exponent) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &mantissa, sizeof mantissa);
  std::memcpy(bytes + 8, &sign_exponent, sizeof sign_exponent);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

struct ShortestCase {
  std::string_view Name;
  long double Value;
  std::string_view Text;
};

// Expected texts worked out with exact rational arithmetic: the shortest
// digits inside the interval of texts that round back to the value, the
// nearest of them when several are as short.
const ShortestCase kShortestCases[] = {
    {"zero", 0.0L, "0"},
    {"negative zero", -0.0L, "-0"},
    {"one", 1.0L, "1"},
    {"a tenth", 0.1L, "0.1"},
    {"a third", 1.0L / 3.0L, "0.33333333333333333334"},
    {"negative", -123.5L, "-123.5"},
    {"an eighth", 0.125L, "0.125"},
    {"2^53 + 1", 9007199254740993.0L, "9007199254740993"},
    {"2^64 - 1", 18446744073709551615.0L, "18446744073709551615"},
    {"2^64", 18446744073709551616.0L, "18446744073709551616"},
    {"10^20", 1e20L, "100000000000000000000"},
    {"10^21 leaves the plain form", 1e21L, "1e21"},
    {"10^-6, the last plain power", 0.000001L, "0.000001"},
    {"10^-7 has an exponent", 1e-7L, "1e-7"},
    {"a fraction at 10^-6", 0.0000015L, "0.0000015"},
    {"two digits with an exponent", 2.5e-7L, "2.5e-7"},
    {"a large power", 1e300L, "1e300"},
    {"a large power, negative", -1e-300L, "-1e-300"},
    // The largest finite value needs 19 digits: every value below the
    // midpoint to the next binade reads back as it.
    {"largest finite", LDBL_MAX, "1.189731495357231765e4932"},
    {"smallest normal", LDBL_MIN, "3.3621031431120935063e-4932"},
    {"smallest subnormal", FromBits(1, 0), "4e-4951"},
    {"largest subnormal", FromBits(0x7FFFFFFFFFFFFFFF, 0),
     "3.362103143112093506e-4932"},
};

TEST(WriteShortestFloat, FormOfNamedCases) {
  for (const ShortestCase& c : kShortestCases) {
    SCOPED_TRACE(c.Name);
    char text[zu::kMaxShortestFloatText];
    char* end = zu::WriteShortestFloat(text, c.Value);
    ASSERT_LE(end - text, static_cast<std::ptrdiff_t>(sizeof text));
    const std::string written(text, static_cast<std::size_t>(end - text));
    EXPECT_EQ(written, c.Text);
    EXPECT_EQ(zu::ShortestFloatToStr(c.Value), c.Text);
    EXPECT_EQ(Bits(zu::StrToFloat(written)), Bits(c.Value));
  }
}

TEST(WriteShortestFloat, WritesNothingForNaNAndInfinity) {
  const long double kNotFinite[] = {
      std::numeric_limits<long double>::quiet_NaN(),
      std::numeric_limits<long double>::infinity(),
      -std::numeric_limits<long double>::infinity(),
      FromBits(0, 0x7FFF),  // a pseudo-infinity
  };
  for (const long double value : kNotFinite) {
    SCOPED_TRACE(Bits(value));
    char text[zu::kMaxShortestFloatText];
    EXPECT_EQ(zu::WriteShortestFloat(text, value), text);
    EXPECT_EQ(zu::ShortestFloatToStr(value), "");
  }
}

struct DoubleCase {
  std::string_view Name;
  double Value;
  std::string_view Text;
};

const DoubleCase kDoubleCases[] = {
    {"zero", 0.0, "0"},
    {"negative zero", -0.0, "-0"},
    {"a tenth", 0.1, "0.1"},
    {"a third", 1.0 / 3.0, "0.3333333333333333"},
    {"2^53", 9007199254740992.0, "9007199254740992"},
    {"10^21", 1e21, "1e21"},
    {"below 10^21", 999999999999999900000.0, "999999999999999900000"},
    {"10^-7", 1e-7, "1e-7"},
    {"10^-6", 1e-6, "0.000001"},
    {"negative", -2.5e-7, "-2.5e-7"},
    {"largest finite", DBL_MAX, "1.7976931348623157e308"},
    {"smallest normal", DBL_MIN, "2.2250738585072014e-308"},
    {"smallest subnormal", 4.9406564584124654e-324, "5e-324"},
};

TEST(WriteShortestDouble, FormOfNamedCases) {
  for (const DoubleCase& c : kDoubleCases) {
    SCOPED_TRACE(c.Name);
    char text[zu::kMaxShortestFloatText];
    char* end = zu::WriteShortestDouble(text, c.Value);
    const std::string written(text, static_cast<std::size_t>(end - text));
    EXPECT_EQ(written, c.Text);
    EXPECT_EQ(zu::ShortestDoubleToStr(c.Value), c.Text);
    double back = 0;
    std::from_chars(written.data(), written.data() + written.size(), back);
    EXPECT_EQ(std::signbit(back), std::signbit(c.Value));
    EXPECT_EQ(back, c.Value);
  }
  char text[zu::kMaxShortestFloatText];
  EXPECT_EQ(
      zu::WriteShortestDouble(text, std::numeric_limits<double>::infinity()),
      text);
  EXPECT_EQ(
      zu::WriteShortestDouble(text, std::numeric_limits<double>::quiet_NaN()),
      text);
}

}  // namespace
