// str_to_float.cpp - correctly rounded decimal text to 80-bit extended values.
#include "zu/str_to_float.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "big_uint.h"
#include "zu/exceptions.h"

namespace zu {
namespace {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the conversion rounds to the x87 80-bit extended format");

// The exponent read so far at which no further exponent digit is taken.
constexpr int kExponentStop = 500;

// Every integer of up to 19 digits is below 2^64, so it converts exactly.
constexpr std::int64_t kMaxFastDigits = 19;

// The largest finite value is (2^64 - 1) * 2^16320, about 1.19e4932, and the
// smallest subnormal is 2^-16445: a value is the 64-bit integer R times 2^q
// with q from kMinQuantum to kMaxQuantum.
constexpr std::int64_t kMinQuantum = -16445;
constexpr std::int64_t kMaxQuantum = 16320;
// A value of 10^kMaxDecimalExponent or more overflows; one below
// 10^kMinDecimalExponent (about half the smallest subnormal, 1.8e-4951)
// becomes zero.
constexpr std::int64_t kMaxDecimalExponent = 4933;
constexpr std::int64_t kMinDecimalExponent = -4951;

using detail::kExactPowersOfTen;
using detail::kIntPowersOfTen;
using detail::kMaxExactPower;

[[noreturn]] void Reject(std::string_view text) {
  throw EConvertError("'" + std::string(text) +
                      "' is not a valid floating point value");
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

using detail::BigUInt;
using detail::Uint128;

// The digits of a number text before its exponent, the decimal point left
// out: digit i is in the integer part for i < IntCount, then in the
// fraction part.
struct Digits {
  const char* Int;
  std::int64_t IntCount;
  const char* Frac;
  std::int64_t FracCount;

  [[nodiscard]] std::int64_t Count() const noexcept {
    return IntCount + FracCount;
  }
  [[nodiscard]] unsigned At(std::int64_t i) const noexcept {
    const char c = i < IntCount ? Int[i] : Frac[i - IntCount];
    return static_cast<unsigned>(c - '0');
  }
};

// Returns the integer of the digits from `first` to `last` (both included),
// at most 19 of them.
std::uint64_t SmallInt(const Digits& digits, std::int64_t first,
                       std::int64_t last) noexcept {
  std::uint64_t value = 0;
  for (std::int64_t i = first; i <= last; ++i) {
    value = value * 10 + digits.At(i);
  }
  return value;
}

BigUInt BigInt(const Digits& digits, std::int64_t first, std::int64_t last) {
  BigUInt value(0);
  std::int64_t i = first;
  for (; last - i + 1 >= kMaxFastDigits; i += kMaxFastDigits) {
    value.MulAdd(kIntPowersOfTen[kMaxFastDigits],
                 SmallInt(digits, i, i + kMaxFastDigits - 1));
  }
  if (i <= last) {
    value.MulAdd(kIntPowersOfTen[last - i + 1], SmallInt(digits, i, last));
  }
  return value;
}

// Rounds (digits first..last) * 10^exponent to the nearest extended value,
// ties to even, with exact integer arithmetic; the digits hold no leading
// zero. Returns false when the value rounds to infinity.
bool RoundExact(const Digits& digits, std::int64_t first, std::int64_t last,
                std::int64_t exponent, long double& result) {
  // The value is num / den.
  BigUInt num = BigInt(digits, first, last);
  BigUInt den(1);
  if (exponent >= 0) {
    num.MulPow10(exponent);
  } else {
    den.MulPow10(-exponent);
  }
  // 2^(e-1) < num / den < 2^(e+1); one comparison settles which side of
  // 2^e it is, so that 2^e <= num / den < 2^(e+1) afterwards.
  std::int64_t e = num.BitLength() - den.BitLength();
  {
    bool below = false;
    if (e >= 0) {
      BigUInt scaled = den;
      scaled.ShiftLeft(e);
      below = num.Compare(scaled) < 0;
    } else {
      BigUInt scaled = num;
      scaled.ShiftLeft(-e);
      below = scaled.Compare(den) < 0;
    }
    if (below) --e;
  }
  // The value is R * 2^q with a 64-bit R: q is fixed by the exponent, or by
  // the subnormal range, where fewer mantissa bits remain.
  std::int64_t q = std::max(e - 63, kMinQuantum);
  if (q > kMaxQuantum) return false;
  if (q >= 0) {
    den.ShiftLeft(q);
  } else {
    num.ShiftLeft(-q);
  }
  // Now R = floor(num / den) < 2^64. `order` compares the remainder with
  // half of den.
  std::uint64_t r = 0;
  int order = 0;
  const std::int64_t shift = den.BitLength() - 64;
  if (shift <= 0) {
    // Both fit in 128 bits: one exact division.
    const Uint128 n = num.Bits128(0);
    const Uint128 d = den.Bits128(0);
    r = static_cast<std::uint64_t>(n / d);
    const Uint128 twice = (n % d) * 2;  // d < 2^64: no overflow
    order = twice < d ? -1 : (twice == d ? 0 : 1);
  } else {
    // The top 64 bits of den, plus one, divide the bits of num above the
    // same point: an estimate that is at most 3 below R. The remainder
    // then corrects it exactly.
    const Uint128 n = num.Bits128(shift);
    const Uint128 d = den.Bits128(shift) + 1;
    r = static_cast<std::uint64_t>(n / d);
    BigUInt product = den;
    product.MulAdd(r, 0);
    num.Subtract(product);
    while (num.Compare(den) >= 0) {
      num.Subtract(den);
      ++r;
    }
    num.ShiftLeft(1);
    order = num.Compare(den);
  }
  if (order > 0 || (order == 0 && (r & 1) != 0)) {
    ++r;
    if (r == 0) {  // carried out of the mantissa: 2^64 * 2^q
      r = std::uint64_t{1} << 63;
      ++q;
      if (q > kMaxQuantum) return false;
    }
  }
  // R and 2^q are exact, so is their product: no second rounding.
  result = std::ldexp(static_cast<long double>(r), static_cast<int>(q));
  return true;
}

}  // namespace

long double StrToFloat(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();

  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // On the way, the integer of the digits from the first non-zero one, while
  // there are at most 19 of them: most texts need nothing more.
  std::uint64_t mantissa = 0;
  std::int64_t mantissa_digits = 0;
  auto take = [&](char c) {
    if (mantissa_digits == 0 && c == '0') return;  // a leading zero
    if (++mantissa_digits <= kMaxFastDigits) {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
    }
  };
  Digits digits{p, 0, nullptr, 0};
  for (; p != end && IsDigit(*p); ++p) take(*p);
  digits.IntCount = p - digits.Int;
  if (digits.IntCount == 0) Reject(text);
  if (p != end && *p == '.') {
    ++p;
    digits.Frac = p;
    for (; p != end && IsDigit(*p); ++p) take(*p);
    digits.FracCount = p - digits.Frac;
    if (digits.FracCount == 0) Reject(text);
  }
  std::int64_t exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
      exponent_negative = *p == '-';
      ++p;
    }
    if (p == end || !IsDigit(*p)) Reject(text);
    // Leading zeros keep the running value at 0, so they never count.
    for (; p != end && IsDigit(*p); ++p) {
      if (exponent >= kExponentStop) Reject(text);  // digits left over
      exponent = exponent * 10 + (*p - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (p != end) Reject(text);

  if (mantissa_digits <= kMaxFastDigits) {
    // Few digits: the integer is in range, and a small power of ten keeps
    // the value in range too.
    if (mantissa == 0) return negative ? -0.0L : 0.0L;
    long double magnitude = 0.0L;
    if (ScaleByPowerOfTen(mantissa, exponent - digits.FracCount, magnitude)) {
      return negative ? -magnitude : magnitude;
    }
  }

  // The significant digits run from the first to the last non-zero one.
  const std::int64_t count = digits.Count();
  std::int64_t first = 0;
  while (first < count && digits.At(first) == 0) ++first;
  if (first == count) return negative ? -0.0L : 0.0L;
  std::int64_t last = count - 1;
  while (digits.At(last) == 0) --last;

  // The integer of all the digits must be in range, trailing zeros included.
  const std::int64_t int_digits = count - first;
  if (int_digits > kMaxDecimalExponent) Reject(text);
  if (int_digits == kMaxDecimalExponent) {
    long double ignored = 0.0L;
    if (!RoundExact(digits, first, count - 1, 0, ignored)) Reject(text);
  }

  // value = (digits first..last) * 10^scale, with 10^(significant - 1 +
  // scale) <= value < 10^(significant + scale).
  const std::int64_t significant = last - first + 1;
  const std::int64_t scale = exponent - digits.FracCount + (count - 1 - last);
  if (significant + scale > kMaxDecimalExponent) Reject(text);
  if (significant + scale < kMinDecimalExponent) {
    return negative ? -0.0L : 0.0L;
  }

  long double magnitude = 0.0L;
  const bool fast =
      significant <= kMaxFastDigits &&
      ScaleByPowerOfTen(SmallInt(digits, first, last), scale, magnitude);
  if (!fast && !RoundExact(digits, first, last, scale, magnitude)) {
    Reject(text);
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace zu
