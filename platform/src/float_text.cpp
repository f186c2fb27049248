// float_text.cpp - decimal text of 80-bit extended values.
#include "zu/float_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "big_uint.h"
#include "pow10_table.h"
#include "zu/detail/decimal_digits.h"
#include "zu/detail/extended_fields.h"
#include "zu/detail/powers_of_ten.h"

namespace zu {
namespace {

// 128-bit products hold a 64-bit mantissa times 10^19.
__extension__ using u128 = unsigned __int128;

using detail::DecimalLength;
using detail::EightDigits;
using detail::Extended;
using detail::FloorLog10Pow2;
using detail::kExponentBias;
using detail::kMaxBiasedExponent;

using detail::kIntPowersOfTen;

constexpr std::uint64_t kTen14 = kIntPowersOfTen[14];
constexpr std::uint64_t kTen15 = kIntPowersOfTen[15];
constexpr std::uint64_t kTen17 = kIntPowersOfTen[17];
constexpr std::uint64_t kTen18 = kIntPowersOfTen[18];

// The first 18 significant digits of a positive value, as the integer
// nearest to value * 10^(18 - K), and K with 10^(K-1) <= value < 10^K.
struct Digits18 {
  std::uint64_t D;
  int K;
};

// Exact digits of mantissa * 2^(exponent - 63) (mantissa with its top bit
// set) in 128-bit integer arithmetic, for 0.01 <= value < 2^64. Returns false
// outside that range. Ties go to the even neighbour, like ScaledDigits; the
// 15-digit text is the same for either neighbour of a tie, because a tie
// between ...499 and ...500 goes to ...500 under any rule that rounds half
// away from zero or to even.
bool ExactDigits(std::uint64_t mantissa, int exponent, Digits18& out) {
  if (exponent < -7 || exponent > 63) return false;
  const int q = 63 - exponent;  // fraction bits, 0 to 70
  int k;
  if (exponent >= 0) {
    k = DecimalLength(mantissa >> q);
  } else if (u128{mantissa} * 10 >= (u128{1} << q)) {
    k = 0;
  } else if (u128{mantissa} * 100 >= (u128{1} << q)) {
    k = -1;
  } else {
    return false;
  }
  std::uint64_t d;
  if (k <= 18) {
    // value * 10^(18-k) = mantissa * 10^(18-k) / 2^q; 10^19 * 2^64 < 2^128.
    const u128 p = u128{mantissa} * kIntPowersOfTen[18 - k];
    d = static_cast<std::uint64_t>(p >> q);
    if (q > 0) {
      const u128 rest = p & ((u128{1} << q) - 1);
      const u128 half = u128{1} << (q - 1);
      if (rest > half || (rest == half && (d & 1) != 0)) ++d;
    }
  } else {
    // 10^18 <= value < 2^64: at most 4 fraction bits and k of 19 or 20.
    const std::uint64_t divisor =
        (std::uint64_t{1} << q) * kIntPowersOfTen[k - 18];
    d = mantissa / divisor;
    const std::uint64_t twice_rest = 2 * (mantissa % divisor);
    if (twice_rest > divisor || (twice_rest == divisor && (d & 1) != 0)) ++d;
  }
  if (d == kTen18) {
    d = kTen17;
    ++k;
  }
  out = {d, k};
  return true;
}

// Where value * 10^q lies against W + 1/2 (1 above, 0 at, -1 below), for
// value = mantissa * 2^(exponent - 63): the sign of
// 2 * mantissa * 2^(exponent - 63) * 10^q - (2W + 1), worked out in full.
// Only a value within about 2^-126 of the midpoint, and not a tie the
// caller recognises, would come here; a search over every mantissa of every
// binary exponent found none closer than 2^-77.8, so this is a guard that no
// known value reaches (it would cost up to ~0.2 ms at the ends of the range).
int CompareWithMidpoint(std::uint64_t mantissa, int exponent, int q,
                        std::uint64_t w) {
  detail::BigUInt scaled(mantissa);
  detail::BigUInt midpoint(2 * w + 1);  // w < 10^18: no overflow
  if (q >= 0) {
    scaled.MulPow10(q);
  } else {
    midpoint.MulPow10(-q);
  }
  const int twos = exponent - 62;
  if (twos >= 0) {
    scaled.ShiftLeft(twos);
  } else {
    midpoint.ShiftLeft(-twos);
  }
  return scaled.Compare(midpoint);
}

// Whether value * 10^q = W + 1/2 exactly, for q from -19 to -1. Such a tie
// needs 2 * value = (2W + 1) * 5^p * 2^p with p = -q: the odd part of the
// mantissa is (2W + 1) * 5^p and its power of two makes up the rest.
bool IsExactTie(std::uint64_t mantissa, int exponent, int q, std::uint64_t w) {
  const int p = -q;
  const u128 odd = u128{2 * w + 1} * (kIntPowersOfTen[p] >> p);
  const int zeros = std::countr_zero(mantissa);
  return odd == (mantissa >> zeros) && zeros + exponent - 62 == p;
}

// Digits of any positive finite value mantissa * 2^(exponent - 63), the
// mantissa's top bit set. K starts as floor(exponent * log10(2)) + 1, which
// is K itself or one less, so value * 10^(18 - K) lies in [10^17, 10^19);
// at 10^18 or more K goes up by one. The 64-bit mantissa times the power's
// top 128 bits gives the integer part W and the fraction's top bits; when
// those cannot tell the fraction from one half, the power's last 64 bits
// come in, and when even that leaves it open, the exact comparison.
Digits18 ScaledDigits(std::uint64_t mantissa, int exponent) {
  int k = FloorLog10Pow2(exponent) + 1;
  for (;;) {
    const int q = 18 - k;
    const detail::PowerOfTen power = detail::PowerOfTenAt(q);
    // value * 10^q = (mantissa * power + error) / 2^shift, where the 256-bit
    // product is at least 2^254: shift runs from 191 (value * 10^q below
    // 10^19 < 2^64) to 199 (at least 10^17 > 2^56).
    const int shift = 254 - exponent - power.BinaryExponent;
    // The top 192 bits of the product, without the power's last 64 bits.
    const u128 middle = u128{mantissa} * power.Mid;
    u128 top = u128{mantissa} * power.Hi + (middle >> 64);
    auto low = static_cast<std::uint64_t>(middle);
    const auto w = static_cast<std::uint64_t>(top >> (shift - 128));
    if (w >= kTen18) {
      ++k;
      continue;
    }
    // From here value * 10^q < 10^18 < 2^60, so shift is at least 195: the
    // fraction's top 128 bits, bits shift-1 down to shift-128 of the product,
    // lie in `top` and `low` (its bits 255 to 64), from bit 3 to 7 of `low`.
    const int drop = shift - 192;  // 3 to 7
    constexpr u128 kHalf = u128{1} << 127;
    // The fraction in units of 2^-128, from the top 192 bits of the product.
    const auto fraction = [&] {
      return (top << (64 - drop)) | (u128{low} >> drop);
    };
    u128 f = fraction();
    int side;  // -1: below one half, 0: at it, 1: above it
    // Leaving out the power's last 64 bits and its error (under 2^64 + 4 in
    // units of `low`) and the dropped bits costs under 2^62 units of f.
    constexpr u128 kFirstError = u128{1} << 62;
    if (f > kHalf) {
      side = 1;
    } else if (f <= kHalf - kFirstError) {
      side = -1;
    } else {
      // Add mantissa * power.Lo below the top 192 bits.
      const u128 last = u128{mantissa} * power.Lo;
      const auto bottom = static_cast<std::uint64_t>(last);
      const u128 sum = u128{low} + (last >> 64);
      low = static_cast<std::uint64_t>(sum);
      top += sum >> 64;
      f = fraction();
      const bool rest =
          (low & ((std::uint64_t{1} << drop) - 1)) != 0 || bottom != 0;
      if (q >= 0 && q <= detail::kMaxExactPowerOfTen) {
        // The power is exact, so is the product.
        side = f > kHalf || (f == kHalf && rest) ? 1 : f < kHalf ? -1 : 0;
      } else if (f > kHalf) {
        side = 1;
      } else if (f <= kHalf - 2) {
        // The power's error (under 3 units of its last bit) is now under
        // 3/8 of a unit of f, the dropped bits under one.
        side = -1;
      } else if (const auto at =
                     static_cast<std::uint64_t>(top >> (shift - 128));
                 q < 0 && q >= -19 && IsExactTie(mantissa, exponent, q, at)) {
        // Only a value from 10^18 up, a multiple of a power of five, can
        // lie at the midpoint when the power is not exact.
        side = 0;
      } else {
        side = CompareWithMidpoint(mantissa, exponent, q, at);
      }
    }
    auto d = static_cast<std::uint64_t>(top >> (shift - 128));
    if (side > 0 || (side == 0 && (d & 1) != 0)) ++d;
    if (d == kTen18) {
      d = kTen17;
      ++k;
    }
    return {d, k};
  }
}

// Writes the text of a finite non-zero value from its 18 digits at `out`,
// which has room for kMaxFloatText bytes. The digits are moved in blocks of
// fixed size, so bytes after the text, within that room, may be written.
char* WriteDigits(char* out, bool negative, Digits18 digits,
                  char decimal_separator) {
  // Keep 15 digits, rounding up when the 16th is 5 or more.
  std::uint64_t d = digits.D / 1000;
  int e = digits.K;
  if (digits.D % 1000 >= 500) ++d;
  if (d == kTen15) {
    d = kTen14;
    ++e;
  }
  // The 15 digits from two blocks of eight, the first with a leading zero,
  // then zeros to fill the blocks read past them.
  constexpr std::uint64_t kZeros = 0x3030303030303030u;
  const std::uint64_t high =
      EightDigits(static_cast<std::uint32_t>(d / 100000000));
  const std::uint64_t low =
      EightDigits(static_cast<std::uint32_t>(d % 100000000));
  char blocks[32];
  std::memcpy(blocks, &high, sizeof high);
  std::memcpy(blocks + 8, &low, sizeof low);
  std::memset(blocks + 16, '0', 16);
  const char* const buf = blocks + 1;
  // Trailing zeros are the top bytes of the words, the last digit being the
  // highest byte; the first digit is never zero.
  int zeros = std::countl_zero(low ^ kZeros) / 8;
  if (zeros == 8) zeros += std::countl_zero(high ^ kZeros) / 8;
  const int n = 15 - zeros;

  if (negative) *out++ = '-';
  if (e > 15 || e < -3) {
    *out++ = buf[0];
    if (n > 1) {
      *out = decimal_separator;
      std::memcpy(out + 1, buf + 1, 16);
      out += n;
    }
    *out++ = 'E';
    return std::to_chars(out, out + 8, e - 1).ptr;
  }
  if (e <= 0) {
    out[0] = '0';
    out[1] = decimal_separator;
    std::memset(out + 2, '0', 3);
    std::memcpy(out + 2 - e, buf, 16);
    return out + 2 - e + n;
  }
  // The digits, and the zeros after them up to the point when n < e.
  std::memcpy(out, buf, 16);
  if (n <= e) return out + e;
  out[e] = decimal_separator;
  std::memcpy(out + e + 1, buf + e, 16);  // e <= 14 here
  return out + n + 1;
}

}  // namespace

char* WriteFloat(char* out, long double value, char decimal_separator) {
  const Extended x = detail::SplitExtended(value);
  if (x.BiasedExponent == kMaxBiasedExponent) {
    // The integer bit does not take part: a pseudo-infinity is an infinity.
    if ((x.Mantissa << 1) != 0) return std::copy_n("NAN", 3, out);
    if (x.Negative) *out++ = '-';
    return std::copy_n("INF", 3, out);
  }
  if (x.BiasedExponent == 0 || x.Mantissa == 0) {
    *out++ = '0';
    return out;
  }
  // Encodings the FPU never produces (unnormals: integer bit clear with a
  // non-zero exponent) are read at the value their bits stand for; an x87
  // load may already have turned them into NaN before they got here.
  const int exponent = x.BiasedExponent - kExponentBias;

  // Integers below 10^15 are their own decimal text: 15 digits hold them
  // whole, so nothing is rounded and no trailing zero is dropped for good.
  static_assert(kMaxFloatText >= detail::kDecimalRoom + 1);
  if (char* const end = detail::WriteIntegerText(out, x)) return end;

  // An unnormal is read at the value its bits stand for: the mantissa is
  // normalised, which may take the value into the denormal range.
  const int zeros = std::countl_zero(x.Mantissa);
  const std::uint64_t mantissa = x.Mantissa << zeros;
  const int normal_exponent = exponent - zeros;
  Digits18 digits;
  if (!ExactDigits(mantissa, normal_exponent, digits)) {
    digits = ScaledDigits(mantissa, normal_exponent);
  }
  return WriteDigits(out, x.Negative, digits, decimal_separator);
}

std::string FloatToStr(long double value, char decimal_separator) {
  std::string out;
  AppendFloat(out, value, decimal_separator);
  return out;
}

void AppendFloat(std::string& out, long double value, char decimal_separator) {
  char text[kMaxFloatText];
  out.append(text, WriteFloat(text, value, decimal_separator));
}

}  // namespace zu
