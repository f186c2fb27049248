// decimal_digits.h - decimal digits of integers, eight at a time, and the
// text the number format gives an integer below 10^15.
//
// Internal: not installed, reached only by the platform's and the library's
// sources (both number writers, and the generator, which writes the most
// frequent numbers, integers, without a call).
#ifndef UZUJSON_ZU_DETAIL_DECIMAL_DIGITS_H_
#define UZUJSON_ZU_DETAIL_DECIMAL_DIGITS_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zu/detail/extended_fields.h"
#include "zu/detail/powers_of_ten.h"

namespace zu::detail {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "7475767778798081828384858687888990919293949596979899";

// The two digits of v < 100.
[[nodiscard]] inline const char* DigitPair(std::uint64_t v) noexcept {
  return kDigitPairs + 2 * static_cast<std::size_t>(v);
}

// Number of decimal digits of v (0 for 0).
[[nodiscard]] inline int DecimalLength(std::uint64_t v) noexcept {
  // bit_width * log10(2) rounded up, at most one too many.
  const int guess = (static_cast<int>(std::bit_width(v)) * 1233 + 4095) >> 12;
  return guess -
         (guess > 0 && v < kIntPowersOfTen[static_cast<std::size_t>(guess - 1)]
              ? 1
              : 0);
}

// The eight decimal digits of n < 10^8 as ASCII, the first in the lowest
// byte: both halves of four digits, then their pairs, then their digits are
// split in parallel lanes of one 64-bit word. The divisions by 100 and 10
// are exact as multiplications for lanes below 10^4 (x * 10486 >> 20) and
// below 100 (x * 103 >> 10), and no lane's product reaches the next lane.
[[gnu::always_inline]] inline std::uint64_t EightDigits(
    std::uint32_t n) noexcept {
  std::uint64_t v = (n / 10000) | (std::uint64_t{n % 10000} << 32);
  const std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007F0000007Fu;
  v = ((v - hundreds * 100) << 16) | hundreds;
  const std::uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000Fu;
  v = ((v - tens * 10) << 8) | tens;
  return v + 0x3030303030303030u;
}

// The room `WriteDecimal` needs: it stores whole blocks of eight digits.
inline constexpr std::size_t kDecimalRoom = 24;

// Writes the decimal digits of `v` ("0" for zero, no leading zeros) at
// `out`, which must have room for `kDecimalRoom` bytes, and returns the end
// of the digits; the bytes after them may be overwritten. The same digits as
// `std::to_chars`, a block of eight from one word.
[[nodiscard, gnu::always_inline]] inline char* WriteDecimal(
    char* out, std::uint64_t v) noexcept {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kTen8 = 100000000;
  // The length comes from `v` itself, not from the leading block: a writer
  // whose next byte goes at the end waits for the length alone.
  const int length = std::max(DecimalLength(v), 1);
  // The leading block, below 10^8, of `head` digits: its leading zeros are
  // the lowest bytes of its word.
  const auto lead = [out](std::uint64_t block, int head) {
    const std::uint64_t word =
        EightDigits(static_cast<std::uint32_t>(block)) >> (8 * (8 - head));
    std::memcpy(out, &word, sizeof word);
  };
  const auto eight = [](char* at, std::uint64_t block) {
    const std::uint64_t word = EightDigits(static_cast<std::uint32_t>(block));
    std::memcpy(at, &word, sizeof word);
  };
  if (v < kTen8) {
    lead(v, length);
  } else if (v < kTen8 * kTen8) {
    lead(v / kTen8, length - 8);
    eight(out + length - 8, v % kTen8);
  } else {
    const std::uint64_t high = v / kTen8;
    lead(high / kTen8, length - 16);
    eight(out + length - 16, high % kTen8);
    eight(out + length - 8, v % kTen8);
  }
  return out + length;
}

// The text the number format (`FloatToStr`) gives a value that is an
// integer from 1 to 10^15 - 1 in magnitude: its digits, "-" first when it is
// negative, which 15 significant digits hold whole. Writes it at `out`,
// which must have room for `kDecimalRoom` + 1 bytes, and returns its end;
// returns null and writes nothing for any other value (zero, fractions,
// larger magnitudes, NaN and infinities, and encodings the FPU never makes).
[[nodiscard]] inline char* WriteIntegerText(char* out,
                                            const Extended& x) noexcept {
  const int exponent = x.BiasedExponent - kExponentBias;
  if ((x.Mantissa >> 63) == 0 || exponent < 0 || exponent > 49 ||
      (x.Mantissa << (exponent + 1)) != 0) {
    return nullptr;
  }
  const std::uint64_t integer = x.Mantissa >> (63 - exponent);
  if (integer >= kIntPowersOfTen[15]) return nullptr;
  *out = '-';
  return WriteDecimal(out + (x.Negative ? 1 : 0), integer);
}

}  // namespace zu::detail

#endif  // UZUJSON_ZU_DETAIL_DECIMAL_DIGITS_H_
