// utf8_sequence.h - the one reader of a single well-formed UTF-8 sequence,
// shared by the decoding of UTF-8 names and texts (name_units.cpp, which
// `Utf8ToUtf16` uses) and the strict parser's strings.
#ifndef UZUJSON_SRC_UTF8_SEQUENCE_H_
#define UZUJSON_SRC_UTF8_SEQUENCE_H_

#include <cstddef>
#include <cstdint>

namespace zu::detail {

// Reads the sequence whose lead byte, from 0x80 up, is at `s`, with `n`
// bytes (at least one) from `s` to the end of the text. A well-formed
// sequence (two to four bytes, no over-long form, no encoded surrogate,
// nothing above U+10FFFF) gives its length, and its code point in `value`.
// An ill-formed one gives minus the index of the first byte that cannot
// belong to it: 0 for a byte that no sequence starts with (a continuation
// byte, C0, C1, F5 to FF), 1 to 3 for a later byte out of range, or `n`
// when the text ends first. The lead byte and the continuation bytes before
// that index are the maximal ill-formed subpart.
[[nodiscard]] inline int ReadUTF8Sequence(const unsigned char* s, std::size_t n,
                                          std::uint32_t& value) noexcept {
  const unsigned char b = s[0];
  // How many continuation bytes follow the lead byte, and the range of the
  // first of them, which rules out over-long forms, encoded surrogates and
  // values above U+10FFFF. The later continuation bytes are always 80 to BF.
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
    return 0;
  }
  for (int k = 1; k <= follow; ++k) {
    if (static_cast<std::size_t>(k) >= n || s[k] < low || s[k] > high) {
      return -k;
    }
    c = (c << 6) | (s[k] & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  value = c;
  return follow + 1;
}

}  // namespace zu::detail

#endif  // UZUJSON_SRC_UTF8_SEQUENCE_H_
