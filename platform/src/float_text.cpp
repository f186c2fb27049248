// float_text.cpp - decimal text of 80-bit extended values.
#include "zu/float_text.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zu/detail/powers_of_ten.h"

namespace zu {
namespace {

// 128-bit products hold a 64-bit mantissa times 10^19.
__extension__ using u128 = unsigned __int128;

// The fields of an x87 extended value: 64 mantissa bits with an explicit
// integer bit, then the sign and the 15-bit biased exponent.
struct Extended {
  std::uint64_t Mantissa;
  bool Negative;
  int BiasedExponent;
};

constexpr int kExponentBias = 16383;
constexpr int kMaxBiasedExponent = 0x7FFF;

Extended Split(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof bytes);
  Extended x;
  std::memcpy(&x.Mantissa, bytes, sizeof x.Mantissa);
  std::uint16_t sign_exponent;
  std::memcpy(&sign_exponent, bytes + 8, sizeof sign_exponent);
  x.Negative = (sign_exponent & 0x8000u) != 0;
  x.BiasedExponent = sign_exponent & 0x7FFF;
  return x;
}

using detail::kIntPowersOfTen;

constexpr std::uint64_t kTen14 = kIntPowersOfTen[14];
constexpr std::uint64_t kTen15 = kIntPowersOfTen[15];
constexpr std::uint64_t kTen17 = kIntPowersOfTen[17];
constexpr std::uint64_t kTen18 = kIntPowersOfTen[18];

// Number of decimal digits of a non-zero value.
int DecimalLength(std::uint64_t v) {
  int n = 1;
  while (n < 20 && v >= kIntPowersOfTen[n]) ++n;
  return n;
}

// The first 18 significant digits of a positive value, as the integer
// nearest to value * 10^(18 - K), and K with 10^(K-1) <= value < 10^K.
struct Digits18 {
  std::uint64_t D;
  int K;
};

// Exact digits of mantissa * 2^(exponent - 63) (mantissa with its top bit
// set) in 128-bit integer arithmetic, for 0.01 <= value < 2^64. Returns false
// outside that range. Ties go to the even neighbour, like the slow path; the
// 15-digit text is the same for either neighbour of a tie, because a tie
// between ...499 and ...500 goes to ...500 under any rule that rounds half
// away from zero or to even.
bool ExactDigits(std::uint64_t mantissa, int exponent, Digits18& out) {
  if (exponent < -7 || exponent > 63) return false;
  const int q = 63 - exponent;  // fraction bits, 0 to 70
  int k;
  if (exponent >= 0) {
    k = DecimalLength(mantissa >> q);
  } else if (u128{mantissa} * 10 >= (u128{1} << q)) {
    k = 0;
  } else if (u128{mantissa} * 100 >= (u128{1} << q)) {
    k = -1;
  } else {
    return false;
  }
  std::uint64_t d;
  if (k <= 18) {
    // value * 10^(18-k) = mantissa * 10^(18-k) / 2^q; 10^19 * 2^64 < 2^128.
    const u128 p = u128{mantissa} * kIntPowersOfTen[18 - k];
    d = static_cast<std::uint64_t>(p >> q);
    if (q > 0) {
      const u128 rest = p & ((u128{1} << q) - 1);
      const u128 half = u128{1} << (q - 1);
      if (rest > half || (rest == half && (d & 1) != 0)) ++d;
    }
  } else {
    // 10^18 <= value < 2^64: at most 4 fraction bits and k of 19 or 20.
    const std::uint64_t divisor =
        (std::uint64_t{1} << q) * kIntPowersOfTen[k - 18];
    d = mantissa / divisor;
    const std::uint64_t twice_rest = 2 * (mantissa % divisor);
    if (twice_rest > divisor || (twice_rest == divisor && (d & 1) != 0)) ++d;
  }
  if (d == kTen18) {
    d = kTen17;
    ++k;
  }
  out = {d, k};
  return true;
}

// Digits of any positive finite value from the C library's correctly rounded
// "%.17Le" text (18 significant digits). The text is read without relying on
// the decimal point, which follows LC_NUMERIC; the rounding follows the
// current rounding mode, so round-to-nearest is put in place for the call.
Digits18 PrintedDigits(long double value) {
  char text[64];
  const int mode = std::fegetround();
  if (mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  const int length = std::snprintf(text, sizeof text, "%.17Le", value);
  if (mode != FE_TONEAREST) std::fesetround(mode);

  const char* end = text + (length > 0 ? length : 0);
  const char* e = end;
  while (e != text && e[-1] != 'e') --e;  // e: just past the exponent mark
  std::uint64_t d = 0;
  for (const char* p = text; p + 1 < e; ++p) {
    if (*p >= '0' && *p <= '9') d = d * 10 + static_cast<unsigned>(*p - '0');
  }
  int exponent = 0;
  const char* p = e;
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  std::from_chars(p, end, exponent);
  return {d, (negative ? -exponent : exponent) + 1};
}

// Writes the text of a finite non-zero value from its 18 digits.
char* WriteDigits(char* out, bool negative, Digits18 digits,
                  char decimal_separator) {
  // Keep 15 digits, rounding up when the 16th is 5 or more.
  std::uint64_t d = digits.D / 1000;
  int e = digits.K;
  if (digits.D % 1000 >= 500) ++d;
  if (d == kTen15) {
    d = kTen14;
    ++e;
  }
  char buf[16];
  std::to_chars(buf, buf + sizeof buf, d);  // always 15 digits
  int n = 15;
  while (buf[n - 1] == '0') --n;

  if (negative) *out++ = '-';
  if (e > 15 || e < -3) {
    *out++ = buf[0];
    if (n > 1) {
      *out++ = decimal_separator;
      out = std::copy(buf + 1, buf + n, out);
    }
    *out++ = 'E';
    return std::to_chars(out, out + 8, e - 1).ptr;
  }
  if (e <= 0) {
    *out++ = '0';
    *out++ = decimal_separator;
    out = std::fill_n(out, -e, '0');
    return std::copy(buf, buf + n, out);
  }
  if (n <= e) {
    out = std::copy(buf, buf + n, out);
    return std::fill_n(out, e - n, '0');
  }
  out = std::copy(buf, buf + e, out);
  *out++ = decimal_separator;
  return std::copy(buf + e, buf + n, out);
}

}  // namespace

char* WriteFloat(char* out, long double value, char decimal_separator) {
  const Extended x = Split(value);
  if (x.BiasedExponent == kMaxBiasedExponent) {
    // The integer bit does not take part: a pseudo-infinity is an infinity.
    if ((x.Mantissa << 1) != 0) return std::copy_n("NAN", 3, out);
    if (x.Negative) *out++ = '-';
    return std::copy_n("INF", 3, out);
  }
  if (x.BiasedExponent == 0 || x.Mantissa == 0) {
    *out++ = '0';
    return out;
  }
  // Encodings the FPU never produces (unnormals: integer bit clear with a
  // non-zero exponent) are read at the value their bits stand for; an x87
  // load may already have turned them into NaN before they got here.
  const int exponent = x.BiasedExponent - kExponentBias;

  // Integers below 10^15 are their own decimal text: 15 digits hold them
  // whole, so nothing is rounded and no trailing zero is dropped for good.
  if ((x.Mantissa >> 63) != 0 && exponent >= 0 && exponent <= 49 &&
      (x.Mantissa << (exponent + 1)) == 0) {
    const std::uint64_t integer = x.Mantissa >> (63 - exponent);
    if (integer < kTen15) {
      if (x.Negative) *out++ = '-';
      return std::to_chars(out, out + 16, integer).ptr;
    }
  }

  Digits18 digits;
  if ((x.Mantissa >> 63) != 0 && ExactDigits(x.Mantissa, exponent, digits)) {
    return WriteDigits(out, x.Negative, digits, decimal_separator);
  }
  // Rebuilt from the bits so that an unnormal prints at its value; exact,
  // because the value lies on the grid of the normal or denormal numbers.
  const long double magnitude =
      std::ldexp(static_cast<long double>(x.Mantissa), exponent - 63);
  return WriteDigits(out, x.Negative, PrintedDigits(magnitude),
                     decimal_separator);
}

std::string FloatToStr(long double value, char decimal_separator) {
  std::string out;
  AppendFloat(out, value, decimal_separator);
  return out;
}

void AppendFloat(std::string& out, long double value, char decimal_separator) {
  char text[kMaxFloatText];
  out.append(text, WriteFloat(text, value, decimal_separator));
}

}  // namespace zu
