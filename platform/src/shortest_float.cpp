// shortest_float.cpp - the shortest decimal text that reads back exactly.
#include "zu/float_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace zu {
namespace {

// Writes digits[0, n) with value 0.d1...dn * 10^k in the JSON form: plain
// when -5 <= k <= 21, otherwise one digit, the others after ".", then "e"
// and k - 1.
char* WriteForm(char* out, bool negative, const char* digits, int n, int k) {
  if (negative) *out++ = '-';
  if (k < -5 || k > 21) {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      out = std::copy(digits + 1, digits + n, out);
    }
    *out++ = 'e';
    return std::to_chars(out, out + 8, k - 1).ptr;
  }
  if (k <= 0) {
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, -k, '0');
    return std::copy(digits, digits + n, out);
  }
  if (n <= k) {
    out = std::copy(digits, digits + n, out);
    return std::fill_n(out, k - n, '0');
  }
  out = std::copy(digits, digits + k, out);
  *out++ = '.';
  return std::copy(digits + k, digits + n, out);
}

// Rewrites the scientific text of to_chars ("d.ddde+XX" after any sign) in
// the JSON form.
template <typename Float>
char* WriteFromScientific(char* out, Float value) {
  if (!std::isfinite(value)) return out;
  const bool negative = std::signbit(value);
  if (value == 0) {
    if (negative) *out++ = '-';
    *out++ = '0';
    return out;
  }
  char text[64];
  const char* end = std::to_chars(text, text + sizeof text, std::fabs(value),
                                  std::chars_format::scientific)
                        .ptr;
  char digits[32];
  int n = 0;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int exponent = 0;
  ++p;
  if (*p == '+') ++p;
  std::from_chars(p, end, exponent);
  while (n > 1 && digits[n - 1] == '0') --n;
  return WriteForm(out, negative, digits, n, exponent + 1);
}

}  // namespace

char* WriteShortestFloat(char* out, long double value) {
  return WriteFromScientific(out, value);
}

char* WriteShortestDouble(char* out, double value) {
  return WriteFromScientific(out, value);
}

std::string ShortestFloatToStr(long double value) {
  char text[kMaxShortestFloatText];
  return std::string(text, WriteShortestFloat(text, value));
}

std::string ShortestDoubleToStr(double value) {
  char text[kMaxShortestFloatText];
  return std::string(text, WriteShortestDouble(text, value));
}

}  // namespace zu
