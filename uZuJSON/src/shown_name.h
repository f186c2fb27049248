// shown_name.h - a member name as an error message shows it: the parser's
// report of a repeated name, and the typed reads' errors.
#ifndef UZUJSON_SRC_SHOWN_NAME_H_
#define UZUJSON_SRC_SHOWN_NAME_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zu/detail/utf8_encode.h"
#include "zu/text.h"

namespace zu::detail {

// Returns the name as it can be shown in a message: UTF-8, with the quote,
// the backslash, control characters and lone surrogates as \u escapes, cut
// after 40 characters (a pair counts as one) and then followed by "...".
// Only failures call it, so it is inline here for its two homes rather than
// fast.
[[nodiscard]] inline std::string ShownName(std::u16string_view name) {
  constexpr std::size_t kShown = 40;
  std::string out;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < name.size(); ++i, ++shown) {
    if (shown == kShown) {
      out += "...";
      break;
    }
    std::uint32_t c = name[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    if (high && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00u);
      ++i;
    } else if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F ||
               (c >= 0xD800 && c <= 0xDFFF)) {
      out += "\\u" + IntToHex(c, 4);
      continue;
    }
    AppendUTF8Value(out, c);
  }
  return out;
}

}  // namespace zu::detail

#endif  // UZUJSON_SRC_SHOWN_NAME_H_
