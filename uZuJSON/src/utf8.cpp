// utf8.cpp - standard UTF-8 for member names and string values.
#include "uZuJSON/utf8.h"

#include <cstddef>
#include <cstdint>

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
    // The well-formed sequences: how many continuation bytes follow the lead
    // byte, and the range of the first of them, which rules out over-long
    // forms, encoded surrogates and values above U+10FFFF. The later
    // continuation bytes are always 80 to BF.
    int follow = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::uint32_t c = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      follow = 1;
      c = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      follow = 2;
      c = b & 0x0Fu;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      follow = 3;
      c = b & 0x07u;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      // A continuation byte standing first, C0, C1 or F5 to FF: alone it is
      // the maximal ill-formed subpart.
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < follow; ++k, ++j) {
      if (j >= n || s[j] < low || s[j] > high) {
        complete = false;
        break;
      }
      c = (c << 6) | (s[j] & 0x3Fu);
      low = 0x80;
      high = 0xBF;
    }
    if (!complete) {
      // The bytes up to the one that does not fit form one subpart; that
      // byte starts afresh.
      out.push_back(kReplacement);
      i = j;
      continue;
    }
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i = j;
  }
  return out;
}

}  // namespace zu
