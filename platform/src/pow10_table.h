// pow10_table.h - 192-bit approximations of the powers of ten, for the
// number conversions (private to the platform library; not installed).
#ifndef UZUJSON_PLATFORM_SRC_POW10_TABLE_H_
#define UZUJSON_PLATFORM_SRC_POW10_TABLE_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace zu::detail {

// 10^q = (Hi*2^128 + Mid*2^64 + Lo + delta) * 2^(BinaryExponent - 191), where
// 0 <= delta < kPowerOfTenError, and Hi's top bit is set (delta = 0 where the
// power is exact in 192 bits).
struct PowerOfTen {
  std::uint64_t Hi, Mid, Lo;
  // So 2^BinaryExponent <= 10^q < 2^(BinaryExponent+1).
  std::int32_t BinaryExponent;
};

// Every power is a coarse power 10^(kPowerOfTenStep * a) from the generated
// table (pow10_table.py writes pow10_table.cpp) times an exact fine power 10^b,
// 0 <= b < kPowerOfTenStep: 10^27 = 5^27 * 2^27 with 5^27 < 2^64, so each fine
// power is exact in 64 bits.
inline constexpr int kPowerOfTenStep = 28;
// The range covers the smallest subnormal (about 3.6e-4951) divided by a
// 38-digit integer, with a margin, and the largest finite value (about
// 1.19e4932) for writers of 18 digits and more.
inline constexpr int kMinPowerOfTen = -179 * kPowerOfTenStep;     // -5012
inline constexpr int kMaxPowerOfTen = 179 * kPowerOfTenStep - 1;  // 5011
inline constexpr std::size_t kCoarsePowerCount = 358;

// Why delta < 3. Let the coarse power be C + e1 with 0 <= e1 < 1 (it is
// truncated), and the fine power F, exact, with 2^63 <= F < 2^64. The product
// C*F has 255 or 256 bits; its top 192 bits are floor(C*F / 2^s) with s = 63 or
// 64. The true power, in those units, is (C*F + e1*F) / 2^s: the truncation of
// C*F adds less than 1, and e1*F / 2^s < 2^64 / 2^63 = 2. A coarse power that
// is exact (10^0, 10^28, 10^56) has e1 = 0, and a product that fits drops no
// bits, so every power exact in 192 bits (10^0 to 10^82) comes out exact.
inline constexpr std::uint64_t kPowerOfTenError = 3;

extern const std::array<PowerOfTen, kCoarsePowerCount> kCoarsePowersOfTen;

// 10^b = Mantissa * 2^(Exponent - 63) exactly, the top bit of Mantissa set,
// for b from 0 to kPowerOfTenStep - 1.
struct FinePowerOfTen {
  std::uint64_t Mantissa;
  std::int32_t Exponent;
};
inline constexpr std::array<FinePowerOfTen, kPowerOfTenStep> kFinePowersOfTen =
    [] {
      std::array<FinePowerOfTen, kPowerOfTenStep> powers{};
      std::uint64_t five = 1;  // 10^b = 5^b * 2^b
      for (int b = 0; b < kPowerOfTenStep; ++b) {
        powers[static_cast<std::size_t>(b)] = {
            five << std::countl_zero(five),
            b + static_cast<std::int32_t>(std::bit_width(five)) - 1};
        five *= 5;
      }
      return powers;
    }();

// Returns 10^q as 192 bits and a binary exponent; kMinPowerOfTen <= q <=
// kMaxPowerOfTen.
[[nodiscard]] inline PowerOfTen PowerOfTenAt(int q) noexcept {
  __extension__ using Uint128 = unsigned __int128;
  const auto offset = static_cast<unsigned>(q - kMinPowerOfTen);
  const PowerOfTen& coarse = kCoarsePowersOfTen[offset / kPowerOfTenStep];
  const unsigned b = offset % kPowerOfTenStep;
  if (b == 0) return coarse;
  const std::uint64_t fine = kFinePowersOfTen[b].Mantissa;
  // The 256-bit product coarse * fine, most significant limb first.
  const Uint128 lo = Uint128{coarse.Lo} * fine;
  const Uint128 mid = Uint128{coarse.Mid} * fine + (lo >> 64);
  const Uint128 hi = Uint128{coarse.Hi} * fine + (mid >> 64);
  auto p3 = static_cast<std::uint64_t>(hi >> 64);
  auto p2 = static_cast<std::uint64_t>(hi);
  auto p1 = static_cast<std::uint64_t>(mid);
  const auto p0 = static_cast<std::uint64_t>(lo);
  std::int32_t exponent = coarse.BinaryExponent + kFinePowersOfTen[b].Exponent;
  if ((p3 >> 63) != 0) {
    ++exponent;
  } else {
    p3 = (p3 << 1) | (p2 >> 63);
    p2 = (p2 << 1) | (p1 >> 63);
    p1 = (p1 << 1) | (p0 >> 63);
  }
  return PowerOfTen{p3, p2, p1, exponent};
}

}  // namespace zu::detail

#endif  // UZUJSON_PLATFORM_SRC_POW10_TABLE_H_
