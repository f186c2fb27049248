#include "zu/str_to_float.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "extended_bits.h"
#include "zu/exceptions.h"

namespace {

using zu_test::Bits;
using zu_test::CLocaleOracle;

using testing::StrEq;
using testing::ThrowsMessage;

// Returns seed * base^times in decimal, for a decimal seed and a base of 2
// or 5, by multiplication in base 10^9: independent of the conversion under
// test.
std::string DecimalTimesPower(std::string_view seed, std::uint64_t base,
                              int times) {
  constexpr std::uint64_t kBase = 1000000000;
  std::vector<std::uint64_t> limbs;  // least significant first
  for (std::size_t end = seed.size(); end > 0;) {
    const std::size_t begin = end > 9 ? end - 9 : 0;
    limbs.push_back(std::stoull(std::string(seed.substr(begin, end - begin))));
    end = begin;
  }
  // Up to 2^29 or 5^12 at a time: a limb times either stays below 2^64.
  const int chunk = base == 2 ? 29 : 12;
  while (times > 0) {
    const int step = std::min(times, chunk);
    times -= step;
    std::uint64_t factor = 1;
    for (int i = 0; i < step; ++i) factor *= base;
    std::uint64_t carry = 0;
    for (std::uint64_t& limb : limbs) {
      const std::uint64_t v = limb * factor + carry;
      limb = v % kBase;
      carry = v / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs.push_back(carry % kBase);
  }
  std::string out = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    out += std::string(9 - part.size(), '0') + part;
  }
  return out;
}

// Returns seed * 2^doublings in decimal.
std::string DecimalOf(std::string_view seed, int doublings) {
  return DecimalTimesPower(seed, 2, doublings);
}

struct ValueCase {
  std::string_view Text;
  long double Value;
};

// Expected values are exact rational roundings worked out beside the code,
// written as hexadecimal literals (R * 2^q).
const ValueCase kValueCases[] = {
    {"0", 0.0L},
    {"-0", -0.0L},
    {"+0.000", 0.0L},
    {"-0.0e-7", -0.0L},
    {"+5", 5.0L},
    {"007", 7.0L},
    {"1.5", 0x1.8p+0L},
    {"-1.5", -0x1.8p+0L},
    {"0.5", 0x1p-1L},
    {"1e3", 1000.0L},
    {"1E+3", 1000.0L},
    {"1.5E3", 1500.0L},
    {"1e0000000000003", 1000.0L},
    {"1e-0000000000000000003", 0x83126E978D4FDF3Bp-73L},
    {"1e-3", 0x83126E978D4FDF3Bp-73L},
    {"0.001", 0x83126E978D4FDF3Bp-73L},
    {"0.1", 0xCCCCCCCCCCCCCCCDp-67L},
    {"3.14159265358979323846264338327950288", 0xC90FDAA22168C235p-62L},
    {"1e27", 0xCECB8F27F4200F3Ap+26L},
    {"1e28", 0x813F3978F8940984p+30L},
    {"1e-27", 0x9E74D1B791E07E48p-153L},
    {"123456789012345678e30", 0xACFFF37917EAE5C6p+93L},
    {"9007199254740993", 9007199254740993.0L},  // exact here, not in a double
    {"18446744073709551615", 0xFFFFFFFFFFFFFFFFp0L},  // fills the mantissa
    {"1e500", 0xF9B2FF649B8695D7p+1597L},
    {"1e0500", 0xF9B2FF649B8695D7p+1597L},
    {"1e4000", 0xD1BA8323FE558C61p+13224L},
    {"1e4932", 0xD72CB2A95C7EF6CDp+16320L},
    {"1e-4000", 0x9C3D73864F3805C0p-13351L},
    // Ties go to the even mantissa; one digit beyond decides otherwise.
    {"18446744073709551617", 0x1p64L},
    {"18446744073709551619", 0x1p64L + 4.0L},
    {"18446744073709551617.0000000000000000001", 0x8000000000000001p+1L},
    {"18446744073709551615.5", 0x1p64L},  // a tie that carries into 2^64
    {"18446744073709551615.4999999999999999999", 0xFFFFFFFFFFFFFFFFp0L},
    {"1.0000000000000000000542101086242752217003726400434970855712890625",
     1.0L},
    {"1.00000000000000000005421010862427522170037264004349708557128906251",
     0x8000000000000001p-63L},
    // The edges of the range.
    {"1.18973149535723176502e4932", LDBL_MAX},
    {"1.1897314953572317650535115898294886679e4932", LDBL_MAX},
    {"-1.1897314953572317650535115898294886679e4932", -LDBL_MAX},
    {"3.36210314311209350626e-4932", LDBL_MIN},
    {"3.6451995318824746025e-4951", LDBL_TRUE_MIN},
    {"1e-4950", 0x3p-16445L},
    {"2e-4951", LDBL_TRUE_MIN},
    {"1.8225997659412373012642029668097099082e-4951", LDBL_TRUE_MIN},
    {"1.8225997659412373012642029668097099081e-4951", 0.0L},  // below half
    {"5.4677992978237119037926089004291297245e-4951", LDBL_TRUE_MIN},
    {"5.4677992978237119037926089004291297246e-4951", 0x2p-16445L},
    {"1e-4951", 0.0L},
    {"123456789e-4960", 0.0L},
    {"1e-4999", 0.0L},
    {"-1e-4999", -0.0L},
    {"1e-0004999", 0.0L},
    {"0e4999", 0.0L},  // zero stays zero however it is scaled
};

TEST(StrToFloat, CorrectlyRoundedValues) {
  for (const ValueCase& c : kValueCases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Bits(zu::StrToFloat(c.Text)), Bits(c.Value));
  }
}

