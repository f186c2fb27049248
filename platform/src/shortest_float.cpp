// shortest_float.cpp - the shortest decimal text that reads back exactly.
#include "zu/float_text.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "big_uint.h"
#include "pow10_table.h"
#include "shortest_digits.h"
#include "zu/detail/decimal_digits.h"
#include "zu/detail/extended_fields.h"
#include "zu/detail/powers_of_ten.h"

namespace zu {
namespace detail {
namespace {

// The value v = c * 2^q (c the mantissa, q the exponent of its last bit) has
// the rounding interval from the midpoint to its lower neighbour to the
// midpoint to its upper one: v - 2^(q-1) to v + 2^(q-1), or from v - 2^(q-2)
// when the lower neighbour is twice as close. A reader that rounds to nearest
// even gives back c for every point inside, and for the endpoints too exactly
// when c is even (each endpoint is a tie between c and a neighbour, whose
// mantissa is odd then). The interval's width is 2^q, or 3/4 of it.
//
// With k = floor(log10(width)), the width in units of 10^k lies in [1, 10).
// So the interval holds at most one multiple of 10 (in those units), and
// when it holds one, that one stripped of its zeros is the shortest text:
// every shorter text is a multiple of 10 too. Otherwise the shortest texts
// are the integers inside, all with as many digits, and the nearest to v is
// v rounded to an integer, inside since each half of the interval is at
// least half a unit wide; only the closer lower half may be as narrow as 1/3
// of a unit, so rounding down may leave it, and rounding up is inside then.
//
// x = v * 10^-(k+1) is computed from the 192-bit power as an integer part
// (below c, so 64 bits) and a 128-bit fraction; the multiples of 10 are the
// integers floor(x) and floor(x) + 1 in these units, and the digit after
// floor(x) comes from ten times the fraction. Everything the decision needs
// is a comparison of the fraction with the interval's half widths, which
// come from the same power: 2^(q-1) * 10^-(k+1) is the power shifted by one
// more bit than the product.

// A fixed-point quantity in units of 2^-128: the true value is Value when
// Error is 0, and otherwise lies strictly between Value and Value + Error
// (every approximation here is truncated, and what it drops is not zero).
struct Bounded {
  Uint128 Value;
  std::uint32_t Error;
};

// The sign of a - b when the bounds decide it, otherwise kUndecided.
constexpr int kUndecided = 2;
int CompareBounded(Bounded a, Bounded b) noexcept {
  if (a.Error == 0 && b.Error == 0) {
    return a.Value < b.Value ? -1 : a.Value > b.Value ? 1 : 0;
  }
  // b.Value + b.Error stays below 2^128 - 2^123 for every b here, so it does
  // not wrap; a.Value + a.Error may, but only for a.Value above that, which
  // the first test answers.
  if (a.Value >= b.Value + b.Error) return 1;
  if (a.Value + a.Error <= b.Value) return -1;
  return kUndecided;
}

// v * 10^-(k+1), and the interval's half widths in the same units.
struct Scaled {
  int K;
  bool Exact;          // the power of ten is exact in 192 bits
  std::uint64_t Head;  // floor(x), up to an error in the fraction
  Bounded Fraction;    // x - Head
  Bounded UpperHalf;   // 2^(q-1) * 10^-(k+1)
  Bounded LowerHalf;   // the same, or half of it
};

// Inlined: a call would hand the whole result back through memory.
[[gnu::always_inline]] inline Scaled Scale(std::uint64_t c, int q,
                                           bool lower_close) noexcept {
  Scaled s;
  s.K = lower_close ? FloorLog10ThreeQuartersPow2(q) : FloorLog10Pow2(q);
  const int m = -(s.K + 1);
  const PowerOfTen power = PowerOfTenAt(m);
  s.Exact = m >= 0 && m <= kMaxExactPowerOfTen;
  // x = c * M / 2^shift with M the power's 192 bits. x / c is the width in
  // units of 10^(k+1), in [1/10, 1) (from 4/30 to 4/3 for a closer lower
  // neighbour); with 2^191 <= M < 2^192 that puts shift in [191, 195].
  const int shift = 191 - q - power.BinaryExponent;
  assert(shift >= 191 && shift <= 195);
  const Uint128 lo = Uint128{c} * power.Lo;
  const Uint128 mid = Uint128{c} * power.Mid + (lo >> 64);
  const Uint128 hi = Uint128{c} * power.Hi + (mid >> 64);
  const Uint128 low_half =
      (mid << 64) | static_cast<std::uint64_t>(lo);  // bits 0 to 127
  // The 256-bit product is hi:low_half; x's integer part is its bits from
  // `shift` up and the fraction the 128 bits below them.
  const int a = shift - 128;  // 63 to 67
  s.Head = static_cast<std::uint64_t>(hi >> a);
  s.Fraction.Value = (hi << (128 - a)) | (low_half >> a);
  // The half widths: M / 2^(shift+1) (or +2) in units of 2^-128.
  const int r = shift - 191;  // 0 to 4
  const Uint128 top = (Uint128{power.Hi} << 64) | power.Mid;
  s.UpperHalf.Value = top >> r;
  s.LowerHalf.Value = lower_close ? top >> (r + 1) : s.UpperHalf.Value;
  if (s.Exact) {
    // Only the bits shifted out are missing.
    const auto dropped = [&](int bits) -> std::uint32_t {
      return ((top & ((Uint128{1} << bits) - 1)) | power.Lo) != 0 ? 1 : 0;
    };
    s.Fraction.Error = (low_half & ((Uint128{1} << a) - 1)) != 0 ? 1u : 0u;
    s.UpperHalf.Error = dropped(r);
    s.LowerHalf.Error = lower_close ? dropped(r + 1) : s.UpperHalf.Error;
  } else {
    // The power is short of 10^m by under 3 units of its last bit (it is
    // truncated, never rounded up), so the product by under 3c < 3 * 2^64
    // units, under 6 units of 2^-128 once shifted by a >= 63 bits; the
    // truncation by the shift adds under one more. The half widths lose
    // under one unit to their shift and under 3 / 2^64 to the power's error.
    s.Fraction.Error = 7;
    s.UpperHalf.Error = 2;
    s.LowerHalf.Error = 2;
  }
  return s;
}

// Whether odd * 2^twos is a multiple of 10^m, for 1 <= m <= 27 and odd below
// 2^66: by the inverse of 5 modulo 2^128, which turns a multiple of 5 into
// its fifth and anything else into a number above (2^128 - 1) / 5.
bool IsMultipleOfPowerOfTen(Uint128 odd, int twos, int m) noexcept {
  if (twos < m) return false;
  constexpr Uint128 kInverseOfFive = [] {
    Uint128 inverse = 1;  // Newton's iteration doubles the bits each time
    for (int i = 0; i < 7; ++i) inverse *= 2 - 5 * inverse;
    return inverse;
  }();
  static_assert(kInverseOfFive * 5 == 1);
  constexpr Uint128 kMaxFifth = ~Uint128{0} / 5;
  for (int i = 0; i < m; ++i) {
    odd *= kInverseOfFive;
    if (odd > kMaxFifth) return false;
  }
  return true;
}

// Exact comparisons of decimals n * 10^j, j = k or k + 1, with the
// interval's points a * 2^(q-2), by big integers: 10^|k| is made once.
class ExactInterval {
 public:
  ExactInterval(std::uint64_t c, int q, bool lower_close, int k)
      : FPower(1),
        FK(k),
        FTwos(q - 2),
        FEven((c & 1) == 0),
        FLower(c - 1),
        FValue(c),
        FUpper(c),
        FTwiceValue(c) {
    FPower.MulPow10(k >= 0 ? k : -k);
    FLower.MulAdd(4, lower_close ? 3 : 2);  // 4c - 1 or 4c - 2
    FValue.MulAdd(4, 0);
    FUpper.MulAdd(4, 2);
    FTwiceValue.MulAdd(8, 0);
  }

