#include "zu/float_text.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "extended_bits.h"
#include "shortest_digits.h"
#include "zu/str_to_float.h"

namespace {

using zu_test::Bits;
using zu_test::FromBits;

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
    // 728478344377489217945600: of the 20-digit texts that read back,
    // ...795e4 is the nearest (to_chars writes ...794e4).
    {"nearest of the shortest", FromBits(0x9A42E3E2C7A41D32, 0x404E),
     "7.2847834437748921795e23"},
    // 61310633824766424002560: ...003e3 is 440 away, ...002e3 560.
    {"nearest of the shortest, again", FromBits(0xCFBA7F771F713C43, 0x404A),
     "6.1310633824766424003e22"},
    {"largest subnormal", FromBits(0x7FFFFFFFFFFFFFFF, 0),
     "3.362103143112093506e-4932"},
    // 2^60 + 1/4 and 2^60 + 3/4 lie halfway between two texts of 20 digits
    // that both read back: the even last digit wins.
    {"a tie goes down to the even digit", 1152921504606846976.25L,
     "1152921504606846976.2"},
    {"a tie goes up to the even digit", 1152921504606846976.75L,
     "1152921504606846976.8"},
    // (2^64 - 3) * 8: the interval (...900, ...908) holds no multiple of 10,
    // so 21 digits, more than 64 bits hold.
    {"21 digits", 147573952589676412904.0L, "147573952589676412904"},
    // The interval's edges, 4 away, belong to it only for an even mantissa:
    // (2^64 - 4) * 8 reads back from ...900, (2^64 - 9) * 8 not from ...860.
    {"an even mantissa's closed edge", 147573952589676412896.0L,
     "147573952589676412900"},
    {"an odd mantissa's open edge", 147573952589676412856.0L,
     "147573952589676412856"},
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

// A decimal 0.d1d2...dn * 10^Point with d1 and dn not zero, and its sign.
struct Decimal {
  bool Negative = false;
  std::string Digits;
  int Point = 0;
};

bool operator==(const Decimal& a, const Decimal& b) {
  return a.Negative == b.Negative && a.Digits == b.Digits && a.Point == b.Point;
}

std::ostream& operator<<(std::ostream& out, const Decimal& d) {
  return out << (d.Negative ? "-0." : "0.") << d.Digits << "e" << d.Point;
}

// Reads any text of the form [-]I[.F][e[-]X] into its decimal.
Decimal ParseDecimal(std::string_view text) {
  Decimal d;
  if (!text.empty() && text.front() == '-') {
    d.Negative = true;
    text.remove_prefix(1);
  }
  const std::size_t e = text.find_first_of("eE");
  int exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view x = text.substr(e + 1);
    if (!x.empty() && x.front() == '+') x.remove_prefix(1);
    std::from_chars(x.data(), x.data() + x.size(), exponent);
    text = text.substr(0, e);
  }
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  d.Digits = std::string(whole);
  if (dot != std::string_view::npos) d.Digits += text.substr(dot + 1);
  d.Point = static_cast<int>(whole.size()) + exponent;
  const std::size_t first = d.Digits.find_first_not_of('0');
  if (first == std::string::npos) return {d.Negative, "", 0};
  d.Digits.erase(0, first);
  d.Point -= static_cast<int>(first);
  d.Digits.erase(d.Digits.find_last_not_of('0') + 1);
  return d;
}

// The text of a decimal in the form the writers promise, built independently
// of them: plain for -5 <= Point <= 21, otherwise d.ddd and the exponent.
std::string FormOf(const Decimal& d) {
  std::string out = d.Negative ? "-" : "";
  const auto n = static_cast<int>(d.Digits.size());
  if (n == 0) return out + "0";
  if (d.Point < -5 || d.Point > 21) {
    out += d.Digits.substr(0, 1);
    if (n > 1) out += "." + d.Digits.substr(1);
    return out + "e" + std::to_string(d.Point - 1);
  }
  if (d.Point <= 0) {
    return out + "0." + std::string(static_cast<std::size_t>(-d.Point), '0') +
           d.Digits;
  }
  if (d.Point >= n) {
    return out + d.Digits +
           std::string(static_cast<std::size_t>(d.Point - n), '0');
  }
  return out + d.Digits.substr(0, static_cast<std::size_t>(d.Point)) + "." +
         d.Digits.substr(static_cast<std::size_t>(d.Point));
}

// The shortest digits that read back, from the standard library: to_chars
// with a format and no precision writes the shortest text that reads back.
// Of several such texts it does not always take the nearest to the value
// (7.2847834437748921794e23 for 728478344377489217945600, where ...795 is
// nearer), so a difference in the last digits is settled by exact
// arithmetic: see NearerThan.
Decimal OracleDecimal(long double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value,
                                    std::chars_format::scientific);
  return ParseDecimal(std::string_view(text, result.ptr));
}

__extension__ using Uint128 = unsigned __int128;

