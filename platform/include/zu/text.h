// text.h - integer text, ANSI code page and UTF-8 conversions.
#ifndef UZUJSON_ZU_TEXT_H_
#define UZUJSON_ZU_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zu {

/// Returns the signed decimal text of a value: a "-" for negatives, no
/// leading zeros, no grouping ("-7", "0", "2147483647").
[[nodiscard]] std::string IntToStr(std::int64_t value);

/// Appends the decimal text of a value to `out`, as `IntToStr` writes it.
void AppendInt(std::string& out, std::int64_t value);

/// Returns `value` as upper-case hexadecimal, zero-padded to at least
/// `digits` digits (IntToHex(0x0B, 4) is "000B").
[[nodiscard]] std::string IntToHex(std::uint32_t value, int digits);

/// Converts narrow text to UTF-16 through the system's ANSI code page,
/// one code unit per byte. The code page is Windows-1252; its five
/// undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the code points of
/// the same value.
[[nodiscard]] std::u16string AnsiToWide(std::string_view text);

/// Converts UTF-16 text to narrow text through the system's ANSI code page
/// (Windows-1252), one byte per code unit; a unit the code page cannot
/// represent becomes "?".
[[nodiscard]] std::string WideToAnsi(std::u16string_view text);

/// Encodes each UTF-16 code unit on its own as one to three UTF-8 bytes.
///
/// The halves of a surrogate pair are encoded like any other unit, so a
/// character outside the Basic Multilingual Plane becomes two three-byte
/// sequences. The unit zero becomes a zero byte.
[[nodiscard]] std::string UTF8Encode(std::u16string_view text);

/// Appends `UTF8Encode(text)` to `out`.
void AppendUTF8(std::string& out, std::u16string_view text);

/// Decodes UTF-8 bytes into UTF-16 code units; returns the empty string when
/// the bytes are malformed.
///
/// A lead byte with the 0x20 bit set starts a three-byte form, any other
/// byte from 0x80 up a two-byte form; over-long forms decode to their value
/// and encoded surrogates pass through unchanged. A well-formed four-byte
/// sequence (U+10000 to U+10FFFF) becomes its surrogate pair.
[[nodiscard]] std::u16string UTF8Decode(std::string_view bytes);

}  // namespace zu

#endif  // UZUJSON_ZU_TEXT_H_
