// text_units.h - the ANSI and UTF-8 conversions of zu/text.h, writing their
// units into room of the caller's, for the library's names and texts.
//
// Internal: not installed, reached only by the platform's and the library's
// sources, which convert straight into a node's string or a buffer they
// reuse instead of into a `std::u16string` made for each text.
#ifndef UZUJSON_ZU_DETAIL_TEXT_UNITS_H_
#define UZUJSON_ZU_DETAIL_TEXT_UNITS_H_

#include <cstddef>
#include <string_view>

namespace zu::detail {

// Writes the units `AnsiToWide(text)` gives at `out`, which has room for
// `text.size()` units (one per byte).
void AnsiUnits(std::string_view text, char16_t* out) noexcept;

// Writes the units `UTF8Decode(bytes)` gives at `out`, which has room for
// `bytes.size()` units (no sequence gives more units than it has bytes), and
// returns their end; null when the bytes are malformed (`UTF8Decode` then
// gives the empty string), with `out` holding units that mean nothing.
[[nodiscard]] char16_t* UTF8DecodeUnits(std::string_view bytes,
                                        char16_t* out) noexcept;

}  // namespace zu::detail

#endif  // UZUJSON_ZU_DETAIL_TEXT_UNITS_H_
