#include "zu/str_to_float.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// Returns seed * 2^doublings in decimal, for a decimal seed, by repeated
// doubling in base 10^9: independent of the conversion under test.
std::string DecimalOf(std::string_view seed, int doublings) {
  constexpr std::uint32_t kBase = 1000000000;
  std::vector<std::uint32_t> limbs;  // least significant first
  for (std::size_t end = seed.size(); end > 0;) {
    const std::size_t begin = end > 9 ? end - 9 : 0;
    limbs.push_back(static_cast<std::uint32_t>(
        std::stoul(std::string(seed.substr(begin, end - begin)))));
    end = begin;
  }
  for (int i = 0; i < doublings; ++i) {
    std::uint32_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint32_t v = limb * 2 + carry;
      limb = v % kBase;
      carry = v / kBase;
    }
    if (carry != 0) limbs.push_back(carry);
  }
  std::string out = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    out += std::string(9 - part.size(), '0') + part;
  }
  return out;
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

}  // namespace
