#include "zu/float_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "extended_bits.h"

namespace {

using zu_test::FromBits;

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

// WriteFloat moves its digits in blocks of fixed size: the longest text of
// each form, negative, stays within kMaxFloatText bytes, whatever it writes
// after the text, and the text is that of FloatToStr.
TEST(WriteFloat, StaysWithinItsRoom) {
  const long double values[] = {
      -1.23456789012345E-4931L,  // scientific, 15 digits, 4-digit exponent
      -0.000123456789012345L,    // "0." and three zeros, then 15 digits
      -12345678901234.5L,        // the point after 14 digits
      -1.23456789012345L,        // the point after one digit
      -123456789012345.0L,       // 15 digits, no point
      -100000000000000.0L,       // the zeros after one digit up to the point
      -999999999999999.0L,      -0.1L, -5E-324L,
  };
  for (const long double value : values) {
    SCOPED_TRACE(zu::FloatToStr(value));
    char room[zu::kMaxFloatText + 8];
    std::memset(room, '#', sizeof room);
    char* const end = zu::WriteFloat(room, value);
    EXPECT_EQ(std::string(room, end), zu::FloatToStr(value));
    for (std::size_t i = zu::kMaxFloatText; i < sizeof room; ++i) {
      EXPECT_EQ(room[i], '#') << i;
    }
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

// The values nearest to an 18-digit midpoint, found by searching every
// mantissa of every binary exponent (near_midpoints.py in this directory: a
// Euclid-style walk for the minimum of a linear function modulo the
// denominator); none lies closer than 2^-77.8 of a unit in the 18th digit
// without being a tie. The texts were worked out in exact rational
// arithmetic. In the first rows the top 128 bits of the power
// of ten cannot decide; in the rows whose 18 digits end in 499 the direction
// shows in the 15 digits, and those just below the midpoint are where 31
// printed digits cannot tell the value from a tie.
struct HardCase {
  std::uint64_t Mantissa;
  std::uint16_t SignExponent;
  std::string_view Text;
};
const HardCase kNearMidpoints[] = {
    {10736811231543808872u, 0x58F7, "1.77712458495115E1924"},   // above
    {13421014039429761090u, 0x58FA, "1.77712458495115E1925"},   // above
    {13129236384703547534u, 0x41E6, "5.68797434856498E146"},    // below
    {11340000833903767896u, 0x78F3, "1.27955848340562E4389"},   // below
    {16105216847315713308u, 0x58F8, "5.33137375485345E1924"},   // above
    {14827945334386105909u, 0x7C17, "1.78502599120225E4631"},   // above
    {17771245849511495950u, 0x2781, "6.71050701971488E-1888"},  // below
    // 18 digits ending in 499, then just above the midpoint: up.
    {14515104242503376959u, 0x3FCC, "6.98876847663487E-16"},
    {12480629553594947421u, 0x6D34, "8.94306907516477E3483"},
    {15698787239041481357u, 0x726E, "6.74917042045601E3886"},
    {12857671766670189687u, 0x644F, "3.30454979402253E2798"},
    {16070001607762596802u, 0x1FE7, "9.52098362263679E-2474"},
    // 18 digits ending in 499, then just below the midpoint: down.
    {10205888749101631872u, 0x3621, "4.38724669901342E-761"},
    {13820699294102770149u, 0x251D, "3.07050728065394E-2072"},
    {14034758657441765798u, 0x40FE, "8.80976079243609E76"},
    {14837605343146372532u, 0x59F6, "1.42185486074999E2001"},
    {13984223866451739521u, 0x5790, "1.97111735476474E1816"},
    {14776766716883345802u, 0x3FCD, "1.42295087506351E-15"},
    {9227858000094469002u, 0x631C, "9.09582716742242E2705"},
};

TEST(FloatToStr, ValuesNearestToAMidpoint) {
  for (const HardCase& c : kNearMidpoints) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(zu::FloatToStr(FromBits(c.Mantissa, c.SignExponent)), c.Text);
    std::string negative = "-" + std::string(c.Text);
    EXPECT_EQ(zu::FloatToStr(FromBits(c.Mantissa, c.SignExponent | 0x8000)),
              negative);
  }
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
std::string FiniteReferenceText(long double v);

std::string ReferenceText(long double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  const int cls = std::fpclassify(v);
  if (cls == FP_ZERO || cls == FP_SUBNORMAL) return "0";
  return FiniteReferenceText(v);
}

// The same for any finite non-zero value, a denormal included (an unnormal
// encoding stands for one).
std::string FiniteReferenceText(long double v) {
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
  void Check(long double value) { CheckText(value, ReferenceText(value)); }
  void CheckText(long double value, const std::string& expected,
                 char decimal_separator = '.') {
    const std::string actual = zu::FloatToStr(value, decimal_separator);
    if (actual != expected && ++FFailures <= 20) {
      char bits[64];
      std::snprintf(bits, sizeof bits, "%.30Le", value);
      ADD_FAILURE() << bits << ": got " << actual << ", expected " << expected;
    }
  }
  // The value and its neighbours one unit in the last place either side.
  void CheckWithNeighbours(long double value) {
    Check(value);
    Check(std::nextafter(value, 0.0L));
    Check(std::nextafter(value, std::numeric_limits<long double>::infinity()));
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
    CheckWithNeighbours(std::strtold(text.c_str(), nullptr));
  }
  EXPECT_EQ(FFailures, 0);
}

TEST_F(RandomValues, Denormals) {
  for (int i = 0; i < 1000; ++i) {
    const long double value = FromBits(FRandom() >> 1, Sign());
    EXPECT_EQ(zu::FloatToStr(value), "0");
  }
}

TEST_F(RandomValues, EveryBinaryExponent) {
  // Each exponent of the normal range, with random mantissas and either sign,
  // and with the comma as separator.
  for (int exponent = 1; exponent < 0x7FFF; ++exponent) {
    for (int i = 0; i < 3; ++i) {
      const long double value =
          FromBits(FRandom() | (1ull << 63),
                   static_cast<std::uint16_t>(Sign() | exponent));
      std::string expected = ReferenceText(value);
      Check(value);
      std::replace(expected.begin(), expected.end(), '.', ',');
      CheckText(value, expected, ',');
    }
  }
  EXPECT_EQ(FFailures, 0);
}

TEST_F(RandomValues, ExactTiesAtTheEighteenthDigit) {
  // An odd m times 2^-j has the digits of m * 5^j, the last of them 5: with
  // 19 digits the value lies exactly halfway between two 18-digit numbers.
  constexpr std::uint64_t kTen18 = 1000000000000000000ull;
  constexpr std::uint64_t kTen19 = 10 * kTen18;
  int ties = 0;
  std::uint64_t five = 1;
  for (int j = 1; j <= 27; ++j) {
    five *= 5;  // 5^j; 5^27 < 10^19
    const std::uint64_t low = (kTen18 + five - 1) / five;
    const std::uint64_t high = (kTen19 - 1) / five;  // m * 5^j < 10^19
    for (int i = 0; i < 40 && low <= high; ++i) {
      const std::uint64_t m = (low + FRandom() % (high - low + 1)) | 1;
      if (m > high) continue;
      ++ties;
      CheckWithNeighbours(std::ldexp(static_cast<long double>(m), -j));
    }
  }
  // From 2^64 up: (2D + 1) * 50 with (2D + 1) * 25 below 2^64; further up
  // the same decimal forms are no longer exact, and their nearest values
  // and neighbours lie close to the midpoint. Only a tie between ...499 and
  // ...500 shows in the 15 digits (it goes to ...500, then up), so half the
  // cases end in 499.
  for (int i = 0; i < 2000; ++i) {
    std::uint64_t d = 184467440737095516ull + FRandom() % 180000000000000000ull;
    if (i % 2 == 0) d = d - d % 1000 + 1499;
    ++ties;
    CheckWithNeighbours(static_cast<long double>((2 * d + 1) * 25) * 2);
  }
  for (int i = 0; i < 2000; ++i) {
    std::string text = std::to_string(100000000000000000ull +
                                      FRandom() % 900000000000000000ull);
    if (i % 2 == 0) text.replace(15, 3, "499");
    text += "5";
    text += std::string(1 + FRandom() % 26, '0');  // up to ~10^45
    CheckWithNeighbours(std::strtold(text.c_str(), nullptr));
  }
  EXPECT_GT(ties, 2000);
  EXPECT_EQ(FFailures, 0);
}

TEST_F(RandomValues, RoundingCarriesIntoTheNextDecade) {
  // 17 nines and a 5 (or just below it) at the 18th digit round up to
  // 10^18, which starts the next decade; at every scale of the range.
  static constexpr const char* kForms[] = {
      "99999999999999999", "999999999999999995", "9999999999999999949999",
      "999999999999999999"};
  for (int j = -4949; j <= 4914; j += 7) {
    for (const char* form : kForms) {
      const std::string text = std::string(form) + "e" + std::to_string(j);
      CheckWithNeighbours(std::strtold(text.c_str(), nullptr));
    }
    // Just above a power of ten the 18 digits start at 10^18 exactly.
    long double above =
        std::strtold(("1e" + std::to_string(j)).c_str(), nullptr);
    for (int i = 0; i < 12; ++i) {
      Check(above);
      above =
          std::nextafter(above, std::numeric_limits<long double>::infinity());
    }
  }
  EXPECT_EQ(FFailures, 0);
}

TEST_F(RandomValues, EndsOfTheRange) {
  CheckWithNeighbours(LDBL_MAX);
  CheckWithNeighbours(-LDBL_MAX);
  CheckWithNeighbours(LDBL_MIN);
  CheckWithNeighbours(-LDBL_MIN);
  Check(std::nextafter(LDBL_MAX, 0.0L));
  EXPECT_EQ(zu::FloatToStr(std::nextafter(LDBL_MIN, 0.0L)), "0");  // denormal
  EXPECT_EQ(FFailures, 0);
}

TEST_F(RandomValues, UnnormalsPrintTheirValue) {
  // The integer bit clear with a non-zero exponent: the value the bits stand
  // for, down in the denormal range too, where a denormal itself prints 0.
  for (int i = 0; i < 3000; ++i) {
    const zu_test::Unnormal u = zu_test::RandomUnnormal(FRandom);
    CheckText(u.Encoded, FiniteReferenceText(u.Value));
  }
  EXPECT_EQ(FFailures, 0);
}

}  // namespace
