// zu_test_util.h - small helpers shared by the test suites.
#ifndef UZUJSON_TESTS_SUPPORT_ZU_TEST_UTIL_H_
#define UZUJSON_TESTS_SUPPORT_ZU_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zu_test {

// Widens ASCII text one unit per byte.
inline std::u16string Wide(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

// Narrows text one byte per unit, keeping the low byte of each: meant for
// ASCII, where it undoes Wide.
inline std::string Narrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char16_t unit : text) out.push_back(static_cast<char>(unit));
  return out;
}

// Appends the UTF-8 bytes of `code_point`, one to four of them, written from
// the encoding's rules; a surrogate gives the three bytes of its value.
inline void AppendUTF8(std::string& out, std::uint32_t code_point) {
  const auto byte = [&out](std::uint32_t b) { out += static_cast<char>(b); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | (code_point >> 6));
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    byte(0xE0 | (code_point >> 12));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | (code_point >> 18));
    byte(0x80 | ((code_point >> 12) & 0x3F));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_ZU_TEST_UTIL_H_
