// utf8_encode.h - the one UTF-8 encoder of a single value, for the text
// conversions, the parser's escapes and the generator's strings.
//
// Internal: not installed, reached only by the platform's and the library's
// sources; inline so that the generator and the parser keep it in their
// loops.
#ifndef UZUJSON_ZU_DETAIL_UTF8_ENCODE_H_
#define UZUJSON_ZU_DETAIL_UTF8_ENCODE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace zu::detail {

// The most bytes `EncodeUTF8` writes.
inline constexpr std::size_t kMaxUTF8Bytes = 4;

// Writes the UTF-8 bytes of `value`, from 0 to 0x1FFFFF, at `out`, which has
// room for `kMaxUTF8Bytes`, and returns the end: one byte below 0x80, two
// below 0x800, three below 0x10000, four above. Surrogate values take the
// three-byte form like any other value, so a UTF-16 code unit can be encoded
// on its own.
[[nodiscard]] inline char* EncodeUTF8(char* out, std::uint32_t value) noexcept {
  if (value < 0x80) {
    *out++ = static_cast<char>(value);
  } else if (value < 0x800) {
    *out++ = static_cast<char>(0xC0 | (value >> 6));
    *out++ = static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (value >> 12));
    *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (value & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (value >> 18));
    *out++ = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (value & 0x3F));
  }
  return out;
}

// Appends the bytes `EncodeUTF8` writes for `value` to `out`.
inline void AppendUTF8Value(std::string& out, std::uint32_t value) {
  char bytes[kMaxUTF8Bytes];
  out.append(bytes, EncodeUTF8(bytes, value));
}

}  // namespace zu::detail

#endif  // UZUJSON_ZU_DETAIL_UTF8_ENCODE_H_
