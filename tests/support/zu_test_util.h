// zu_test_util.h - small helpers shared by the test suites.
#ifndef UZUJSON_TESTS_SUPPORT_ZU_TEST_UTIL_H_
#define UZUJSON_TESTS_SUPPORT_ZU_TEST_UTIL_H_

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

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_ZU_TEST_UTIL_H_
