// str_to_float.h - decimal number text to 80-bit extended values.
#ifndef UZUJSON_ZU_STR_TO_FLOAT_H_
#define UZUJSON_ZU_STR_TO_FLOAT_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "zu/detail/powers_of_ten.h"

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
/// divide; other texts a few products with a 192-bit power of ten. Only a
/// value within about 2^-120 of a halfway point between two extended values
/// takes exact big-integer arithmetic, whose cost grows with the number of
/// significant digits (at most 4,933 are accepted), hardly with the size of
/// the exponent.
[[nodiscard]] long double StrToFloat(std::string_view text);

/// Reads a number of the JSON grammar,
/// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, with no limit on the
/// number of digits or the size of the exponent, rounded to the nearest 80-bit
/// value, ties to even; "-0" and a negative value that rounds to zero give
/// negative zero. Returns false, leaving `result` alone, when the text is not
/// of that grammar or when the value rounds beyond the largest finite value.
/// Throws only std::bad_alloc.
///
/// A value of at most half the smallest subnormal is zero, however small its
/// exponent; "0e99999999999999999999" is zero too. Where `StrToFloat`
/// accepts a text of this grammar, this gives the same value. The cost is
/// one pass over the text and, for the digits, that of `StrToFloat` on at
/// most 11,516 of them: digits past the 11,515 that the longest halfway point
/// between two extended values has only count as "something non-zero
/// follows".
[[nodiscard]] bool StandardStrToFloat(std::string_view text,
                                      long double& result);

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

#endif  // UZUJSON_ZU_STR_TO_FLOAT_H_
