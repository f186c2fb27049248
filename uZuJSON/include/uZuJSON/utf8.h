// utf8.h - standard UTF-8 for member names and string values.
#ifndef UZUJSON_UTF8_H_
#define UZUJSON_UTF8_H_

#include <string>
#include <string_view>

namespace zu {

// Names and string values are UTF-16 (`std::u16string`). Three pairs of
// conversions lead between them and byte strings; they differ where the
// text leaves the ASCII range:
//
// | conversion                    | used by                  | beyond ASCII |
// |-------------------------------|--------------------------|------------------------------------|
// | `AnsiToWide` / `WideToAnsi`   | `AddField(name,          | one byte per
// code unit through the | | (zu/text.h)                   | std::string_view)`,
// | ANSI code page (Windows-1252): a   | |                               |
// `StringAt`, the name of  | UTF-8 "é" (C3 A9) becomes "Ã©",    | | |
// `NamedChildAt`, `Variant`| and a unit the code page lacks     | | | between
// `String` and     | becomes "?"                        | | | `OleStr` | | |
// `UTF8Encode` / `UTF8Decode`   | `TzuJSON::ToText` /      | each code unit on
// its own, so a    | | (zu/text.h)                   | `TzuJSON::FromText` |
// surrogate pair becomes two 3-byte  | |                               | |
// sequences; decoding takes those    | |                               | | and
// 4-byte sequences, and malformed| |                               | | bytes
// empty the whole string       | | `Utf16ToUtf8` / `Utf8ToUtf16` | nothing in
// the library:  | standard UTF-8: a pair is one      | | (this header) | for
// the caller's own text| 4-byte sequence; what cannot be    | | | | converted
// becomes U+FFFD, the rest | |                               | | of the text
// survives               |
//
// So to give a node UTF-8 text, and to read its text as UTF-8, use this
// header: `TzuJSONstring::Make(Utf8ToUtf16(bytes))`,
// `AddField(Utf8ToUtf16(name), ...)`, `Utf16ToUtf8(object.WideStringAt(i))`.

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