TEST(StrToFloat, SignIsAppliedLast) {
  EXPECT_TRUE(std::signbit(zu::StrToFloat("-0")));
  EXPECT_FALSE(std::signbit(zu::StrToFloat("0")));
  EXPECT_FALSE(std::signbit(zu::StrToFloat("+0")));
  EXPECT_TRUE(std::signbit(zu::StrToFloat("-1e-4999")));
}

constexpr std::string_view kRejected[] = {
    // Not the grammar.
    "", "+", "-", "1.", ".5", "1e", "1e+", "1E-", "- 1", " 1", "1 ", "1.e5",
    "+-1", "1e5.0", "1x", "0x10", "1,5", "INF", "-INF", "NAN", "inf", "nan",
    "1e+-5", "1..5",
    // An exponent digit left over once the exponent reached 500.
    "1e5000", "1e-5000", "0e5000", "1e50000", "1e4999999", "1e00000000005000",
    // The value rounds to infinity.
    "1e4999", "1e4933", "-1e4933", "1.2e4932",
    "1.189731495357231765053511589829488668e4932",
    "118973149535723176505351158982948866796625401e4888"};

TEST(StrToFloat, RejectedTexts) {
  for (std::string_view text : kRejected) {
    SCOPED_TRACE(text);
    EXPECT_THROW((void)zu::StrToFloat(text), zu::EConvertError);
  }
}

TEST(StrToFloat, RejectionNamesTheText) {
  EXPECT_THAT([] { (void)zu::StrToFloat("1e5000"); },
              ThrowsMessage<zu::EConvertError>(
                  StrEq("'1e5000' is not a valid floating point value")));
  EXPECT_THAT([] { (void)zu::StrToFloat("1."); },
              ThrowsMessage<zu::EConvertError>(
                  StrEq("'1.' is not a valid floating point value")));
}

// The integer of all the digits before the exponent must itself be in range,
// whatever the exponent makes of it.
TEST(StrToFloat, DigitsBeforeTheExponentMustBeInRange) {
  // The largest value, (2^64 - 1) * 2^16320, written out in full.
  const std::string max_digits = DecimalOf("18446744073709551615", 16320);
  ASSERT_EQ(max_digits.size(), 4933u);
  EXPECT_EQ(Bits(zu::StrToFloat(max_digits)), Bits(LDBL_MAX));
  EXPECT_EQ(Bits(zu::StrToFloat(max_digits + "e-4932")),
            Bits(0x98491F23CA4D5FC0p-63L));
  // Halfway between the largest value and 2^16384, (2^65 - 1) * 2^16319: the
  // tie goes to the even mantissa, which is infinity; one less stays finite.
  std::string halfway = DecimalOf("36893488147419103231", 16319);
  ASSERT_EQ(halfway.size(), 4933u);
  EXPECT_THROW((void)zu::StrToFloat(halfway), zu::EConvertError);
  ASSERT_NE(halfway.back(), '0');
  --halfway.back();
  EXPECT_EQ(Bits(zu::StrToFloat(halfway)), Bits(LDBL_MAX));

  // One more digit makes the integer too large, the exponent or fraction
  // bringing the value back into range notwithstanding.
  EXPECT_THROW((void)zu::StrToFloat(max_digits + "0e-1"), zu::EConvertError);
  EXPECT_THROW((void)zu::StrToFloat(max_digits + ".0"), zu::EConvertError);
  const std::string ten_4933 = "1" + std::string(4933, '0');
  EXPECT_THROW((void)zu::StrToFloat(ten_4933), zu::EConvertError);
  EXPECT_THROW((void)zu::StrToFloat(ten_4933 + "e-4933"), zu::EConvertError);
  EXPECT_THROW((void)zu::StrToFloat("0." + std::string(4933, '3')),
               zu::EConvertError);
  // Leading zeros are no part of the integer's size.
  EXPECT_EQ(zu::StrToFloat(std::string(10000, '0') + "1"), 1.0L);
  EXPECT_EQ(zu::StrToFloat("0." + std::string(10000, '0')), 0.0L);
}

TEST(StrToFloat, ThousandsOfDigits) {
  EXPECT_EQ(Bits(zu::StrToFloat("0." + std::string(3000, '3'))),
            Bits(0xAAAAAAAAAAAAAAABp-65L));
  EXPECT_EQ(zu::StrToFloat("1" + std::string(3000, '0') + "e-3000"), 1.0L);
  EXPECT_EQ(Bits(zu::StrToFloat("1" + std::string(4932, '0'))),
            Bits(0xD72CB2A95C7EF6CDp+16320L));
  EXPECT_EQ(Bits(zu::StrToFloat("0." + std::string(4000, '0') + "1")),
            Bits(0xF9FBEC0A1859A2CDp-13355L));
  // 2^64 + 1 is a tie between 2^64 and 2^64 + 2; a far digit breaks it.
  EXPECT_EQ(
      Bits(zu::StrToFloat("18446744073709551617." + std::string(2000, '0'))),
      Bits(0x1p64L));
  EXPECT_EQ(Bits(zu::StrToFloat("18446744073709551617." +
                                std::string(2000, '0') + "1")),
            Bits(0x1p64L + 2.0L));
}

