// extended_bits.h - helpers for tests of 80-bit extended values.
#ifndef UZUJSON_TESTS_SUPPORT_EXTENDED_BITS_H_
#define UZUJSON_TESTS_SUPPORT_EXTENDED_BITS_H_

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace zu_test {

// The ten bytes of an extended value in hexadecimal, most significant first,
// so that the sign of zero and every mantissa bit count, which == does not.
inline std::string Bits(long double value) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &value, 10);
  std::string out;
  for (int i = 9; i >= 0; --i) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 15]);
  }
  return out;
}

// Builds an extended value from its mantissa (with the explicit integer bit)
// and its sign-and-exponent word.
inline long double FromBits(std::uint64_t mantissa,
                            std::uint16_t sign_exponent) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &mantissa, sizeof mantissa);
  std::memcpy(bytes + 8, &sign_exponent, sizeof sign_exponent);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The same from the sign, the biased exponent and the mantissa: also the
// encodings the FPU never makes (unnormals, pseudo-denormals,
// pseudo-infinities).
inline long double ExtendedOf(bool negative, std::uint16_t biased_exponent,
                              std::uint64_t mantissa) {
  return FromBits(mantissa, static_cast<std::uint16_t>(
                                biased_exponent | (negative ? 0x8000 : 0)));
}

// The value the fields stand for, in the usual encoding: also that of an
// encoding the FPU never makes, read as the library's writers read it (an
// unnormal or a pseudo-denormal is a multiple of the smallest subnormal, so
// the value is exact).
inline long double ValueOfFields(bool negative, std::uint16_t biased_exponent,
                                 std::uint64_t mantissa) {
  const int exponent = biased_exponent == 0 ? 1 : biased_exponent;
  const long double magnitude =
      std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
  return negative ? -magnitude : magnitude;
}

// A random unnormal (the integer bit clear under a non-zero exponent, down to
// mantissas of one bit) and the value its bits stand for.
struct Unnormal {
  std::uint64_t Mantissa;
  std::uint16_t BiasedExponent;
  long double Encoded;  // the unnormal itself
  long double Value;    // the same value in the usual encoding
};
inline Unnormal RandomUnnormal(std::mt19937_64& random) {
  const std::uint64_t mantissa =
      ((random() >> 1) | (std::uint64_t{1} << 62)) >> (random() % 63);
  const auto exponent = static_cast<std::uint16_t>(1 + random() % 0x7FFE);
  return {mantissa, exponent, FromBits(mantissa, exponent),
          ValueOfFields(false, exponent, mantissa)};
}

// glibc's strtold rounds correctly too; under the "C" locale it makes an
// oracle for the value of a number text, independent of the library.
class CLocaleOracle {
 public:
  CLocaleOracle() : FLocale(newlocale(LC_ALL_MASK, "C", nullptr)) {}
  ~CLocaleOracle() { freelocale(FLocale); }
  CLocaleOracle(const CLocaleOracle&) = delete;
  CLocaleOracle& operator=(const CLocaleOracle&) = delete;
  long double Convert(const std::string& text) const {
    return strtold_l(text.c_str(), nullptr, FLocale);
  }

 private:
  locale_t FLocale;
};

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_EXTENDED_BITS_H_
