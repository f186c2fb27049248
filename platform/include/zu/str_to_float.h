// str_to_float.h - decimal number text to 80-bit extended values.
#ifndef ZU_STR_TO_FLOAT_H_
#define ZU_STR_TO_FLOAT_H_

#include <cstdint>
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
[[nodiscard]] bool ScaleByPowerOfTen(std::uint64_t mantissa, std::int64_t power,
                                     long double& result) noexcept;

}  // namespace zu

#endif  // ZU_STR_TO_FLOAT_H_