TEST(StrToFloat, AgreesWithAnIndependentConversion) {
  const CLocaleOracle oracle;
  std::mt19937_64 random(20261222);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    if (pick(0, 1) == 1) text.push_back(pick(0, 1) == 1 ? '-' : '+');
    const int digits = pick(1, 40);
    const int point = pick(0, digits - 1);
    for (int d = 0; d < digits; ++d) {
      if (d == point && d != 0) text.push_back('.');
      text.push_back(static_cast<char>('0' + pick(0, 9)));
    }
    // Exponents near the limits, near zero, or anywhere between.
    int exponent = 0;
    switch (pick(0, 3)) {
      case 0:
        exponent = pick(-30, 30);
        break;
      case 1:
        exponent = pick(4900, 4960);
        break;
      case 2:
        exponent = -pick(4940, 4999);
        break;
      default:
        exponent = pick(-4999, 4999);
        break;
    }
    text += "e" + std::to_string(exponent);
    SCOPED_TRACE(text);
    const long double expected = oracle.Convert(text);
    if (std::isinf(expected)) {
      EXPECT_THROW((void)zu::StrToFloat(text), zu::EConvertError);
    } else {
      EXPECT_EQ(Bits(zu::StrToFloat(text)), Bits(expected));
    }
  }
}

__extension__ using Uint128 = unsigned __int128;

// The exact conversion of an integer and a power of ten: taken for every
// power from 10^-27 to 10^27, and above that while the integer times the
// surplus power stays below 2^64; each value it gives is the correctly
// rounded one.
TEST(ScaleByPowerOfTen, ExactWhereOneOperationSuffices) {
  const CLocaleOracle oracle;
  constexpr std::uint64_t kMax = 0xFFFFFFFFFFFFFFFFu;
  std::vector<std::uint64_t> mantissas = {
      0, 1, 7, 12345, 9999999999999999999u, 10000000000000000000u, kMax};
  std::uint64_t ten_power = 1;
  for (int k = 1; k <= 19; ++k) {
    ten_power *= 10;
    mantissas.push_back(kMax / ten_power);      // the largest that stays exact
    mantissas.push_back(kMax / ten_power + 1);  // the smallest that does not
  }
  for (const std::uint64_t mantissa : mantissas) {
    for (std::int64_t power = -40; power <= 60; ++power) {
      const std::string text =
          std::to_string(mantissa) + "e" + std::to_string(power);
      SCOPED_TRACE(text);
      // Exact when 10^power is, or when the surplus above 10^27 fits into
      // the integer: worked out here in 128 bits.
      bool exact = power >= -27 && power <= 27;
      if (power > 27 && power - 27 <= 19) {
        Uint128 product = mantissa;
        for (std::int64_t i = 0; i < power - 27; ++i) product *= 10;
        exact = product <= kMax;
      }
      long double result = -1.0L;
      const bool done = zu::ScaleByPowerOfTen(mantissa, power, result);
      EXPECT_EQ(done, exact);
      if (done) {
        EXPECT_EQ(Bits(result), Bits(oracle.Convert(text)));
      } else {
        EXPECT_EQ(result, -1.0L);  // left alone
      }
    }
  }
}

// The shortest text of every value reads back as that value, subnormals
// included.
TEST(StrToFloat, ShortestTextRoundTrips) {
  std::mt19937_64 random(4932);
  for (int i = 0; i < 20000; ++i) {
    long double value = 0.0L;
    unsigned char bytes[sizeof(long double)] = {};
    const std::uint64_t mantissa = random();
    auto exponent = static_cast<std::uint16_t>(random() % 0x7FFF);
    std::memcpy(bytes, &mantissa, 8);
    // An exponent field of zero is a subnormal; any other wants the
    // integer bit set.
    if (exponent != 0)
      bytes[7] |= 0x80;
    else
      bytes[7] &= 0x7F;
    if ((random() & 1) != 0) exponent |= 0x8000;
    std::memcpy(bytes + 8, &exponent, 2);
    std::memcpy(&value, bytes, sizeof value);
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    ASSERT_EQ(result.ec, std::errc());
    const std::string_view view(text,
                                static_cast<std::size_t>(result.ptr - text));
    SCOPED_TRACE(view);
    EXPECT_EQ(Bits(zu::StrToFloat(view)), Bits(value));
  }
}

TEST(StrToFloat, IgnoresTheLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma";
  }
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(zu::StrToFloat("1.5"), 1.5L);
  EXPECT_EQ(zu::StrToFloat("0.1e1"), 1.0L);
  EXPECT_EQ(Bits(zu::StrToFloat("0." + std::string(30, '3'))),
            Bits(zu::StrToFloat("0.333333333333333333333333333333")));
  EXPECT_THROW((void)zu::StrToFloat("1,5"), zu::EConvertError);
  std::setlocale(LC_ALL, saved.c_str());
}

// A decimal value: Digits * 10^Exponent, no zero at either end of Digits.
struct DecimalValue {
  std::string Digits;
  std::int64_t Exponent;
};

