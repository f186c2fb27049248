// scoped_separator.h - runs a test under a chosen Variant decimal separator.
#ifndef UZUJSON_TESTS_SUPPORT_SCOPED_SEPARATOR_H_
#define UZUJSON_TESTS_SUPPORT_SCOPED_SEPARATOR_H_

#include "zu/variant.h"

namespace zu_test {

// Sets the process-wide decimal separator for the lifetime of the object and
// puts the previous one back afterwards, so that no test depends on the
// locale of the machine that runs it.
class ScopedDecimalSeparator {
 public:
  explicit ScopedDecimalSeparator(char separator)
      : FPrevious(zu::DefaultDecimalSeparator()) {
    zu::SetDefaultDecimalSeparator(separator);
  }
  ScopedDecimalSeparator(const ScopedDecimalSeparator&) = delete;
  ScopedDecimalSeparator& operator=(const ScopedDecimalSeparator&) = delete;
  ~ScopedDecimalSeparator() { zu::SetDefaultDecimalSeparator(FPrevious); }

 private:
  char FPrevious;
};

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_SCOPED_SEPARATOR_H_
