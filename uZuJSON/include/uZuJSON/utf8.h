// utf8.h - standard UTF-8 for member names and string values.
#ifndef UZUJSON_UTF8_H_
#define UZUJSON_UTF8_H_

#include <string>
#include <string_view>

namespace zu {

// Names and string values are UTF-16 (`std::u16string`). Three pairs of
// conversions lead between them and byte strings. All three agree on ASCII;
// beyond it they differ:
//
// - `AnsiToWide` / `WideToAnsi` (zu/text.h): one byte per code unit through
//   the ANSI code page, Windows-1252. UTF-8 "é" (C3 A9) comes in as "Ã©", and
//   a unit the code page lacks goes out as "?" (CJK text, an emoji's two
//   units). Used by `AddField` with a UTF-16 name and a byte-string value,
//   `StringAt`, the name that `NamedChildAt` gives, and a `Variant`
//   converting between `String` and `OleStr`.
// - `UTF8Encode` / `UTF8Decode` (zu/text.h): UTF-8 of each code unit on its
//   own, so a surrogate pair goes out as two three-byte sequences (an emoji
//   as six bytes). Decoding takes those back, and takes over-long forms too,
//   and a four-byte sequence as its pair; a byte from 0x80 up without the
//   continuation bytes its form needs empties the whole string.
//   `TzuJSON::ToText` writes names and strings this way, and
//   `TzuJSON::FromText` reads them this way (the standard modes of both read
//   and write standard UTF-8).
// - `Utf16ToUtf8` / `Utf8ToUtf16` (this header): standard UTF-8, a pair as
//   one four-byte sequence; what cannot be converted becomes U+FFFD and the
//   rest of the text survives.
//
// The nodes take and give standard UTF-8 directly, so most code needs none
// of these calls:
//
// | to do this                    | by UTF-8                              |
// |-------------------------------|---------------------------------------|
// | make a string node            | `TzuJSONstring::Make("Zürich")`       |
// | add a member                  | `object.AddField("city", "Zürich")`   |
// | find a member                 | `IndexOfName("city")`, `FieldByName`  |
// | read a string node            | `UTF8Text()`                          |
// | read a child or member's text | `UTF8StringAt(i)`, `GetString("city")`|
// | read a member's name          | `UTF8NameAt(i)`, member's `UTF8Name()`|
//
// These check what they take: a text that is not well-formed UTF-8 throws
// `EConvertError` naming the first bad byte and its offset, a name to search
// for that is not finds nothing. What they give is `Utf16ToUtf8` of the
// units: a lone surrogate as U+FFFD. `u8"..."` literals and
// `std::u8string_view` work wherever a byte string does.

/// Returns `text` as standard UTF-8; the result is always well-formed.
///
/// A high surrogate followed by a low one becomes one four-byte sequence
/// (U+1F600, the units D83D DE00, gives F0 9F 98 80); every other unit from
/// U+0000 to U+FFFF its one to three bytes. An unpaired surrogate, high or
/// low, becomes U+FFFD (EF BF BD), one for each such unit. The unit zero
/// becomes a zero byte. Linear in the length of `text`.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);

/// Returns UTF-8 `bytes` as UTF-16; a code point above U+FFFF becomes its
/// surrogate pair.
///
/// Only well-formed UTF-8 converts: over-long forms, encoded surrogates
/// (ED A0 80 to ED BF BF) and values above U+10FFFF do not. Each maximal
/// ill-formed subpart becomes one U+FFFD, the Unicode Standard's practice:
/// a lead byte with the continuation bytes that may follow it, up to the
/// first byte that may not ("a" E2 82 "b" gives "a" FFFD "b"; C0 80 gives
/// FFFD FFFD), and every other stray byte alone. So
/// `Utf8ToUtf16(Utf16ToUtf8(t)) == t` for every `t` without unpaired
/// surrogates. Linear in the length of `bytes`.
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view bytes);

}  // namespace zu

#endif  // UZUJSON_UTF8_H_
