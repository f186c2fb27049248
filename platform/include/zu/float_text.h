// float_text.h - decimal text of 80-bit extended values.
#ifndef UZUJSON_ZU_FLOAT_TEXT_H_
#define UZUJSON_ZU_FLOAT_TEXT_H_

#include <cstddef>
#include <string>

namespace zu {

/// Returns the general-format text of `value` with at most 15 significant
/// digits: "NAN", "INF", "-INF"; "0" for zero of either sign and for
/// denormals; plain decimal form when 0.0001 <= |value| < 10^15 after
/// rounding, otherwise scientific ("1.5E-7", "1E21"). The digits come from
/// the exact 80-bit value. `decimal_separator` stands between the integer
/// and the fraction digits.
[[nodiscard]] std::string FloatToStr(long double value,
                                     char decimal_separator = '.');

/// Appends `FloatToStr(value, decimal_separator)` to `out`.
void AppendFloat(std::string& out, long double value,
                 char decimal_separator = '.');

/// The most bytes `WriteFloat` writes ("-1.23456789012345E-4951" is 23).
inline constexpr std::size_t kMaxFloatText = 32;

/// Writes the bytes of `FloatToStr(value, decimal_separator)` at `out`, which
/// must have room for `kMaxFloatText` bytes, and returns the end of what it
/// wrote. Writes no terminating zero.
char* WriteFloat(char* out, long double value, char decimal_separator = '.');

}  // namespace zu

#endif  // UZUJSON_ZU_FLOAT_TEXT_H_
