#include "zu/float_text.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace {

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

struct FloatCase {
  long double Value;
  std::string_view Text;
};

// Expected texts worked out by hand with exact rational arithmetic on the
// 80-bit value of each literal (every long double literal is the nearest
// 80-bit value, not the nearest double).
const FloatCase kFloatCases[] = {
    // The reference examples.
    {0.0L, "0"},
    {-0.0L, "0"},
    {7.0L, "7"},
    {-2.5L, "-2.5"},
    {100000.0L, "100000"},
    {1.0L / 3.0L, "0.333333333333333"},
    {2.0L / 3.0L, "0.666666666666667"},
    {3.14159265358979323846L, "3.14159265358979"},
    {123456789012345.0L, "123456789012345"},
    {123456789012345.6L, "123456789012346"},
    {999999999999999.5L, "1E15"},
    {1234567890123456.0L, "1.23456789012346E15"},
    {0.0001L, "0.0001"},
    {0.00012345L, "0.00012345"},
    {0.00001L, "1E-5"},
    {-0.00001L, "-1E-5"},
    {1.5e-7L, "1.5E-7"},
    {1e21L, "1E21"},
    {1.7976931348623157e308L, "1.79769313486232E308"},
    // Special values.
    {std::numeric_limits<long double>::infinity(), "INF"},
    {-std::numeric_limits<long double>::infinity(), "-INF"},
    {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
    {-std::numeric_limits<long double>::quiet_NaN(), "NAN"},
    // Denormals count as zero, whatever their sign.
    {LDBL_TRUE_MIN, "0"},
    {-LDBL_TRUE_MIN, "0"},
    {LDBL_MIN - LDBL_TRUE_MIN, "0"},  // the largest denormal
    // Values that a double cannot hold.
    {LDBL_MIN, "3.36210314311209E-4932"},  // 2^-16382
    {-LDBL_MIN, "-3.36210314311209E-4932"},
    {LDBL_MAX, "1.18973149535723E4932"},
    {1.25e-4000L, "1.25E-4000"},
    {1e100L, "1E100"},
    {1e-100L, "1E-100"},
    // 0.1234567890123455 as a double is 0.12345678901234549695..., which would
    // give ...345; the 80-bit value keeps the 5 in the 16th place.
    {0.1234567890123455L, "0.123456789012346"},
    // First to 18 digits (...345500), then by the 16th digit: up, although
    // the value itself lies below the 15-digit midpoint.
    {0.12345678901234549996L, "0.123456789012346"},
    {0.12345678901234549L, "0.123456789012345"},
    // Integers around the 64-bit mantissa and past it.
    {18446744073709551615.0L, "1.84467440737096E19"},  // 2^64 - 1
    {18446744073709551616.0L, "1.84467440737096E19"},  // 2^64
    {9223372036854775808.0L, "9.22337203685478E18"},   // 2^63
    {123456789012345678.0L, "1.23456789012346E17"},
    // A tie at the 18th digit: ...499.5 goes to ...500, so the 16th digit is 5.
    {1234567890123454995.0L, "1.23456789012346E18"},
    // The plain range and its borders, after rounding.
    {999999999999999.0L, "999999999999999"},
    {999999999999999.4L, "999999999999999"},
    {100000000000000.0L, "100000000000000"},
    {1e15L, "1E15"},
    {1000000000000001.0L, "1E15"},
    {0.00009999999999999999L, "0.0001"},  // rounds up into the plain form
    {0.001L, "0.001"},
    {0.1L, "0.1"},
    {0.5L, "0.5"},
    {-0.75L, "-0.75"},
    {123.456L, "123.456"},
    {1234567.125L, "1234567.125"},
    {0.99999999999999999995L, "1"},  // 18 digits carry to 10^18
    {9999999999999999999.0L, "1E19"},
    {-50000.0L, "-50000"},
};

TEST(FloatToStr, TableOfValues) {
  for (const FloatCase& c : kFloatCases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(zu::FloatToStr(c.Value), c.Text);
  }
}

TEST(FloatToStr, SeparatorStandsBetweenIntegerAndFraction) {
  EXPECT_EQ(zu::FloatToStr(-2.5L, ','), "-2,5");
  EXPECT_EQ(zu::FloatToStr(0.0001L, ','), "0,0001");
  EXPECT_EQ(zu::FloatToStr(1.5e-7L, ','), "1,5E-7");
  EXPECT_EQ(zu::FloatToStr(1e21L, ','), "1E21");
  EXPECT_EQ(zu::FloatToStr(1234567.125L, ','), "1234567,125");
}

TEST(AppendFloat, AppendsToWhatIsThere) {
  std::string out = "x=";
  zu::AppendFloat(out, -2.5L);
  zu::AppendFloat(out, 1e21L);
  EXPECT_EQ(out, "x=-2.51E21");
}

// The digits do not depend on the 18-digit reader's rounding mode.
TEST(FloatToStr, IndependentOfRoundingMode) {
  const int mode = std::fegetround();
  std::fesetround(FE_UPWARD);
  const std::string up = zu::FloatToStr(1.5e-7L);
  const std::string max = zu::FloatToStr(LDBL_MAX);
  std::fesetround(mode);
  EXPECT_EQ(up, "1.5E-7");
  EXPECT_EQ(max, "1.18973149535723E4932");
}

TEST(FloatToStr, SameTextUnderCommaLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  }
  const std::string small = zu::FloatToStr(1.5e-7L);
  const std::string max = zu::FloatToStr(-LDBL_MAX);
  const std::string plain = zu::FloatToStr(0.00012345L);
  const std::string fraction = zu::FloatToStr(-2.5L);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(small, "1.5E-7");
  EXPECT_EQ(max, "-1.18973149535723E4932");
  EXPECT_EQ(plain, "0.00012345");
  EXPECT_EQ(fraction, "-2.5");
}

