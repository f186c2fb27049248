// utf8.cpp - standard UTF-8 for member names and string values.
#include "uZuJSON/utf8.h"

#include <cstddef>
#include <cstdint>

#include "name_units.h"
#include "zu/detail/utf8_encode.h"

namespace zu {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

constexpr bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // Only a starting size: a unit from U+0800 up takes three bytes, so the string may still grow.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // The bounds test must come before text[i + 1] is read; a high surrogate in last place falls
    // through to the replacement branch.
    if (IsHighSurrogate(unit) && i + 1 < text.size() &&
        IsLowSurrogate(text[i + 1])) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      detail::AppendUTF8Value(out, 0x10000 +
                                       ((std::uint32_t{unit} - 0xD800) << 10) +
                                       (std::uint32_t{text[i + 1]} - 0xDC00));
      // Steps over the low half, which the next pass would otherwise replace as unpaired.
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      detail::AppendUTF8Value(out, kReplacement);
    } else {
      detail::AppendUTF8Value(out, unit);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  // No sequence, and no ill-formed subpart, gives more units than bytes.
  std::u16string out(bytes.size(), u'\0');
  // Cuts the buffer to the units written: C3 A9 fills one of two.
  out.resize(detail::ReplacingUTF8Units(bytes, out.data()));
  return out;
}

}  // namespace zu
