// float_text.h - decimal text of 80-bit extended values.
#ifndef UZUJSON_ZU_FLOAT_TEXT_H_
#define UZUJSON_ZU_FLOAT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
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
/// must have room for `kMaxFloatText` bytes, and returns the end of the text.
/// Writes no terminating zero; the bytes after the text, up to those 32, may
/// be overwritten: the digits are moved in blocks of fixed size.
char* WriteFloat(char* out, long double value, char decimal_separator = '.');

namespace detail {
/// `WriteShortestFloat` of the extended value with these 64 mantissa bits and
/// this sign-and-exponent word.
char* WriteShortestFloatBits(char* out, std::uint64_t mantissa,
                             std::uint16_t sign_exponent);
}  // namespace detail

/// The room `WriteShortestFloat` and `WriteShortestDouble` need: their texts
/// are at most 29 bytes ("-1.2345678901234567890e-4951", and "-0.00000"
/// followed by 21 digits), and they may fill the rest with scratch.
inline constexpr std::size_t kMaxShortestFloatText = 32;

/// Writes the shortest decimal text that `StrToFloat` (correctly rounded,
/// ties to even) reads back as exactly `value`, at `out`, which must have
/// room for `kMaxShortestFloatText` bytes, and returns the end of the text
/// (no terminating zero). The bytes after the text, up to those 32, may be
/// overwritten: the digits are moved in blocks of fixed size. Of several
/// shortest texts it takes the one nearest to `value`, and of two as near the
/// one with the even last digit.
///
/// With value = 0.d1...dn * 10^k (d1 and dn not zero), the digits are written
/// plainly when -5 <= k <= 21 ("0.1", "0.000001", "18446744073709551615",
/// "123.5"), otherwise as one digit, "." and the others if any, "e" and k - 1
/// with no "+" and no leading zeros ("1e21", "2.5e-7", "1e300"). Zero is "0",
/// negative zero "-0", and a negative value starts with "-". The separator is
/// always ".", whatever the locale. Encodings the FPU never makes (unnormals,
/// pseudo-denormals) are written at the value their bits stand for.
///
/// `value` must be finite: for a NaN or an infinity it writes nothing and
/// returns `out`. Costs about as much as `WriteFloat`: one product with a
/// 192-bit power of ten decides all but values that lie extremely close to
/// a rounding boundary, and none such is known; those would take big
/// integers (tens of microseconds, and `std::bad_alloc` out of memory).
///
/// Inline, so that a value read from memory reaches the digits as two
/// integer loads rather than through the x87 unit and the stack.
inline char* WriteShortestFloat(char* out, long double value) {
  std::uint64_t mantissa;
  std::uint16_t sign_exponent;
  std::memcpy(&mantissa, &value, sizeof mantissa);
  std::memcpy(&sign_exponent,
              reinterpret_cast<const unsigned char*>(&value) + 8,
              sizeof sign_exponent);
  return detail::WriteShortestFloatBits(out, mantissa, sign_exponent);
}

/// Writes the shortest text that a correctly rounding reader of doubles reads
/// back as `value`, in the form of `WriteShortestFloat`, with the same room
/// and the same use of it; `value` must be finite (for a NaN or an infinity
/// it writes nothing and returns `out`). The digits come from
/// `std::to_chars`.
char* WriteShortestDouble(char* out, double value);

/// Returns the text `WriteShortestFloat` writes for a finite `value`, and an
/// empty string for a NaN or an infinity.
[[nodiscard]] std::string ShortestFloatToStr(long double value);

/// Returns the text `WriteShortestDouble` writes for a finite `value`, and an
/// empty string for a NaN or an infinity.
[[nodiscard]] std::string ShortestDoubleToStr(double value);

}  // namespace zu

#endif  // UZUJSON_ZU_FLOAT_TEXT_H_