std::string DecimalOf(Uint128 value) {
  std::string out;
  do {
    out.insert(out.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return out;
}

// Returns the halfway point (2R + 1) * 2^(quantum - 1) between the extended
// values R * 2^quantum and (R + 1) * 2^quantum, exactly.
DecimalValue HalfwayAbove(std::uint64_t r, int quantum) {
  const std::string odd = DecimalOf(Uint128{r} * 2 + 1);
  DecimalValue value =
      quantum >= 1
          ? DecimalValue{DecimalTimesPower(odd, 2, quantum - 1), 0}
          : DecimalValue{DecimalTimesPower(odd, 5, 1 - quantum), quantum - 1};
  while (value.Digits.back() == '0') {
    value.Digits.pop_back();
    ++value.Exponent;
  }
  return value;
}

// Keeps the first `count` digits: a value just below the one given, when it
// has more.
DecimalValue Prefix(const DecimalValue& value, std::size_t count) {
  count = std::min(count, value.Digits.size());
  return {
      value.Digits.substr(0, count),
      value.Exponent + static_cast<std::int64_t>(value.Digits.size() - count)};
}

// Adds or subtracts one unit in the last digit.
DecimalValue Step(DecimalValue value, int direction) {
  std::size_t i = value.Digits.size();
  while (i-- > 0) {
    char& digit = value.Digits[i];
    if (direction > 0 ? digit != '9' : digit != '0') {
      digit = static_cast<char>(digit + direction);
      return value;
    }
    digit = direction > 0 ? '0' : '9';
  }
  value.Digits.insert(value.Digits.begin(), '1');  // only upwards
  return value;
}

// "d.ddd...e<exponent>", as a writer of scientific notation gives it.
std::string Scientific(const DecimalValue& value) {
  const auto size = static_cast<std::int64_t>(value.Digits.size());
  return value.Digits.substr(0, 1) + "." +
         (size > 1 ? value.Digits.substr(1) : "0") + "e" +
         std::to_string(value.Exponent + size - 1);
}

// The start and the end of a long text, for a trace.
std::string Abridged(const std::string& text) {
  if (text.size() <= 60) return text;
  return text.substr(0, 40) + "..." + text.substr(text.size() - 12);
}

// R * 2^quantum, or the next value up, (R + 1) * 2^quantum.
long double Candidate(std::uint64_t r, int quantum, bool up) {
  if (up && r == UINT64_MAX) return std::ldexp(1.0L, quantum + 64);
  return std::ldexp(static_cast<long double>(r + (up ? 1 : 0)), quantum);
}

struct HalfwayCase {
  std::uint64_t R;
  int Quantum;
};

// Halfway points written out in full, from the top of the range down to the
// lowest binade whose halfway points still have fewer digits than the most a
// text may have: a tie goes to the even candidate, a step of one unit in the
// last digit, or any cut of the digits, to the nearer one. Cuts of 40 digits
// and more are what the approximation from the first digits cannot decide.
TEST(StrToFloat, HalfwayPointsWrittenOutInFull) {
  constexpr std::uint64_t kTop = UINT64_MAX;
  constexpr std::uint64_t kLow = std::uint64_t{1} << 63;
  const HalfwayCase cases[] = {
      {kTop - 1, 16320},  // just below the overflow border
      {kTop - 2, 16320},
      {kLow, 16320},
      {kTop, 16319},  // rounding up carries into the next binade
      {0xD72CB2A95C7EF6CDu, 16300},
      {kLow + 12345, 8000},
      {kLow + 1, 0},
      {kTop, -64},  // just below 1
      {0xCCCCCCCCCCCCCCCDu, -67},
      {kLow + 777, -3000},
      {kTop, -6000},
      {kLow + 3, -7000},
  };
  for (const HalfwayCase& c : cases) {
    const DecimalValue halfway = HalfwayAbove(c.R, c.Quantum);
    SCOPED_TRACE(Scientific(Prefix(halfway, 30)));
    ASSERT_LE(halfway.Digits.size(), 4933u);
    const long double down = Candidate(c.R, c.Quantum, false);
    const long double up = Candidate(c.R, c.Quantum, true);
    const long double even = (c.R & 1) == 0 ? down : up;
    EXPECT_EQ(Bits(zu::StrToFloat(Scientific(halfway))), Bits(even));
    EXPECT_EQ(Bits(zu::StrToFloat(Scientific(Step(halfway, -1)))), Bits(down));
    EXPECT_EQ(Bits(zu::StrToFloat(Scientific(Step(halfway, 1)))), Bits(up));
    // 22 digits and more stay within half a unit of the last place.
    for (const std::size_t cut : {std::size_t{22}, std::size_t{40},
                                  std::size_t{60}, halfway.Digits.size() / 2}) {
      if (cut < 22 || cut >= halfway.Digits.size()) continue;
      EXPECT_EQ(Bits(zu::StrToFloat(Scientific(Prefix(halfway, cut)))),
                Bits(down));
      EXPECT_EQ(Bits(zu::StrToFloat(Scientific(Step(Prefix(halfway, cut), 1)))),
                Bits(up));
    }
  }
}

// The halfway point above the largest value is a tie that goes to infinity
// however it is written; anything below it is the largest value.
TEST(StrToFloat, OverflowBorder) {
  const DecimalValue border = HalfwayAbove(UINT64_MAX, 16320);
  EXPECT_THROW((void)zu::StrToFloat(Scientific(border)), zu::EConvertError);
  EXPECT_THROW((void)zu::StrToFloat(Scientific(Prefix(border, 40)) + "1"),
               zu::EConvertError);
  EXPECT_EQ(Bits(zu::StrToFloat(Scientific(Step(border, -1)))), Bits(LDBL_MAX));
  for (const std::size_t cut : {22, 38, 39, 40, 100, 4000}) {
    EXPECT_EQ(Bits(zu::StrToFloat(Scientific(Prefix(border, cut)))),
              Bits(LDBL_MAX));
  }
}

// The halfway points of the subnormal range have more than 11,000 digits, so
// a text cannot hold them; texts of the most digits one may have come within
// 10^-4900 of them, from below and from above. R = 0 is half the smallest
// subnormal; R = 2^63 - 1 rounds up into the smallest normal binade.
TEST(StrToFloat, SubnormalHalfwayPoints) {
  constexpr int kMinQuantum = -16445;
  for (const std::uint64_t r :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2},
        std::uint64_t{12345}, std::uint64_t{1} << 62,
        (std::uint64_t{1} << 63) - 1}) {
    const DecimalValue halfway = HalfwayAbove(r, kMinQuantum);
    SCOPED_TRACE(Scientific(Prefix(halfway, 30)));
    ASSERT_GT(halfway.Digits.size(), 11000u);
    EXPECT_THROW((void)zu::StrToFloat(Scientific(halfway)), zu::EConvertError);
    const long double down = Candidate(r, kMinQuantum, false);
    const long double up = Candidate(r, kMinQuantum, true);
    // 4932 digits: a text of 4933 would be rejected, as the integer of its
    // digits is beyond the largest value.
    for (const std::size_t cut : {22, 39, 45, 1000, 4932}) {
      EXPECT_EQ(Bits(zu::StrToFloat(Scientific(Prefix(halfway, cut)))),
                Bits(down));
      EXPECT_EQ(Bits(zu::StrToFloat(Scientific(Step(Prefix(halfway, cut), 1)))),
                Bits(up));
    }
  }
  EXPECT_EQ(Bits(Candidate(0, kMinQuantum, true)), Bits(LDBL_TRUE_MIN));
  EXPECT_EQ(Bits(Candidate((std::uint64_t{1} << 63) - 1, kMinQuantum, true)),
            Bits(LDBL_MIN));
}