// ---- randomized comparison with an independent reference -------------------

// Adds one to a string of decimal digits; returns true when it carries out of
// the first digit (the string is then all zeros).
bool IncrementDigits(std::string& digits) {
  for (auto i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// The text worked out from the 31 significant digits that "%.30Le" prints,
// by string operations only: round to 18 digits (half to even), then to 15
// by the 16th digit, then lay out the form.
std::string ReferenceText(long double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  const int cls = std::fpclassify(v);
  if (cls == FP_ZERO || cls == FP_SUBNORMAL) return "0";
  char buf[80];
  std::snprintf(buf, sizeof buf, "%.30Le", std::fabs(v));
  if (buf[1] != '.' || buf[32] != 'e') return "unexpected " + std::string(buf);
  std::string all = std::string(1, buf[0]) + std::string(buf + 2, 30);
  int k = std::atoi(buf + 33) + 1;

  std::string head = all.substr(0, 18);
  const std::string tail = all.substr(18);
  const std::string half = "5" + std::string(tail.size() - 1, '0');
  const bool odd = ((head.back() - '0') % 2) != 0;
  if (tail > half || (tail == half && odd)) {
    if (IncrementDigits(head)) {
      head = "1" + std::string(17, '0');
      ++k;
    }
  }
  std::string digits = head.substr(0, 15);
  if (head[15] >= '5' && IncrementDigits(digits)) {
    digits = "1";
    ++k;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string text = v < 0 ? "-" : "";
  const int n = static_cast<int>(digits.size());
  if (k > 15 || k < -3) {
    text += digits.substr(0, 1);
    if (n > 1) text += "." + digits.substr(1);
    text += "E" + std::to_string(k - 1);
  } else if (k <= 0) {
    text += "0." + std::string(static_cast<std::size_t>(-k), '0') + digits;
  } else {
    std::string plain = digits;
    if (n < k) plain.append(static_cast<std::size_t>(k - n), '0');
    if (n > k) plain.insert(static_cast<std::size_t>(k), ".");
    text += plain;
  }
  return text;
}

// The reference itself, on rows whose texts were worked out by hand.
TEST(FloatToStrReference, AgreesWithHandRows) {
  for (const FloatCase& c : kFloatCases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ReferenceText(c.Value), c.Text);
  }
}

class RandomValues : public testing::Test {
 protected:
  void Check(long double value) {
    const std::string expected = ReferenceText(value);
    const std::string actual = zu::FloatToStr(value);
    if (actual != expected && ++FFailures <= 20) {
      char bits[64];
      std::snprintf(bits, sizeof bits, "%.30Le", value);
      ADD_FAILURE() << bits << ": got " << actual << ", expected " << expected;
    }
  }
  std::uint16_t Sign() { return (FRandom() & 1) != 0 ? 0x8000 : 0; }

  std::mt19937_64 FRandom{20240611};
  int FFailures = 0;
};

TEST_F(RandomValues, AnyBitPattern) {
  for (int i = 0; i < 20000; ++i) {
    const auto exponent = static_cast<std::uint16_t>(FRandom() % 0x7FFF);
    Check(FromBits(FRandom() | (1ull << 63), Sign() | exponent));
  }
  EXPECT_EQ(FFailures, 0);
}

TEST_F(RandomValues, ExponentsAroundOne) {
  // 2^-12 to 2^70: the integer and fraction range below 2^64 and its edges.
  for (int i = 0; i < 100000; ++i) {
    const auto exponent =
        static_cast<std::uint16_t>(0x3FFF - 12 + FRandom() % 83);
    Check(FromBits(FRandom() | (1ull << 63), Sign() | exponent));
  }
  EXPECT_EQ(FFailures, 0);
}

TEST_F(RandomValues, Integers) {
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = FRandom() >> (FRandom() % 64);
    const auto value = static_cast<long double>(bits);
    Check(Sign() != 0 ? -value : value);
  }
  EXPECT_EQ(FFailures, 0);
}

TEST_F(RandomValues, NearRoundingBorders) {
  // 15 random digits, then digits that put the value next to a border of the
  // 16th or 18th digit, then noise, at scales across the plain range and out.
  static constexpr const char* kBorders[] = {"4999", "5000", "4998", "9999",
                                             "0000", "5001", "4995"};
  for (int i = 0; i < 50000; ++i) {
    std::string text =
        std::to_string(100000000000000ull + FRandom() % 900000000000000ull);
    text += kBorders[FRandom() % std::size(kBorders)];
    text += std::to_string(10 + FRandom() % 90);
    text += "e" + std::to_string(static_cast<int>(FRandom() % 60) - 40);
    Check(std::strtold(text.c_str(), nullptr));
  }
  EXPECT_EQ(FFailures, 0);
}

TEST_F(RandomValues, PowersOfTenAndNeighbours) {
  for (int j = -4951; j <= 4932; ++j) {
    const std::string text = "1e" + std::to_string(j);
    const long double p = std::strtold(text.c_str(), nullptr);
    Check(p);
    Check(std::nextafter(p, 0.0L));
    Check(std::nextafter(p, std::numeric_limits<long double>::infinity()));
  }
  EXPECT_EQ(FFailures, 0);
}

TEST_F(RandomValues, Denormals) {
  for (int i = 0; i < 1000; ++i) {
    const long double value = FromBits(FRandom() >> 1, Sign());
    EXPECT_EQ(zu::FloatToStr(value), "0");
  }
}

}  // namespace
