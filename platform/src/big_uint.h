// big_uint.h - unsigned integers of any size, for the exact number
// conversions (private to the platform library; not installed).
#ifndef UZUJSON_PLATFORM_SRC_BIG_UINT_H_
#define UZUJSON_PLATFORM_SRC_BIG_UINT_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "zu/detail/powers_of_ten.h"

namespace zu::detail {

// Unsigned 128-bit arithmetic for the limb products.
__extension__ using Uint128 = unsigned __int128;

// An unsigned integer of any size: 64-bit limbs, least significant first,
// no zero limb at the top.
class BigUInt {
 public:
  explicit BigUInt(std::uint64_t value) {
    if (value != 0) FLimbs.push_back(value);
  }

  [[nodiscard]] bool IsZero() const noexcept { return FLimbs.empty(); }

  // this = this * factor + addend.
  void MulAdd(std::uint64_t factor, std::uint64_t addend) {
    std::uint64_t carry = addend;
    for (std::uint64_t& limb : FLimbs) {
      const Uint128 v = Uint128{limb} * factor + carry;
      limb = static_cast<std::uint64_t>(v);
      carry = static_cast<std::uint64_t>(v >> 64);
    }
    if (carry != 0) FLimbs.push_back(carry);
  }

  void MulPow10(std::int64_t exponent) {
    constexpr std::int64_t kStep =
        static_cast<std::int64_t>(kIntPowersOfTen.size()) - 1;
    for (; exponent >= kStep; exponent -= kStep) {
      MulAdd(kIntPowersOfTen[kStep], 0);
    }
    if (exponent > 0) {
      MulAdd(kIntPowersOfTen[static_cast<std::size_t>(exponent)], 0);
    }
  }

  void ShiftLeft(std::int64_t bits) {
    if (IsZero() || bits == 0) return;
    const auto limbs = static_cast<std::size_t>(bits / 64);
    const auto rest = static_cast<unsigned>(bits % 64);
    if (rest != 0) {
      std::uint64_t carry = 0;
      for (std::uint64_t& limb : FLimbs) {
        const std::uint64_t next = limb >> (64 - rest);
        limb = (limb << rest) | carry;
        carry = next;
      }
      if (carry != 0) FLimbs.push_back(carry);
    }
    FLimbs.insert(FLimbs.begin(), limbs, 0u);
  }

  // Shifts this right so that at most `bits` bits remain (rounding down) and
  // returns by how many bits it shifted.
  std::int64_t KeepTopBits(std::int64_t bits) {
    const std::int64_t shift = BitLength() - bits;
    if (shift <= 0) return 0;
    const auto limbs = static_cast<std::size_t>(shift / 64);
    const auto rest = static_cast<unsigned>(shift % 64);
    FLimbs.erase(FLimbs.begin(),
                 FLimbs.begin() + static_cast<std::ptrdiff_t>(limbs));
    if (rest != 0) {
      for (std::size_t i = 0; i < FLimbs.size(); ++i) {
        const std::uint64_t next = i + 1 < FLimbs.size() ? FLimbs[i + 1] : 0u;
        FLimbs[i] = (FLimbs[i] >> rest) | (next << (64 - rest));
      }
      if (FLimbs.back() == 0) FLimbs.pop_back();
    }
    return shift;
  }

  // Returns the top `bits` bits of `source` (rounding down) and sets `shift`
  // to the number of bits below them; copies only what it keeps.
  [[nodiscard]] static BigUInt TopBits(const BigUInt& source, std::int64_t bits,
                                       std::int64_t& shift) {
    shift = std::max<std::int64_t>(0, source.BitLength() - bits);
    BigUInt top(0);
    top.FLimbs.assign(
        source.FLimbs.begin() + static_cast<std::ptrdiff_t>(shift / 64),
        source.FLimbs.end());
    (void)top.KeepTopBits(bits);  // the rest of the shift, below 64
    return top;
  }