// Random halfway points over the whole range, cut and stepped, against the
// C library's conversion.
TEST(StrToFloat, RandomHalfwayPointsAgreeWithAnIndependentConversion) {
  const CLocaleOracle oracle;
  std::mt19937_64 random(16445);
  for (int i = 0; i < 60; ++i) {
    const int quantum =
        std::uniform_int_distribution<int>(-16445, 16320)(random);
    std::uint64_t r = random();
    if (quantum > -16445) r |= std::uint64_t{1} << 63;
    const DecimalValue halfway = HalfwayAbove(r, quantum);
    for (int j = 0; j < 8; ++j) {
      const std::size_t cut = std::uniform_int_distribution<std::size_t>(
          1, std::min<std::size_t>(halfway.Digits.size(), j < 6 ? 200 : 4932))(
          random);
      const DecimalValue near = Step(Prefix(halfway, cut), j % 2);
      const std::string text = Scientific(near);
      SCOPED_TRACE(Abridged(text));
      const long double expected = oracle.Convert(text);
      if (std::isinf(expected)) {
        EXPECT_THROW((void)zu::StrToFloat(text), zu::EConvertError);
      } else {
        EXPECT_EQ(Bits(zu::StrToFloat(text)), Bits(expected));
      }
    }
  }
}

// Random texts of every length class the conversion treats apart (up to 19
// significant digits, 20 to 38, more), with exponents anywhere in the range,
// against the C library's conversion.
TEST(StrToFloat, ManyDigitsAgreeWithAnIndependentConversion) {
  const CLocaleOracle oracle;
  std::mt19937_64 random(4951);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int i = 0; i < 20000; ++i) {
    int digits = 0;
    switch (pick(0, 4)) {
      case 0:
        digits = pick(18, 21);
        break;
      case 1:
        digits = pick(37, 40);
        break;
      case 2:
        digits = pick(1, 120);
        break;
      default:
        digits = i % 100 == 0 ? pick(121, 4900) : pick(19, 60);
        break;
    }
    std::string text(1, static_cast<char>('1' + pick(0, 8)));
    for (int d = 1; d < digits; ++d) {
      // Runs of nines and zeros bring values next to powers of two.
      const int kind = pick(0, 9);
      text.push_back(
          kind == 0 ? '0'
                    : (kind == 1 ? '9' : static_cast<char>('0' + pick(0, 9))));
    }
    // From about 10^-4955 to 10^4934, in scientific notation.
    if (digits > 1) text.insert(1, ".");
    text += "e" + std::to_string(pick(-4955, 4933));
    SCOPED_TRACE(Abridged(text));
    const long double expected = oracle.Convert(text);
    if (std::isinf(expected)) {
      EXPECT_THROW((void)zu::StrToFloat(text), zu::EConvertError);
    } else {
      EXPECT_EQ(Bits(zu::StrToFloat(text)), Bits(expected));
    }
  }
}

// ---- StandardStrToFloat: numbers of the JSON grammar, with no limits ------

// Texts outside the JSON number grammar; `result` must keep its value.
constexpr std::string_view kNotJSONNumbers[] = {
    "",     "-",    "+1",   "01",    "-01",      "00",
    "00.5", "1.",   ".5",   "-.5",   "1e",       "1e+",
    "1E-",  "1 ",   " 1",   "0x10",  "Infinity", "-Infinity",
    "NaN",  "-NaN", "1.e5", "1e5.0", "--1",      "1e+-5",
    "1..5", "1,5",  "0.5.", "- 1",   "1e5x",     "1e99999999999999999999x",
};

