// extended_fields.h - the fields of an x87 extended value and the decimal
// exponent of a power of two.
//
// Internal: not installed, reached only by the platform's and the library's
// sources (the number writers; the generator, which tells a value's class by
// its bits; and the tree comparison, which compares values).
#ifndef UZUJSON_ZU_DETAIL_EXTENDED_FIELDS_H_
#define UZUJSON_ZU_DETAIL_EXTENDED_FIELDS_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zu::detail {

// The fields of an x87 extended value: 64 mantissa bits with an explicit
// integer bit, then the sign and the 15-bit biased exponent.
struct Extended {
  std::uint64_t Mantissa;
  bool Negative;
  int BiasedExponent;
};

inline constexpr int kExponentBias = 16383;
inline constexpr int kMaxBiasedExponent = 0x7FFF;

[[nodiscard]] inline Extended SplitExtended(long double value) noexcept {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof bytes);
  Extended x;
  std::memcpy(&x.Mantissa, bytes, sizeof x.Mantissa);
  std::uint16_t sign_exponent;
  std::memcpy(&sign_exponent, bytes + 8, sizeof sign_exponent);
  x.Negative = (sign_exponent & 0x8000u) != 0;
  x.BiasedExponent = sign_exponent & 0x7FFF;
  return x;
}

// The value that the bits of `value` stand for, in the encoding the FPU
// makes. An unnormal (the integer bit clear under a non-zero exponent) or a
// pseudo-denormal (the integer bit set under a zero one) is an encoding the
// FPU never makes; x87 arithmetic takes an unnormal for a NaN, while the
// text writers read it at the value of its bits, which is always a multiple
// of the smallest subnormal and so exact in the usual encoding. `value` is
// finite by its bits.
[[nodiscard]] inline long double CanonicalValue(long double value) noexcept {
  const Extended x = SplitExtended(value);
  const bool integer_bit = (x.Mantissa >> 63) != 0;
  if ((x.BiasedExponent != 0) == integer_bit) return value;
  const int exponent = std::max(x.BiasedExponent, 1) - kExponentBias - 63;
  const long double magnitude =
      std::ldexp(static_cast<long double>(x.Mantissa), exponent);
  return x.Negative ? -magnitude : magnitude;
}

// floor(e * log10(2)) for every binary exponent of a normalised extended
// value, unnormals included (checked against exact powers for every e from
// -16510 to 16399; the constant is floor(log10(2) * 2^32) + 1).
[[nodiscard]] constexpr int FloorLog10Pow2(int e) noexcept {
  return static_cast<int>((std::int64_t{e} * 1292913986) >> 32);
}

// floor(log10(3/4 * 2^e)) for e from -16445 to 16320, every exponent of an
// extended value's last mantissa bit (checked against exact powers over all
// of them; 536607471 is log10(4/3) * 2^32 rounded up).
[[nodiscard]] constexpr int FloorLog10ThreeQuartersPow2(int e) noexcept {
  return static_cast<int>((std::int64_t{e} * 1292913986 - 536607471) >> 32);
}

}  // namespace zu::detail

#endif  // UZUJSON_ZU_DETAIL_EXTENDED_FIELDS_H_
