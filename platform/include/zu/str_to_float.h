// str_to_float.h - decimal number text to 80-bit extended values.
#ifndef ZU_STR_TO_FLOAT_H_
#define ZU_STR_TO_FLOAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace zu {

/// Returns the 80-bit extended value nearest to decimal number text, ties to
/// the even mantissa.
///
/// The text is an optional sign "+" or "-", one or more digits, optionally
/// "." and one or more digits, and optionally "e" or "E", an optional sign
/// and one or more digits: nothing else, no blanks. The decimal separator is
/// always "."; no locale setting is consulted.
///
/// Exponent digits are read while the exponent read so far is below 500, and
/// a digit left over after that rejects the text; leading zeros do not count.
/// So "1e0000003" is 1000, "1e4999" is read whole (and overflows), and
/// "1e5000" is rejected. The text is also rejected when the integer of all
/// its digits before the exponent, or the value itself, rounds to infinity.
/// A value below the smallest subnormal becomes zero. The sign applies last:
/// "-0" and "-1e-4999" give negative zero.
///
/// Throws `EConvertError` ("'<text>' is not a valid floating point value")
/// on a rejected text. Few digits with a small exponent cost a multiply or a
/// divide; other texts take arbitrary-precision arithmetic, which grows with
/// the number of digits and the size of the exponent.
[[nodiscard]] long double StrToFloat(std::string_view text);

namespace detail {

// 10^27 = 5^27 * 2^27 with 5^27 < 2^64: the powers of ten up to here are
// exact in the 64-bit mantissa.
inline constexpr std::int64_t kMaxExactPower = 27;
inline constexpr std::array<long double, kMaxExactPower + 1> kExactPowersOfTen =
    {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
     1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
     1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
// 10^0 to 10^19, every power of ten below 2^64.
inline constexpr std::array<std::uint64_t, 20> kIntPowersOfTen = {
    1u,
    10u,
    100u,
    1000u,
    10000u,
    100000u,
    1000000u,
    10000000u,
    100000000u,
    1000000000u,
    10000000000u,
    100000000000u,
    1000000000000u,
    10000000000000u,
    100000000000000u,
    1000000000000000u,
    10000000000000000u,
    100000000000000000u,
    1000000000000000000u,
    10000000000000000000u};

}  // namespace detail

/// Sets `result` to `mantissa` * 10^`power` rounded to the nearest extended
/// value, ties to the even mantissa, and returns true, when one exact
/// multiplication or division gives that value: 10^27 and the powers below
/// it are exact, and a larger power is first taken into `mantissa` as far as
/// the product stays below 2^64. Returns false, leaving `result` alone,
/// otherwise; `StrToFloat` then takes its general way. A zero `mantissa`
/// gives positive zero.
///
/// This is the conversion `StrToFloat` applies to a text of few digits and a
/// small exponent, for a caller that has read the digits already.
///
/// Inline, so that a parser's value stays in a register: exact operands and
/// one rounding operation give the correctly rounded value, as x87
/// arithmetic rounds to the 64-bit mantissa, to nearest even.
[[nodiscard]] inline bool ScaleByPowerOfTen(std::uint64_t mantissa,
                                            std::int64_t power,
                                            long double& result) noexcept {
  using detail::kExactPowersOfTen;
  using detail::kIntPowersOfTen;
  using detail::kMaxExactPower;
  if (power > kMaxExactPower) {
    // The surplus of the power goes into the integer while the product stays
    // below 2^64, and so exact.
    const std::int64_t surplus = power - kMaxExactPower;
    if (surplus >= static_cast<std::int64_t>(kIntPowersOfTen.size()) ||
        mantissa > std::numeric_limits<std::uint64_t>::max() /
                       kIntPowersOfTen[static_cast<std::size_t>(surplus)]) {
      return false;
    }
    mantissa *= kIntPowersOfTen[static_cast<std::size_t>(surplus)];
    power = kMaxExactPower;
  }
  if (power >= 0) {
    result = static_cast<long double>(mantissa) *
             kExactPowersOfTen[static_cast<std::size_t>(power)];
    return true;
  }
  if (-power <= kMaxExactPower) {
    result = static_cast<long double>(mantissa) /
             kExactPowersOfTen[static_cast<std::size_t>(-power)];
    return true;
  }
  return false;
}

}  // namespace zu

#endif  // ZU_STR_TO_FLOAT_H_