TEST(StandardStrToFloat, RejectsTextsOutsideTheGrammar) {
  for (std::string_view text : kNotJSONNumbers) {
    SCOPED_TRACE(text);
    long double result = 42.0L;
    EXPECT_FALSE(zu::StandardStrToFloat(text, result));
    EXPECT_EQ(Bits(result), Bits(42.0L));
  }
  // An embedded NUL is a byte like any other, not an end.
  long double result = 42.0L;
  EXPECT_FALSE(zu::StandardStrToFloat(std::string_view("1\0", 2), result));
  EXPECT_EQ(Bits(result), Bits(42.0L));
}

// Exponents of any length: zero stays zero, and a value far outside the
// range is zero below it and refused above it.
const ValueCase kStandardValueCases[] = {
    {"0", 0.0L},
    {"-0", -0.0L},
    {"-0.0e-7", -0.0L},
    {"0.5", 0x1p-1L},
    {"1E+3", 1000.0L},
    {"0.1", 0xCCCCCCCCCCCCCCCDp-67L},
    {"1e4932", 0xD72CB2A95C7EF6CDp+16320L},
    {"1E+0004932", 0xD72CB2A95C7EF6CDp+16320L},
    {"0.1e4933", 0xD72CB2A95C7EF6CDp+16320L},
    {"1.1897314953572317650535115898294886679e4932", LDBL_MAX},
    {"-1.1897314953572317650535115898294886679e4932", -LDBL_MAX},
    {"3.6451995318824746025e-4951", LDBL_TRUE_MIN},
    {"1.8225997659412373012642029668097099082e-4951", LDBL_TRUE_MIN},
    {"1.8225997659412373012642029668097099081e-4951", 0.0L},
    {"-1.8225997659412373012642029668097099081e-4951", -0.0L},
    {"1e-4999", 0.0L},
    {"-1e-4999", -0.0L},
    {"1e-5000", 0.0L},
    {"-1e-5000", -0.0L},
    {"0e5000", 0.0L},
    {"-0e5000", -0.0L},
    {"0.0e99999999999999999999", 0.0L},
    {"-0.0E+99999999999999999999", -0.0L},
    {"1e-99999999999999999999", 0.0L},
    {"-9.99e-99999999999999999999", -0.0L},
    {"1e-9223372036854775808", 0.0L},
    {"1e-18446744073709551616", 0.0L},
    {"123456789012345678901234567890e-400000000000000000", 0.0L},
    {"1e-400000000000000001", 0.0L},
};

TEST(StandardStrToFloat, CorrectlyRoundedValues) {
  for (const ValueCase& c : kStandardValueCases) {
    SCOPED_TRACE(c.Text);
    long double result = 42.0L;
    ASSERT_TRUE(zu::StandardStrToFloat(c.Text, result));
    EXPECT_EQ(Bits(result), Bits(c.Value));
  }
}

// The value rounds beyond the largest finite value; `result` keeps its
// value.
constexpr std::string_view kStandardOutOfRange[] = {
    "1e4933",
    "-1e4933",
    "1.2e4932",
    "0.12e4933",
    "1.189731495357231765053511589829488668e4932",
    "1e5000",
    "1e99999999999999999999",
    "-1e99999999999999999999",
    "0.00001e99999999999999999999",
    "1e9223372036854775807",
    "1e9223372036854775808",
    "1e18446744073709551616",
    "1e400000000000000001",
};

TEST(StandardStrToFloat, OutOfRangeLeavesTheResultAlone) {
  for (std::string_view text : kStandardOutOfRange) {
    SCOPED_TRACE(text);
    long double result = 42.0L;
    EXPECT_FALSE(zu::StandardStrToFloat(text, result));
    EXPECT_EQ(Bits(result), Bits(42.0L));
  }
}

long double Standard(std::string_view text) {
  long double result = 42.0L;
  EXPECT_TRUE(zu::StandardStrToFloat(text, result))
      << Abridged(std::string(text));
  return result;
}

