// extended_fields.h - the fields of an x87 extended value and the decimal
// exponent of a power of two.
//
// Internal: not installed, reached only by the platform's and the library's
// sources (the number writers, and the generator, which tells a value's
// class by its bits).
#ifndef UZUJSON_ZU_DETAIL_EXTENDED_FIELDS_H_
#define UZUJSON_ZU_DETAIL_EXTENDED_FIELDS_H_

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
