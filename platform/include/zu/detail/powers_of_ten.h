// powers_of_ten.h - the powers of ten that the number conversions share.
//
// Internal to the library: the number reading and writing code and the
// parser include it. It is installed only because the inline exact scaling in
// zu/str_to_float.h needs it; it is no part of the interface and may change
// without notice. (Internal helpers that no installed header needs live in
// platform/internal/ and are not installed.)
#ifndef UZUJSON_ZU_DETAIL_POWERS_OF_TEN_H_
#define UZUJSON_ZU_DETAIL_POWERS_OF_TEN_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace zu::detail {

// 10^0 to 10^19, every power of ten below 2^64.
inline constexpr std::array<std::uint64_t, 20> kIntPowersOfTen = {
    1u,
    10u,
    100u,
    1000u,
    10000u,
    100000u,
    1000000u,
    10000000u,
    100000000u,
    1000000000u,
    10000000000u,
    100000000000u,
    1000000000000u,
    10000000000000u,
    100000000000000u,
    1000000000000000u,
    10000000000000000u,
    100000000000000000u,
    1000000000000000000u,
    10000000000000000000u};

// 10^27 = 5^27 * 2^27 with 5^27 < 2^64: the powers of ten up to here are
// exact in the 64-bit mantissa of an extended value.
inline constexpr std::int64_t kMaxExactPower = 27;

// 10^0 to 10^27 as extended values. Each is exact: the integer powers convert
// exactly, and the larger ones are exact products of two of them.
inline constexpr std::array<long double, kMaxExactPower + 1> kExactPowersOfTen =
    [] {
      constexpr std::size_t kLastInt = kIntPowersOfTen.size() - 1;
      std::array<long double, kMaxExactPower + 1> powers{};
      for (std::size_t k = 0; k < powers.size(); ++k) {
        powers[k] =
            k <= kLastInt
                ? static_cast<long double>(kIntPowersOfTen[k])
                : static_cast<long double>(kIntPowersOfTen[kLastInt]) *
                      static_cast<long double>(kIntPowersOfTen[k - kLastInt]);
      }
      return powers;
    }();
static_assert(kExactPowersOfTen[19] == 1e19L &&
              kExactPowersOfTen[20] == 1e20L && kExactPowersOfTen[27] == 1e27L);

}  // namespace zu::detail

#endif  // UZUJSON_ZU_DETAIL_POWERS_OF_TEN_H_