Uint128 DigitsValue(const std::string& digits) {
  Uint128 v = 0;
  for (const char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

std::string DigitsText(Uint128 v) {
  std::string out;
  do {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return out;
}

// The sign of the decimal text minus `value`, exactly: glibc's strtold
// rounds in the current direction, and a value between the text's two
// roundings, downward and upward, can only be one of them.
int CompareTextWithValue(const std::string& text, long double value) {
  static const zu_test::CLocaleOracle oracle;
  const int mode = std::fegetround();
  std::fesetround(FE_DOWNWARD);
  const long double down = oracle.Convert(text);
  std::fesetround(FE_UPWARD);
  const long double up = oracle.Convert(text);
  std::fesetround(mode);
  if (down == up) return down < value ? -1 : down > value ? 1 : 0;
  return value <= down ? 1 : -1;
}

// Whether `mine` is nearer to the positive `value` than `theirs`, both of as
// many digits with the same point, or as near with an even last digit: by
// the side of the value on which their midpoint lies.
bool NearerThan(const Decimal& mine, const Decimal& theirs, long double value) {
  const Uint128 a = DigitsValue(mine.Digits);
  const Uint128 b = DigitsValue(theirs.Digits);
  const Uint128 sum = a + b;
  const std::string midpoint =
      DigitsText(sum / 2) + ((sum & 1) != 0 ? ".5" : "") + "e" +
      std::to_string(mine.Point - static_cast<int>(mine.Digits.size()));
  const int side = CompareTextWithValue(midpoint, value);
  if (side == 0) return (a & 1) == 0;
  return a > b ? side < 0 : side > 0;
}

// Checks the text of one finite value against the oracle, its form, and that
// StrToFloat reads it back to the same bits. `canonical` is the value's
// usual encoding (the same as `value` except for unnormals and
// pseudo-denormals).
void CheckAgainstOracle(long double value, long double canonical) {
  const std::string text = zu::ShortestFloatToStr(value);
  const Decimal mine = ParseDecimal(text);
  const Decimal theirs = OracleDecimal(canonical);
  ASSERT_EQ(text, FormOf(mine)) << Bits(value);
  ASSERT_EQ(Bits(zu::StrToFloat(text)), Bits(canonical))
      << "text " << text << " of " << Bits(value);
  if (mine == theirs) return;
  // As short as the oracle's and nearer to the value.
  ASSERT_EQ(mine.Digits.size(), theirs.Digits.size())
      << "text " << text << " of " << Bits(value) << ", oracle " << theirs;
  ASSERT_EQ(mine.Point, theirs.Point) << Bits(value);
  ASSERT_EQ(mine.Negative, theirs.Negative) << Bits(value);
  ASSERT_TRUE(NearerThan(mine, theirs, std::fabs(canonical)))
      << "text " << text << " of " << Bits(value) << ", oracle " << theirs;
}

void CheckAgainstOracle(long double value) { CheckAgainstOracle(value, value); }

// Mantissas that sit at the edges of a binade or have few bits set, where a
// digit generator is most likely to slip, and a few random ones.
class OracleSweep : public testing::Test {
 protected:
  std::mt19937_64 FRandom{20261222};
};

TEST_F(OracleSweep, EveryBinaryExponent) {
  for (int exponent = 1; exponent < 0x7FFF; ++exponent) {
    SCOPED_TRACE(exponent);
    const std::uint64_t mantissas[] = {
        std::uint64_t{1} << 63,
        (std::uint64_t{1} << 63) + 1,
        (std::uint64_t{1} << 63) + 2,
        ~std::uint64_t{0},
        ~std::uint64_t{0} - 1,
        FRandom() | (std::uint64_t{1} << 63),
        FRandom() | (std::uint64_t{1} << 63),
        // Few significant bits: short texts and exact endpoints.
        (std::uint64_t{1} << 63) | (FRandom() & 0xFFFF000000000000u),
    };
    for (const std::uint64_t mantissa : mantissas) {
      const auto biased = static_cast<std::uint16_t>(exponent);
      CheckAgainstOracle(FromBits(mantissa, biased));
      CheckAgainstOracle(FromBits(mantissa, biased | 0x8000u));
    }
  }
}

TEST_F(OracleSweep, Subnormals) {
  for (std::uint64_t mantissa = 1; mantissa < 2000; ++mantissa) {
    CheckAgainstOracle(FromBits(mantissa, 0));
  }
  for (int bits = 1; bits < 64; ++bits) {
    SCOPED_TRACE(bits);
    const std::uint64_t top = std::uint64_t{1} << (bits - 1);
    for (int i = 0; i < 200; ++i) {
      const std::uint64_t mantissa = top | (FRandom() & (top - 1));
      CheckAgainstOracle(FromBits(mantissa, 0));
    }
    CheckAgainstOracle(FromBits(top, 0));
    CheckAgainstOracle(FromBits((top << 1) - 1, 0));
  }
}

TEST_F(OracleSweep, PowersOfTenAndTheirNeighbours) {
  for (int p = -4951; p <= 4932; ++p) {
    SCOPED_TRACE(p);
    const long double power = zu::StrToFloat("1e" + std::to_string(p));
    if (power == 0 || std::isinf(power)) continue;
    CheckAgainstOracle(power);
    CheckAgainstOracle(std::nextafter(power, 0.0L));
    CheckAgainstOracle(std::nextafter(power, LDBL_MAX));
    // A few digits times the power: the short texts of everyday numbers.
    if (p <= 4927) {
      const long double few = zu::StrToFloat(
          std::to_string(FRandom() % 100000) + "e" + std::to_string(p));
      if (few != 0) CheckAgainstOracle(few);
    }
  }
}

TEST_F(OracleSweep, IntegersNearTwoTo53AndTwoTo64) {
  constexpr long double kTwo53 = 9007199254740992.0L;
  constexpr long double kTwo64 = 18446744073709551616.0L;
  for (int i = -3000; i <= 3000; ++i) {
    CheckAgainstOracle(kTwo53 + i);
    CheckAgainstOracle(kTwo64 + 2 * i);  // 2^64 + 2i is exact
    CheckAgainstOracle(kTwo64 * 4 + 8 * i);
  }
  // Integers of 19 to 27 digits, where the digits outgrow 64 bits and
  // to_chars now and then takes a farther text of the shortest.
  for (int i = 0; i < 40000; ++i) {
    const int shift = static_cast<int>(FRandom() % 24);
    const long double value =
        std::ldexp(static_cast<long double>(FRandom() | (1ull << 63)), shift);
    CheckAgainstOracle(value);
  }
}

TEST_F(OracleSweep, NumbersWithShortFractions) {
  // Values with few bits below the point, some of them halfway between two
  // decimals of 20 digits: those ties go to the even digit.
  for (int i = 0; i < 20000; ++i) {
    const int fraction_bits = 1 + static_cast<int>(FRandom() % 6);
    const long double value = std::ldexp(
        static_cast<long double>(FRandom() | (1ull << 63)), -fraction_bits);
    CheckAgainstOracle(value);
  }
}

TEST_F(OracleSweep, UnnormalsAndPseudoDenormalsWriteTheirValue) {
  for (int i = 0; i < 3000; ++i) {
    const zu_test::Unnormal u = zu_test::RandomUnnormal(FRandom);
    CheckAgainstOracle(u.Encoded, u.Value);
    // A pseudo-denormal stands for the normal value with the same bits.
    const std::uint64_t with_top = u.Mantissa | (1ull << 63);
    CheckAgainstOracle(FromBits(with_top, 0), FromBits(with_top, 1));
  }
}

// The exact way, which the fast one falls back on where its bounds leave the
// answer open (a search found no value that reaches it), gives the same
// digits as the fast one across the range: ties, binade edges, subnormals.
TEST_F(OracleSweep, ExactDigitsAgreeWithFastDigits) {
  const auto check = [](std::uint64_t c, int q) {
    SCOPED_TRACE(testing::Message() << c << " * 2^" << q);
    const bool lower_close = c == (std::uint64_t{1} << 63) && q > -16445;
    const zu::detail::ShortestDecimal fast =
        zu::detail::ShortestDigits(c, q, lower_close);
    const zu::detail::ShortestDecimal exact =
        zu::detail::ShortestDigitsExact(c, q, lower_close);
    EXPECT_EQ(fast.Head, exact.Head);
    EXPECT_EQ(fast.Last, exact.Last);
    EXPECT_EQ(fast.Exponent, exact.Exponent);
  };
  for (int q = -16445; q <= 16320; q += 13) {
    check(FRandom() | (std::uint64_t{1} << 63), q);
    check(std::uint64_t{1} << 63, q);
    check(~std::uint64_t{0}, q);
  }
  for (int q = -80; q <= 100; ++q) {
    for (int i = 0; i < 20; ++i) {
      // Few bits set: exact endpoints and halfway digits are common here.
      check((FRandom() & 0xFFFFFFF000000000u) | (std::uint64_t{1} << 63), q);
    }
  }
  for (const std::uint64_t c : {1ull, 2ull, 3ull, (1ull << 63) - 1}) {
    check(c, -16445);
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

// Random doubles of every exponent, subnormals among them: the digits and
// exponent are those of to_chars's shortest scientific text, and from_chars
// reads the text back to the same double. (to_chars without a format is no
// oracle: in its plain form it writes a large integer's exact digits,
// 53165205877497296 where 53165205877497300 reads back as well.)
TEST(WriteShortestDouble, AgreesWithToCharsAndReadsBack) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    if (i % 4 == 0) bits &= 0x800FFFFFFFFFFFFFu;  // a subnormal
    if (i % 4 == 1) bits &= 0xFFF0000000000000u | (random() >> 40);  // short
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    SCOPED_TRACE(testing::Message() << std::hex << bits);
    const std::string text = zu::ShortestDoubleToStr(value);
    char expected[64];
    const auto result = std::to_chars(expected, expected + sizeof expected,
                                      value, std::chars_format::scientific);
    const Decimal mine = ParseDecimal(text);
    ASSERT_EQ(mine, ParseDecimal(std::string_view(expected, result.ptr)))
        << text;
    ASSERT_EQ(text, FormOf(mine));
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    std::uint64_t back_bits;
    std::memcpy(&back_bits, &back, sizeof back_bits);
    ASSERT_EQ(back_bits, bits) << text;
  }
}

}  // namespace