  // The sign of n * 10^j - a * 2^(q-2).
  [[nodiscard]] int Side(Uint128 n, int j, const BigUInt& a) const {
    BigUInt left(static_cast<std::uint64_t>(n >> 64));
    left.ShiftLeft(64);
    left.Add(BigUInt(static_cast<std::uint64_t>(n)));
    if (j == FK + 1) left.MulAdd(10, 0);
    BigUInt right = a;
    (FK >= 0 ? left : right).Multiply(FPower);
    if (FTwos >= 0) {
      right.ShiftLeft(FTwos);
    } else {
      left.ShiftLeft(-FTwos);
    }
    return left.Compare(right);
  }

  [[nodiscard]] bool Inside(Uint128 n, int j) const {
    const int lower = Side(n, j, FLower);
    const int upper = Side(n, j, FUpper);
    return (lower > 0 || (lower == 0 && FEven)) &&
           (upper < 0 || (upper == 0 && FEven));
  }
  // The sign of n * 10^j - v.
  [[nodiscard]] int VersusValue(Uint128 n, int j) const {
    return Side(n, j, FValue);
  }
  // The sign of (n + 1/2) * 10^j - v.
  [[nodiscard]] int MidpointVersusValue(Uint128 n, int j) const {
    return Side(2 * n + 1, j, FTwiceValue);
  }

