// failing_new.h - a global operator new that can be told to fail, and a count
// of live allocations, for the allocation-failure tests.
//
// Only a test executable that links failing_new.cpp gets the replacement; it
// works in every build (no sanitizer needed to count leaks) and under the
// sanitizers, which still see every block through malloc and free.
#ifndef UZUJSON_TESTS_SUPPORT_FAILING_NEW_H_
#define UZUJSON_TESTS_SUPPORT_FAILING_NEW_H_

#include <cstdint>

namespace zu_test {

/// How an armed failure behaves once it has fired.
enum class FailureMode {
  kOnce,       ///< only the chosen allocation fails; later ones succeed
  kFromThenOn  ///< the chosen allocation and every later one fail
};

/// Makes the `n`-th allocation from now fail (1 is the very next one): the
/// throwing forms of operator new call the new-handler and try again when
/// one is set, and throw `std::bad_alloc` otherwise; the nothrow forms
/// return null. `n` of 0 disarms.
void ArmAllocationFailure(std::int64_t n, FailureMode mode);

/// Disarms; returns whether the armed failure fired since it was armed.
bool DisarmAllocationFailure();

/// Returns the number of blocks from operator new not yet given back.
[[nodiscard]] std::int64_t LiveAllocations();

/// Arms a failure for its lifetime; `Fired` tells whether it fired.
class ScopedAllocationFailure {
 public:
  ScopedAllocationFailure(std::int64_t n, FailureMode mode) {
    ArmAllocationFailure(n, mode);
  }
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
  ~ScopedAllocationFailure() { (void)Disarm(); }

  /// Disarms early and returns whether the failure fired; later calls return
  /// the same answer.
  bool Disarm() {
    if (FArmed) {
      FFired = DisarmAllocationFailure();
      FArmed = false;
    }
    return FFired;
  }

 private:
  bool FArmed = true;
  bool FFired = false;
};

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_FAILING_NEW_H_
