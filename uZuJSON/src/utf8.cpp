// utf8.cpp - standard UTF-8 for member names and string values.
#include "uZuJSON/utf8.h"

#include <cstddef>
#include <cstdint>

#include "utf8_sequence.h"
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
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() &&
        IsLowSurrogate(text[i + 1])) {
      detail::AppendUTF8Value(out, 0x10000 +
                                       ((std::uint32_t{unit} - 0xD800) << 10) +
                                       (std::uint32_t{text[i + 1]} - 0xDC00));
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
  std::u16string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    std::uint32_t c = 0;
    const int length = detail::ReadUTF8Sequence(s + i, n - i, c);
    if (length <= 0) {
      // A byte that starts no sequence is alone the maximal ill-formed
      // subpart; otherwise the bytes up to the one that does not fit form
      // one, and that byte starts afresh.
      out.push_back(kReplacement);
      i += length < 0 ? static_cast<std::size_t>(-length) : 1;
      continue;
    }
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace zu