  // Returns the 128 bits of this from bit `shift` up; the bits above them
  // must be zero.
  [[nodiscard]] Uint128 Bits128(std::int64_t shift) const noexcept {
    Uint128 result = 0;
    for (int k = 2; k >= 0; --k) {
      // Limb i of this contributes to the result from bit 64*i - shift.
      const std::int64_t at = shift / 64 + k;
      if (at >= static_cast<std::int64_t>(FLimbs.size())) continue;
      const Uint128 limb = FLimbs[static_cast<std::size_t>(at)];
      const std::int64_t offset = at * 64 - shift;  // from -63 to 128
      if (offset >= 128) continue;
      result |= offset >= 0 ? limb << offset : limb >> -offset;
    }
    return result;
  }

  [[nodiscard]] std::int64_t BitLength() const noexcept {
    if (IsZero()) return 0;
    return static_cast<std::int64_t>(FLimbs.size() - 1) * 64 +
           static_cast<std::int64_t>(std::bit_width(FLimbs.back()));
  }

  [[nodiscard]] int Compare(const BigUInt& other) const noexcept {
    if (FLimbs.size() != other.FLimbs.size()) {
      return FLimbs.size() < other.FLimbs.size() ? -1 : 1;
    }
    for (std::size_t i = FLimbs.size(); i-- > 0;) {
      if (FLimbs[i] != other.FLimbs[i]) {
        return FLimbs[i] < other.FLimbs[i] ? -1 : 1;
      }
    }
    return 0;
  }

  // this = this + other.
  void Add(const BigUInt& other) {
    if (FLimbs.size() < other.FLimbs.size()) {
      FLimbs.resize(other.FLimbs.size(), 0u);
    }
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < FLimbs.size(); ++i) {
      if (i >= other.FLimbs.size() && carry == 0) return;
      const Uint128 v = Uint128{FLimbs[i]} + carry +
                        (i < other.FLimbs.size() ? other.FLimbs[i] : 0u);
      FLimbs[i] = static_cast<std::uint64_t>(v);
      carry = static_cast<std::uint64_t>(v >> 64);
    }
    if (carry != 0) FLimbs.push_back(carry);
  }

  // this = this * other, by schoolbook multiplication.
  void Multiply(const BigUInt& other) {
    if (IsZero() || other.IsZero()) {
      FLimbs.clear();
      return;
    }
    std::vector<std::uint64_t> product(FLimbs.size() + other.FLimbs.size(), 0u);
    for (std::size_t i = 0; i < FLimbs.size(); ++i) {
      std::uint64_t carry = 0;
      const std::uint64_t a = FLimbs[i];
      for (std::size_t j = 0; j < other.FLimbs.size(); ++j) {
        const Uint128 v = Uint128{a} * other.FLimbs[j] + product[i + j] + carry;
        product[i + j] = static_cast<std::uint64_t>(v);
        carry = static_cast<std::uint64_t>(v >> 64);
      }
      product[i + other.FLimbs.size()] = carry;
    }
    if (product.back() == 0) product.pop_back();
    FLimbs = std::move(product);
  }

  // this = this - other; other must not be larger.
  void Subtract(const BigUInt& other) noexcept {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < FLimbs.size(); ++i) {
      const std::uint64_t sub = i < other.FLimbs.size() ? other.FLimbs[i] : 0;
      const std::uint64_t limb = FLimbs[i];
      const std::uint64_t diff = limb - sub - borrow;
      borrow = (limb < sub || (limb == sub && borrow != 0)) ? 1 : 0;
      FLimbs[i] = diff;
    }
    while (!FLimbs.empty() && FLimbs.back() == 0) FLimbs.pop_back();
  }

 private:
  std::vector<std::uint64_t> FLimbs;
};

}  // namespace zu::detail

#endif  // UZUJSON_PLATFORM_SRC_BIG_UINT_H_