// Digits of any number: runs of zeros on either side of the point count
// only by where they put the point, a long fraction rounds exactly, and an
// exponent may have a million digits, leading zeros or not.
TEST(StandardStrToFloat, MillionsOfDigits) {
  const std::string million_zeros(1000000, '0');
  const std::string million_nines(1000000, '9');
  EXPECT_EQ(Bits(Standard("1e" + million_zeros + "4932")),
            Bits(0xD72CB2A95C7EF6CDp+16320L));
  EXPECT_EQ(Bits(Standard("1E-" + million_zeros + "3")),
            Bits(0x83126E978D4FDF3Bp-73L));
  EXPECT_EQ(Bits(Standard("1e-" + million_nines)), Bits(0.0L));
  EXPECT_EQ(Bits(Standard("-0e" + million_nines)), Bits(-0.0L));
  EXPECT_EQ(Bits(Standard("0." + million_zeros + "1e1000001")), Bits(1.0L));
  EXPECT_EQ(Bits(Standard("-0." + million_zeros + "1e1000001")), Bits(-1.0L));
  EXPECT_EQ(Bits(Standard("1" + million_zeros + "e-1000000")), Bits(1.0L));
  EXPECT_EQ(Bits(Standard("1" + million_zeros + "e-1004932")),
            Bits(zu::StrToFloat("1e-4932")));
  EXPECT_EQ(Bits(Standard("0." + million_zeros)), Bits(0.0L));
  EXPECT_EQ(Bits(Standard("-0." + million_zeros + "e99999999999999999999")),
            Bits(-0.0L));
  EXPECT_EQ(Bits(Standard("0." + std::string(1000000, '3'))),
            Bits(0xAAAAAAAAAAAAAAABp-65L));
  EXPECT_EQ(Bits(Standard("0." + million_zeros + "1")), Bits(0.0L));
  long double result = 42.0L;
  EXPECT_FALSE(zu::StandardStrToFloat("1" + million_zeros, result));
  EXPECT_FALSE(zu::StandardStrToFloat("1e" + million_nines, result));
  EXPECT_FALSE(zu::StandardStrToFloat(
      "0." + million_zeros + "1e+" + million_nines, result));
  EXPECT_FALSE(
      zu::StandardStrToFloat("1" + million_zeros + ".5e-995067", result));
  EXPECT_EQ(Bits(result), Bits(42.0L));
  // 2^64 + 1 is a tie between 2^64 and 2^64 + 2; a digit a million places
  // on breaks it.
  EXPECT_EQ(Bits(Standard("18446744073709551617." + million_zeros)),
            Bits(0x1p64L));
  EXPECT_EQ(Bits(Standard("18446744073709551617." + million_zeros + "1")),
            Bits(0x1p64L + 2.0L));
  EXPECT_EQ(Bits(Standard("18446744073709551616." + million_nines)),
            Bits(0x1p64L));
}

// Expects `text` to read as `expected`, or to be refused when that is
// infinite.
void ExpectStandard(const std::string& text, long double expected) {
  SCOPED_TRACE(Abridged(text));
  long double result = 42.0L;
  if (std::isinf(expected)) {
    EXPECT_FALSE(zu::StandardStrToFloat(text, result));
    EXPECT_EQ(Bits(result), Bits(42.0L));
  } else {
    ASSERT_TRUE(zu::StandardStrToFloat(text, result));
    EXPECT_EQ(Bits(result), Bits(expected));
  }
}

// `value` with `digits` appended after its last digit.
DecimalValue Append(DecimalValue value, const std::string& digits) {
  value.Digits += digits;
  value.Exponent -= static_cast<std::int64_t>(digits.size());
  return value;
}

// Halfway points written out in full are ties however many digits they
// have, up to the 11,515 of the top of the lowest binade, the most any has;
// a digit any number of places after one, or a cut of one followed by any
// number of nines, decides. Past a halfway point's last digit only whether
// anything non-zero follows matters: a reader that drops digits before the
// 11,516th rounds the first of these the wrong way.
TEST(StandardStrToFloat, HalfwayPointsOfAnyLength) {
  constexpr std::uint64_t kTop = UINT64_MAX;
  constexpr std::uint64_t kLow = std::uint64_t{1} << 63;
  constexpr int kMinQuantum = -16445;
  const HalfwayCase cases[] = {
      {kTop, kMinQuantum},  // the longest, ties up into the next binade
      {kTop - 1, kMinQuantum},
      {kLow, kMinQuantum},
      {kLow - 1, kMinQuantum},  // subnormal, rounds up to the smallest normal
      {0, kMinQuantum},         // half the smallest subnormal
      {1, kMinQuantum},
      {12345, kMinQuantum},
      {kLow + 3, kMinQuantum + 1},
      {kTop - 2, -12000},
      {kLow + 777, -3000},
      {kTop, -64},  // just below 1
      {kLow + 1, 0},
      {kLow + 12345, 8000},
      {kTop - 1, 16320},  // just below the overflow border
      {kTop, 16320},      // the border: a tie that goes to infinity
  };
  const DecimalValue longest = HalfwayAbove(kTop, kMinQuantum);
  ASSERT_EQ(longest.Digits.size(), 11515u);
  const std::string zeros(20000, '0');
  const std::string nines(20000, '9');
  for (const HalfwayCase& c : cases) {
    const DecimalValue halfway = HalfwayAbove(c.R, c.Quantum);
    SCOPED_TRACE(Scientific(Prefix(halfway, 30)));
    ASSERT_LE(halfway.Digits.size(), longest.Digits.size());
    const long double down = Candidate(c.R, c.Quantum, false);
    const long double up = c.Quantum == 16320 && c.R == kTop
                               ? std::numeric_limits<long double>::infinity()
                               : Candidate(c.R, c.Quantum, true);
    const long double even = (c.R & 1) == 0 ? down : up;
    ExpectStandard(Scientific(halfway), even);
    ExpectStandard(Scientific(Append(halfway, "1")), up);
    ExpectStandard(Scientific(Append(halfway, zeros + "1")), up);
    ExpectStandard(Scientific(Append(halfway, zeros)), even);
    ExpectStandard(Scientific(Step(halfway, -1)), down);
    ExpectStandard(Scientific(Append(Step(halfway, -1), nines)), down);
    ExpectStandard(Scientific(Step(halfway, 1)), up);
    ExpectStandard(Scientific(Prefix(halfway, halfway.Digits.size() - 1)),
                   down);
  }
}

