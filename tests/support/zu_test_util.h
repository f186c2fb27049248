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

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_ZU_TEST_UTIL_H_
