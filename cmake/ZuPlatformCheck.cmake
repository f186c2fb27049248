# ZuPlatformCheck.cmake - stops the configure early when long double is not
# the x87 80-bit extended type: the numbers, their text and the parser's fast
# path work on its 64-bit significand and 15-bit exponent, and nothing else
# would build or give the same bits. The public headers assert the same, so a
# project that uses an installed copy with another compiler stops at its
# first include.
include(CheckCXXSourceCompiles)

set(_zu_x87_source [=[
#include <limits>
static_assert(std::numeric_limits<long double>::digits == 64 &&
              std::numeric_limits<long double>::max_exponent == 16384);
int main() { return 0; }
]=])
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("${_zu_x87_source}" UZUJSON_X87_LONG_DOUBLE)
unset(CMAKE_REQUIRED_QUIET)

if(NOT UZUJSON_X87_LONG_DOUBLE)
  # The digits are written into an object file as text, which the configure
  # reads back without running anything (so it works when cross-compiling).
  set(_zu_digits_dir "${PROJECT_BINARY_DIR}/CMakeFiles/uzujson_long_double")
  file(WRITE "${_zu_digits_dir}/digits.cpp" [=[
#include <limits>
constexpr int kDigits = std::numeric_limits<long double>::digits;
extern const char kZuLongDoubleDigits[];
const char kZuLongDoubleDigits[] = {
    'Z', 'U', '_', 'D', 'I', 'G', 'I', 'T', 'S', '[',
    static_cast<char>('0' + kDigits / 100 % 10),
    static_cast<char>('0' + kDigits / 10 % 10),
    static_cast<char>('0' + kDigits % 10), ']', '\0'};
]=])
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  try_compile(_zu_digits_built "${_zu_digits_dir}/build"
    SOURCES "${_zu_digits_dir}/digits.cpp"
    CXX_STANDARD 20
    COPY_FILE "${_zu_digits_dir}/digits.a")
  unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
  set(_zu_digits "")
  if(_zu_digits_built)
    file(STRINGS "${_zu_digits_dir}/digits.a" _zu_digits
      REGEX "ZU_DIGITS\\[[0-9][0-9][0-9]\\]" LIMIT_COUNT 1)
    string(REGEX REPLACE ".*ZU_DIGITS\\[0*([0-9]+)\\].*" "\\1" _zu_digits
      "${_zu_digits}")
  endif()
  if(_zu_digits STREQUAL "")
    set(_zu_found "is another type")
  else()
    set(_zu_found "has ${_zu_digits} digits")
  endif()
  # Forget the failed result, so that a configure with another compiler or
  # other flags checks again.
  unset(UZUJSON_X87_LONG_DOUBLE CACHE)
  message(FATAL_ERROR
    "uZuJSON needs long double to be the x87 80-bit extended type (x86 and "
    "x86-64 with GCC or Clang); this compiler's long double ${_zu_found}")
endif()
