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
///
/// This is no UTF-8 reader: every byte becomes a character of its own, so
/// UTF-8 "é" (C3 A9) comes in as "Ã©" and "中" (E4 B8 AD) as three
/// characters. For UTF-8 text use `Utf8ToUtf16` (uZuJSON/utf8.h).
[[nodiscard]] std::u16string AnsiToWide(std::string_view text);

/// Converts `text` as above into the start of `buffer`, which grows to hold
/// it (and may keep units of an earlier, longer text after it), and returns
/// a view of the units, valid until `buffer` next changes. A loop that
/// converts one name after another into the same buffer allocates only
/// while the buffer grows, where the form above makes a string each time (a
/// heap block for a text of more than 7 bytes):
///
/// ```cpp
/// std::u16string units;
/// for (const std::string& name : names) {
///   object->AddField(zu::AnsiToWide(name, units), 0);  // copies the units
/// }
/// ```
[[nodiscard]] std::u16string_view AnsiToWide(std::string_view text,
                                             std::u16string& buffer);

/// Converts UTF-16 text to narrow text through the system's ANSI code page
/// (Windows-1252), one byte per code unit; a unit the code page cannot
/// represent becomes "?".
///
/// So text beyond Western European scripts is lost: "中文" becomes "??", and
/// an emoji (a surrogate pair) "??" too. For UTF-8 use `Utf16ToUtf8`
/// (uZuJSON/utf8.h).
[[nodiscard]] std::string WideToAnsi(std::u16string_view text);

/// Encodes each UTF-16 code unit on its own as one to three UTF-8 bytes.
///
/// The halves of a surrogate pair are encoded like any other unit, so a
/// character outside the Basic Multilingual Plane becomes two three-byte
/// sequences: the emoji U+1F600 (D83D DE00) gives ED A0 BD ED B8 80, six
/// bytes that standard UTF-8 readers refuse or replace, not F0 9F 98 80.
/// Text of the Basic Multilingual Plane (CJK included) comes out as standard
/// UTF-8. The unit zero becomes a zero byte. For standard UTF-8 of any text
/// use `Utf16ToUtf8` (uZuJSON/utf8.h).
[[nodiscard]] std::string UTF8Encode(std::u16string_view text);

/// Appends `UTF8Encode(text)` to `out`.
void AppendUTF8(std::string& out, std::u16string_view text);

/// Decodes UTF-8 bytes into UTF-16 code units; returns the empty string when
/// the bytes are malformed.
///
/// A lead byte with the 0x20 bit set starts a three-byte form, any other
/// byte from 0x80 up a two-byte form; over-long forms decode to their value
/// and encoded surrogates pass through unchanged. A well-formed four-byte
/// sequence (U+10000 to U+10FFFF) becomes its surrogate pair. So it reads
/// back what `UTF8Encode` writes, and takes some bytes that are not UTF-8;
/// one bad byte anywhere loses the whole text, with no word of it. To read
/// UTF-8 with a check use `TzuJSONstring::Make` (throws `EConvertError`
/// naming the bad byte) or `Utf8ToUtf16` (a bad byte becomes U+FFFD), in
/// uZuJSON/nodes.h and uZuJSON/utf8.h.
[[nodiscard]] std::u16string UTF8Decode(std::string_view bytes);

}  // namespace zu

#endif  // UZUJSON_ZU_TEXT_H_