 private:
  BigUInt FPower;
  int FK;
  int FTwos;
  bool FEven;
  BigUInt FLower, FValue, FUpper, FTwiceValue;
};

// The exact decision, from an estimate of floor(x) and of the digit after it
// that may be one too low.
ShortestDecimal ExactDigits(std::uint64_t c, int q, bool lower_close,
                            const Scaled& s, int digit) {
  const int k = s.K;
  const ExactInterval interval(c, q, lower_close, k);
  std::uint64_t head = s.Head;
  if (interval.VersusValue(Uint128{head} + 1, k + 1) <= 0) {
    ++head;
    digit = 0;
  }
  if (interval.Inside(head, k + 1)) return {head, -1, k + 1};
  if (interval.Inside(Uint128{head} + 1, k + 1)) return {head + 1, -1, k + 1};
  const auto at = [&](int d) { return Uint128{head} * 10 + d; };
  if (digit < 9 && interval.VersusValue(at(digit + 1), k) <= 0) ++digit;
  // Neither floor(x) nor floor(x) + 1 is inside, so the digit is not 9 with
  // the value above the midpoint to the next multiple of 10, nor 0.
  const int side = interval.MidpointVersusValue(at(digit), k);
  int chosen = side < 0 || (side == 0 && (digit & 1) != 0) ? digit + 1 : digit;
  if (!interval.Inside(at(chosen), k)) chosen = 2 * digit + 1 - chosen;
  assert(chosen >= 1 && chosen <= 9 && interval.Inside(at(chosen), k));
  return {head, chosen, k};
}

}  // namespace

ShortestDecimal ShortestDigits(std::uint64_t c, int q, bool lower_close) {
  const bool even = (c & 1) == 0;
  const Scaled s = Scale(c, q, lower_close);
  const int k = s.K;
  // Whether an undecided comparison of an endpoint with floor(x) or
  // floor(x) + 1 is a tie: the endpoint (2c -+ 1) * 2^(q-1), or
  // (4c - 1) * 2^(q-2), is then a multiple of 10^(k+1). With an exact power
  // no endpoint is: x's fraction has fewer bits than theirs. An inexact one
  // has k + 1 >= 1, where a multiple needs 5^(k+1) to divide 2c -+ 1 or
  // 4c - 1, all below 2^65 < 5^28; or k + 1 <= -83, where the value is below
  // 10^-82 and its fraction bits are again too many. Other endpoints near an
  // integer go to the exact comparison (from 10^28 up, a multiple of
  // 5^-(k+1) can lie closer to an integer than the bounds can tell).
  const auto is_tie = [&](Uint128 odd, int twos) {
    return !s.Exact && k + 1 >= 1 && k + 1 <= 27 &&
           IsMultipleOfPowerOfTen(odd, twos, k + 1);
  };

  // floor(x) is inside when x - floor(x) is below the lower half width.
  int side = CompareBounded(s.Fraction, s.LowerHalf);
  if (side == kUndecided) {
    const bool tie = lower_close ? is_tie(4 * Uint128{c} - 1, q - 2)
                                 : is_tie(2 * Uint128{c} - 1, q - 1);
    if (!tie) return ExactDigits(c, q, lower_close, s, 0);
    side = 0;
  }
  if (side < 0 || (side == 0 && even)) return {s.Head, -1, k + 1};

  // floor(x) + 1 is inside when the fraction is above 1 - the upper half,
  // which lies strictly between 2^128 - UpperHalf - its error and
  // 2^128 - UpperHalf (x < 4/3 * 2^63, so floor(x) + 1 does not overflow).
  const Bounded rest{-s.UpperHalf.Value - s.UpperHalf.Error, s.UpperHalf.Error};
  side = CompareBounded(s.Fraction, rest);
  if (side == kUndecided) {
    if (!is_tie(2 * Uint128{c} + 1, q - 1)) {
      return ExactDigits(c, q, lower_close, s, 0);
    }
    side = 0;
  }
  if (side > 0 || (side == 0 && even)) return {s.Head + 1, -1, k + 1};

  // Ten times the fraction: its integer part is the next digit, the rest
  // decides between it and the one above. A tie there needs an exact power
  // (a value of 20 or 21 digits ending in 5 with one fraction bit more),
  // and then the bounds are exact.
  const auto f = s.Fraction.Value;
  const Uint128 low10 = Uint128{static_cast<std::uint64_t>(f)} * 10;
  const Uint128 high10 =
      Uint128{static_cast<std::uint64_t>(f >> 64)} * 10 + (low10 >> 64);
  const int digit = static_cast<int>(high10 >> 64);
  const Bounded rest10{(high10 << 64) | static_cast<std::uint64_t>(low10),
                       10 * s.Fraction.Error};
  constexpr Uint128 kHalf = Uint128{1} << 127;
  side = CompareBounded(rest10, Bounded{kHalf, 0});
  if (side == kUndecided) return ExactDigits(c, q, lower_close, s, digit);
  int chosen = side > 0 || (side == 0 && (digit & 1) != 0) ? digit + 1 : digit;
  if (lower_close && chosen == digit) {
    // The lower half is 10 * LowerHalf in units of the digit; from half a
    // unit up, rounding down (by less than half a unit) stays inside. Below
    // it, 10 * LowerHalf and its error stay below 2^127.
    constexpr Uint128 kTwentieth = (Uint128{1} << 127) / 10;
    if (s.LowerHalf.Value < kTwentieth) {
      side = CompareBounded(
          rest10, Bounded{10 * s.LowerHalf.Value, 10 * s.LowerHalf.Error});
      if (side == kUndecided) return ExactDigits(c, q, lower_close, s, digit);
      // c = 2^63 is even: the endpoint belongs to the interval.
      if (side > 0) chosen = digit + 1;
    }
  }
  assert(chosen >= 1 && chosen <= 9);
  return {s.Head, chosen, k};
}

ShortestDecimal ShortestDigitsExact(std::uint64_t c, int q, bool lower_close) {
  const Scaled s = Scale(c, q, lower_close);
  // An estimate only: ExactDigits moves both up where they are one too low.
  const Uint128 f = s.Fraction.Value;
  const int digit = static_cast<int>(
      (Uint128{static_cast<std::uint64_t>(f >> 64)} * 10 +
       ((Uint128{static_cast<std::uint64_t>(f)} * 10) >> 64)) >>
      64);
  return ExactDigits(c, q, lower_close, s, digit);
}

}  // namespace detail

namespace {

using detail::DecimalLength;
using detail::DigitPair;
using detail::EightDigits;

// Room for the digits: 20 for a 64-bit head and one more, then zeros that
// the form copies in fixed-size blocks may read.
constexpr int kDigitRoom = 48;

// Writes the exponent e, from -4951 to 4932, with "-" when negative.
char* WriteExponent(char* out, int e) noexcept {
  if (e < 0) {
    *out++ = '-';
    e = -e;
  }
  const auto u = static_cast<unsigned>(e);
  if (u < 10) {
    *out++ = static_cast<char>('0' + u);
  } else if (u < 100) {
    std::memcpy(out, DigitPair(u), 2);
    out += 2;
  } else if (u < 1000) {
    *out++ = static_cast<char>('0' + u / 100);
    std::memcpy(out, DigitPair(u % 100), 2);
    out += 2;
  } else {
    std::memcpy(out, DigitPair(u / 100), 2);
    std::memcpy(out + 2, DigitPair(u % 100), 2);
    out += 4;
  }
  return out;
}

// Writes digits[0, n) with value 0.d1...dn * 10^k in the JSON form: plain
// when -5 <= k <= 21, otherwise one digit, the others after ".", then "e"
// and k - 1. There must be zeros from digits[n] for 24 bytes; out must have
// room for 31 bytes, some of which it may fill beyond the text.
char* WriteForm(char* out, const char* digits, int n, int k) noexcept {
  // Fixed-size copies: a copy of a length known only at run time would be a
  // call. The longest text without a sign is 28 bytes.
  if (k < -5 || k > 21) {
    out[0] = digits[0];
    out[1] = '.';
    std::memcpy(out + 2, digits + 1, 24);
    out += n > 1 ? n + 1 : 1;
    *out++ = 'e';
    return WriteExponent(out, k - 1);
  }
  if (k <= 0) {
    out[0] = '0';
    out[1] = '.';
    std::memset(out + 2, '0', 5);
    std::memcpy(out + 2 - k, digits, 24);
    return out + 2 - k + n;
  }
  std::memcpy(out, digits, 24);  // with zeros up to k when n <= k
  if (n <= k) return out + k;
  out[k] = '.';
  if (k <= 10) {
    std::memcpy(out + k + 1, digits + k, 20);
  } else {
    std::memcpy(out + k + 1, digits + k, 10);  // n - k <= 21 - k < 11
  }
  return out + n + 1;
}

char* WriteDecimalForm(char* out, detail::ShortestDecimal d) noexcept {
  // The head's 20 digits with leading zeros, then the last digit if any.
  char digits[kDigitRoom];
  const std::uint64_t head = d.Head;
  const auto top = static_cast<unsigned>(head / 10000000000000000u);
  const std::uint64_t low16 = head % 10000000000000000u;
  std::memcpy(digits, DigitPair(top / 100), 2);
  std::memcpy(digits + 2, DigitPair(top % 100), 2);
  const std::uint64_t middle =
      EightDigits(static_cast<std::uint32_t>(low16 / 100000000));
  const std::uint64_t low =
      EightDigits(static_cast<std::uint32_t>(low16 % 100000000));
  std::memcpy(digits + 4, &middle, 8);
  std::memcpy(digits + 12, &low, 8);
  std::memset(digits + 20, '0', kDigitRoom - 20);
  const int head_length = DecimalLength(head);
  const char* first = digits + 20 - head_length;
  int n = head_length;
  if (d.Last >= 0) {
    digits[20] = static_cast<char>('0' + d.Last);
    ++n;
  } else {
    // Drop the zeros at the end, eight digits at a time: a '0' is a zero
    // byte once '0' is taken from each, and the last digit is the word's top
    // byte. A head without a last digit is not zero.
    constexpr std::uint64_t kZeros = 0x3030303030303030u;
    int zeros = std::countl_zero(low - kZeros) / 8;
    if (zeros == 8) zeros += std::countl_zero(middle - kZeros) / 8;
    n -= zeros;
    if (zeros == 16) {
      while (first[n - 1] == '0') --n;  // a multiple of 10^16
    }
  }
  // The point's place counts the zeros dropped from the end too.
  const int k = head_length + (d.Last >= 0 ? 1 : 0) + d.Exponent;
  return WriteForm(out, first, n, k);
}

}  // namespace

char* detail::WriteShortestFloatBits(char* out, std::uint64_t mantissa,
                                     std::uint16_t sign_exponent) {
  const int biased_exponent = sign_exponent & 0x7FFF;
  if (biased_exponent == kMaxBiasedExponent) return out;
  if ((sign_exponent & 0x8000u) != 0) *out++ = '-';
  if (mantissa == 0) {
    *out++ = '0';
    return out;
  }
  // A denormal (and a pseudo-denormal, its integer bit set) has the
  // exponent of the smallest normal; an unnormal is normalised as far as
  // that exponent allows, which may make it a denormal.
  int biased = std::max(biased_exponent, 1);
  const int shift = std::min(std::countl_zero(mantissa), biased - 1);
  const std::uint64_t c = mantissa << shift;
  biased -= shift;
  const bool lower_close = c == std::uint64_t{1} << 63 && biased > 1;
  return WriteDecimalForm(
      out, ShortestDigits(c, biased - kExponentBias - 63, lower_close));
}

char* WriteShortestDouble(char* out, double value) {
  if (!std::isfinite(value)) return out;
  if (std::signbit(value)) *out++ = '-';
  if (value == 0) {
    *out++ = '0';
    return out;
  }
  // to_chars gives the shortest digits that read back; its scientific form
  // is one digit, "." and the others if any, "e", a sign and two or three
  // exponent digits (a double's exponent is at most 308).
  char text[kDigitRoom];
  const char* end = std::to_chars(text, text + 32, std::fabs(value),
                                  std::chars_format::scientific)
                        .ptr;
  const int exponent_digits = end[-4] == 'e' ? 2 : 3;
  const char* e = end - exponent_digits - 2;
  int exponent = 0;
  for (const char* p = e + 2; p < end; ++p) {
    exponent = exponent * 10 + (*p - '0');
  }
  if (e[1] == '-') exponent = -exponent;
  // The first digit moves onto the point, which joins the digits up.
  const char* digits = text;
  int n = 1;
  if (text[1] == '.') {
    text[1] = text[0];
    digits = text + 1;
    n = static_cast<int>(e - digits);
  }
  std::memset(text + (digits - text) + n, '0', 24);
  return WriteForm(out, digits, n, exponent + 1);
}

std::string ShortestFloatToStr(long double value) {
  char text[kMaxShortestFloatText];
  return {text, WriteShortestFloat(text, value)};
}

std::string ShortestDoubleToStr(double value) {
  char text[kMaxShortestFloatText];
  return {text, WriteShortestDouble(text, value)};
}

}  // namespace zu