// Returns a text of the JSON grammar for `value`: either "0.000ddd" or
// "d.ddde<exponent>", with or without a minus sign.
std::string JSONText(const DecimalValue& value, bool negative,
                     bool fraction_form) {
  std::string text = negative ? "-" : "";
  const auto size = static_cast<std::int64_t>(value.Digits.size());
  const std::int64_t leading = -(value.Exponent + size);  // zeros after "0."
  if (fraction_form && leading >= 0 && leading < 100000) {
    return text + "0." + std::string(static_cast<std::size_t>(leading), '0') +
           value.Digits;
  }
  return text + Scientific(value);
}

// Random texts of the JSON grammar against the C library's conversion:
// long digit strings, cuts of halfway points near and far from their ends,
// subnormals, the overflow border, long runs of zeros after the point and
// exponents of any size.
TEST(StandardStrToFloat, AgreesWithAnIndependentConversion) {
  const CLocaleOracle oracle;
  std::mt19937_64 random(11515);
  auto pick = [&](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  auto digits = [&](std::int64_t count) {
    std::string out(1, static_cast<char>('1' + pick(0, 8)));
    while (static_cast<std::int64_t>(out.size()) < count) {
      out.push_back(static_cast<char>('0' + pick(0, 9)));
    }
    while (out.back() == '0') out.pop_back();
    return out;
  };
  for (int i = 0; i < 600; ++i) {
    DecimalValue value;
    switch (i % 4) {
      case 0: {  // a cut of a halfway point, stepped, maybe with a tail
        const auto quantum = static_cast<int>(
            pick(0, 3) == 0 ? pick(-16445, -16000) : pick(-16445, 16320));
        std::uint64_t r = random();
        if (quantum > -16445) r |= std::uint64_t{1} << 63;
        const DecimalValue halfway = HalfwayAbove(r, quantum);
        const auto size = static_cast<std::int64_t>(halfway.Digits.size());
        const std::int64_t cut =
            pick(0, 1) == 0 ? pick(1, size)
                            : pick(std::max<std::int64_t>(1, size - 40), size);
        value = Step(Prefix(halfway, static_cast<std::size_t>(cut)),
                     static_cast<int>(pick(-1, 1)));
        if (value.Digits.empty() || value.Digits.front() == '0') {
          value = halfway;
        }
        if (pick(0, 2) == 0) {
          value = Append(value,
                         std::string(static_cast<std::size_t>(pick(0, 15000)),
                                     pick(0, 1) == 0 ? '0' : '9') +
                             "1");
        }
        break;
      }
      case 1: {  // many random digits anywhere in the range
        const std::int64_t count =
            pick(0, 3) == 0 ? pick(11000, 20000) : pick(20, 12000);
        value.Digits = digits(count);
        value.Exponent =
            pick(-4951, 4932) - static_cast<std::int64_t>(value.Digits.size());
        break;
      }
      case 2: {  // the edges: subnormals, underflow, overflow
        value.Digits = digits(pick(1, 60));
        const std::int64_t order =
            pick(0, 1) == 0 ? pick(-4955, -4930) : pick(4928, 4934);
        value.Exponent = order - static_cast<std::int64_t>(value.Digits.size());
        break;
      }
      default: {  // few digits, exponents of any size
        value.Digits = digits(pick(1, 25));
        value.Exponent = pick(0, 1) == 0 ? pick(-6000, 6000)
                                         : pick(-999999999999, 999999999999);
        break;
      }
    }
    const std::string text = JSONText(value, pick(0, 1) == 0, pick(0, 1) == 0);
    ExpectStandard(text, oracle.Convert(text));
  }
}

// Where the default reader accepts a text of the JSON grammar, the standard
// one gives the same bits; where the standard one refuses such a text (its
// value is out of range), so does the default one.
TEST(StandardStrToFloat, AgreesWithStrToFloatWhereBothRead) {
  std::mt19937_64 random(4933);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text = pick(0, 1) == 0 ? "-" : "";
    const int int_digits = pick(0, 9) == 0 ? pick(1, 4940) : pick(1, 40);
    text.push_back(static_cast<char>('0' + pick(int_digits == 1 ? 0 : 1, 9)));
    for (int d = 1; d < int_digits; ++d) {
      text.push_back(static_cast<char>('0' + pick(0, 9)));
    }
    if (pick(0, 1) == 0) {
      text.push_back('.');
      const int frac_digits = pick(0, 9) == 0 ? pick(1, 5000) : pick(1, 30);
      for (int d = 0; d < frac_digits; ++d) {
        text.push_back(static_cast<char>('0' + pick(0, 9)));
      }
    }
    if (pick(0, 3) != 0) {
      text += pick(0, 1) == 0 ? "e" : "E";
      const int sign = pick(0, 2);
      if (sign != 0) text += sign == 1 ? "+" : "-";
      text += std::string(static_cast<std::size_t>(pick(0, 3)), '0');
      text += std::to_string(pick(0, 1) == 0 ? pick(0, 30) : pick(0, 5100));
    }
    SCOPED_TRACE(Abridged(text));
    long double standard = 42.0L;
    const bool read = zu::StandardStrToFloat(text, standard);
    try {
      const long double value = zu::StrToFloat(text);
      EXPECT_TRUE(read);
      EXPECT_EQ(Bits(standard), Bits(value));
    } catch (const zu::EConvertError&) {
      if (!read) {
        EXPECT_EQ(Bits(standard), Bits(42.0L));
      }
    }
  }
}

}  // namespace
