// str_to_float.cpp - correctly rounded decimal text to 80-bit extended values.
#include "zu/str_to_float.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "big_uint.h"
#include "pow10_table.h"
#include "zu/exceptions.h"

namespace zu {
namespace {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the conversion rounds to the x87 80-bit extended format");

// The exponent read so far at which no further exponent digit is taken.
constexpr int kExponentStop = 500;

// Every integer of up to 19 digits is below 2^64, so it converts exactly.
constexpr std::int64_t kMaxFastDigits = 19;

// The largest finite value is (2^64 - 1) * 2^16320, about 1.19e4932, and the
// smallest subnormal is 2^-16445: a value is the 64-bit integer R times 2^q
// with q from kMinQuantum to kMaxQuantum.
constexpr std::int64_t kMinQuantum = -16445;
constexpr std::int64_t kMaxQuantum = 16320;
// A value of 10^kMaxDecimalExponent or more overflows; one below
// 10^kMinDecimalExponent (about half the smallest subnormal, 1.8e-4951)
// becomes zero.
constexpr std::int64_t kMaxDecimalExponent = 4933;
constexpr std::int64_t kMinDecimalExponent = -4951;

// Every point halfway between two neighbouring extended values (and the
// points where rounding turns to zero and to infinity, which are halfway
// points too), (2R + 1) * 2^(q - 1) with R < 2^64 and q from kMinQuantum to
// kMaxQuantum, has a finite decimal expansion of at most this many
// significant digits. For q >= 1 it is an integer below 2^16385 < 10^4933.
// Otherwise it is (2R + 1) * 5^k / 10^k with k = 1 - q <= 16446, whose
// numerator is odd, so it ends in a non-zero digit, and below 2^65 * 5^16446
// < 10^11515 (65 log 2 + 16446 log 5 = 11514.83): it has at most 11,515
// digits, and (2^65 - 1) * 2^-16446, at the top of the lowest binade, has
// that many.
constexpr std::int64_t kMaxHalfwayDigits = 11515;

// A standard number's exponent is read exactly up to this size; beyond it,
// it is held there. That puts every text that fits in memory (shorter than
// 2^58 bytes: more than a 57-bit address space holds) far out of range
// either way, and keeps ten times it, and the exponent plus or minus the
// digit counts, well inside 64 bits.
constexpr std::int64_t kExponentHold = 400'000'000'000'000'000;

using detail::kExactPowersOfTen;
using detail::kIntPowersOfTen;
using detail::kMaxExactPower;

[[noreturn]] void Reject(std::string_view text) {
  throw EConvertError("'" + std::string(text) +
                      "' is not a valid floating point value");
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves `p` past a "+" or "-" there and tells whether it was "-".
inline bool TakeSign(const char*& p, const char* end) noexcept {
  if (p == end || (*p != '+' && *p != '-')) return false;
  return *p++ == '-';
}

using detail::BigUInt;
using detail::Uint128;

// The digits of a number text before its exponent, the decimal point left
// out: digit i is in the integer part for i < IntCount, then in the
// fraction part.
struct Digits {
  const char* Int;
  std::int64_t IntCount;
  const char* Frac;
  std::int64_t FracCount;

  [[nodiscard]] std::int64_t Count() const noexcept {
    return IntCount + FracCount;
  }
  [[nodiscard]] unsigned At(std::int64_t i) const noexcept {
    const char c = i < IntCount ? Int[i] : Frac[i - IntCount];
    return static_cast<unsigned>(c - '0');
  }
};

// Returns the integer of the digits from `first` to `last` (both included),
// at most 19 of them.
std::uint64_t SmallInt(const Digits& digits, std::int64_t first,
                       std::int64_t last) noexcept {
  std::uint64_t value = 0;
  for (std::int64_t i = first; i <= last; ++i) {
    value = value * 10 + digits.At(i);
  }
  return value;
}

BigUInt BigInt(const Digits& digits, std::int64_t first, std::int64_t last) {
  BigUInt value(0);
  std::int64_t i = first;
  for (; last - i + 1 >= kMaxFastDigits; i += kMaxFastDigits) {
    value.MulAdd(kIntPowersOfTen[kMaxFastDigits],
                 SmallInt(digits, i, i + kMaxFastDigits - 1));
  }
  if (i <= last) {
    value.MulAdd(kIntPowersOfTen[last - i + 1], SmallInt(digits, i, last));
  }
  return value;
}

// ---- The rounding of an approximation -------------------------------------
//
// A value is rounded from an approximation P * 2^unit, P an integer of a few
// 64-bit limbs, known to lie below the true value by less than 2^error_bits
// units (or to be exact). With e the binary exponent of P * 2^unit, the value
// is R * 2^q with q = max(e - 63, kMinQuantum), so the bits of P from k = q -
// unit up give R and those below decide the rounding: below the halfway point
// 2^(k-1) by at least 2^error_bits, it rounds down; above it, up. Rounding up
// from just below 2^(k) carries into the next binade, which is also right
// when the error would have put the true value there. The approximation that
// cannot decide leaves the exact comparison with the halfway point
// (2R + 1) * 2^(q-1).

enum class Rounding { kDown, kUp, kTie, kUndecided, kOverflow };

// The candidates of a value: R * 2^Quantum and (R + 1) * 2^Quantum.
struct Candidate {
  std::uint64_t R;
  std::int64_t Quantum;
};

// An unsigned integer of up to five limbs, least significant first; the
// bits above the last limb are zero.
struct Limbs {
  std::array<std::uint64_t, 5> L{};
  int Count = 0;

  [[nodiscard]] bool Bit(std::int64_t i) const noexcept {
    if (i >= 64 * std::int64_t{Count}) return false;
    return ((L[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1u) != 0;
  }
  // The bits [from, from + 64) as an integer.
  [[nodiscard]] std::uint64_t Bits64(std::int64_t from) const noexcept {
    std::uint64_t result = 0;
    const std::int64_t at = from / 64;
    const auto rest = static_cast<unsigned>(from % 64);
    if (at < Count) result = L[static_cast<std::size_t>(at)] >> rest;
    if (rest != 0 && at + 1 < Count) {
      result |= L[static_cast<std::size_t>(at + 1)] << (64 - rest);
    }
    return result;
  }
  // Whether any bit in [from, to) is set.
  [[nodiscard]] bool AnySet(std::int64_t from, std::int64_t to) const noexcept {
    to = std::min<std::int64_t>(to, 64 * std::int64_t{Count});
    for (std::int64_t i = from; i < to;) {
      const auto rest = static_cast<unsigned>(i % 64);
      const std::int64_t take = std::min<std::int64_t>(64 - rest, to - i);
      const std::uint64_t mask =
          take == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << take) - 1);
      if (((L[static_cast<std::size_t>(i / 64)] >> rest) & mask) != 0) {
        return true;
      }
      i += take;
    }
    return false;
  }
  // Whether every bit in [from, to) is set (true for an empty range).
  [[nodiscard]] bool AllSet(std::int64_t from, std::int64_t to) const noexcept {
    if (from >= to) return true;
    if (to > 64 * std::int64_t{Count}) return false;
    for (std::int64_t i = from; i < to;) {
      const auto rest = static_cast<unsigned>(i % 64);
      const std::int64_t take = std::min<std::int64_t>(64 - rest, to - i);
      const std::uint64_t mask =
          take == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << take) - 1);
      if (((L[static_cast<std::size_t>(i / 64)] >> rest) & mask) != mask) {
        return false;
      }
      i += take;
    }
    return true;
  }
  [[nodiscard]] std::int64_t BitLength() const noexcept {
    for (int i = Count; i-- > 0;) {
      if (L[static_cast<std::size_t>(i)] != 0) {
        return 64 * std::int64_t{i} + static_cast<std::int64_t>(std::bit_width(
                                          L[static_cast<std::size_t>(i)]));
      }
    }
    return 0;
  }
};

// Returns a * b for a of `na` and b of `nb` limbs, na + nb <= 5.
Limbs Multiply(const std::uint64_t* a, std::size_t na, const std::uint64_t* b,
               std::size_t nb) noexcept {
  Limbs product;
  product.Count = static_cast<int>(na + nb);
  for (std::size_t i = 0; i < na; ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < nb; ++j) {
      auto& limb = product.L[i + j];
      const Uint128 v = Uint128{a[i]} * b[j] + limb + carry;
      limb = static_cast<std::uint64_t>(v);
      carry = static_cast<std::uint64_t>(v >> 64);
    }
    product.L[i + nb] = carry;
  }
  return product;
}

// Decides the rounding of P * 2^unit (P not zero) when the true value is in
// [P, P + 2^error_bits) units, or exactly P for a negative error_bits.
Rounding Decide(const Limbs& p, std::int64_t unit, std::int64_t error_bits,
                Candidate& candidate) noexcept {
  const std::int64_t e = p.BitLength() - 1 + unit;
  const std::int64_t q = std::max(e - 63, kMinQuantum);
  if (q > kMaxQuantum) return Rounding::kOverflow;
  const std::int64_t k = q - unit;  // at least 126 for every caller
  candidate = Candidate{p.Bits64(k), q};
  const bool exact = error_bits < 0;
  if (!p.Bit(k - 1)) {
    // Below the halfway point; by at least the error when the bits from
    // error_bits to k - 2 are not all set, or those below them are clear.
    if (exact || !p.AllSet(error_bits, k - 1) || !p.AnySet(0, error_bits)) {
      return Rounding::kDown;
    }
    return Rounding::kUndecided;
  }
  if (p.AnySet(0, k - 1)) return Rounding::kUp;
  // At the halfway point itself: a tie if exact; otherwise a tie or above,
  // which both round an odd R up.
  if (exact) return Rounding::kTie;
  return (candidate.R & 1) != 0 ? Rounding::kUp : Rounding::kUndecided;
}

// Rounds w * 10^q, w not zero.
Rounding RoundSmall(std::uint64_t w, int q, Candidate& candidate) noexcept {
  const detail::PowerOfTen power = detail::PowerOfTenAt(q);
  const int shift = std::countl_zero(w);
  const std::uint64_t wn = w << shift;
  // First the top 128 bits of the power: they are below it by less than
  // 1 + 3 * 2^-64 units, so the product by less than 2^65.
  const std::array<std::uint64_t, 3> power_limbs = {power.Lo, power.Mid,
                                                    power.Hi};
  Rounding rounding =
      Decide(Multiply(&wn, 1, &power_limbs[1], 2),
             std::int64_t{power.BinaryExponent} - 127 - shift, 65, candidate);
  if (rounding != Rounding::kUndecided) return rounding;
  // Then all 192: below by less than 3 units, the product by less than 2^66;
  // exact for the powers that fit.
  const bool exact = q >= 0 && q <= detail::kMaxExactPowerOfTen;
  return Decide(Multiply(&wn, 1, power_limbs.data(), 3),
                std::int64_t{power.BinaryExponent} - 191 - shift,
                exact ? -1 : 66, candidate);
}

// Rounds a value in [w, w + 1) * 10^q (w of up to 38 digits, 2^122 < w <
// 2^127 when truncated), or w * 10^q itself when not truncated.
Rounding RoundWide(Uint128 w, int q, bool truncated,
                   Candidate& candidate) noexcept {
  const detail::PowerOfTen power = detail::PowerOfTenAt(q);
  const auto high = static_cast<std::uint64_t>(w >> 64);
  const int shift = high != 0
                        ? std::countl_zero(high)
                        : 64 + std::countl_zero(static_cast<std::uint64_t>(w));
  const Uint128 wn = w << shift;
  const std::array<std::uint64_t, 2> w_limbs = {
      static_cast<std::uint64_t>(wn), static_cast<std::uint64_t>(wn >> 64)};
  const std::array<std::uint64_t, 3> power_limbs = {power.Lo, power.Mid,
                                                    power.Hi};
  // The power is below by less than 3 units, so the product by less than
  // 3 * wn < 2^130; [w, w + 1) adds less than 2^shift * (2^192 + 3): the
  // error is below 2^(shift + 193).
  std::int64_t error_bits = truncated ? shift + 193 : 130;
  if (!truncated && q >= 0 && q <= detail::kMaxExactPowerOfTen) error_bits = -1;
  return Decide(Multiply(w_limbs.data(), 2, power_limbs.data(), 3),
                std::int64_t{power.BinaryExponent} - 191 - shift, error_bits,
                candidate);
}

// ---- The exact comparison -------------------------------------------------

// 5^(256 j) for j from 0 to kLargeFiveCount - 1, made once on first use:
// with the steps of 5^27 after them, they give every power of five an exact
// comparison needs in a few multiplications.
constexpr std::int64_t kLargeFiveStep = 256;
// The largest power is 5^m for a value of kMaxHalfwayDigits + 1 digits at
// 10^kMinDecimalExponent: m = 4951 + 11516, which is below 5^16640.
constexpr std::int64_t kLargeFiveCount =
    (kMaxHalfwayDigits + 1 - kMinDecimalExponent) / kLargeFiveStep + 1;

const std::vector<BigUInt>& LargeFives() {
  // Made on first use and never destroyed: a thread still converting while
  // the program's static destructors run must not find the powers gone.
  static const std::vector<BigUInt>& fives = *new std::vector<BigUInt>([] {
    BigUInt step(1);
    for (std::int64_t i = 0; i < kLargeFiveStep; i += 16) {
      step.MulAdd(152587890625u, 0);  // 5^16
    }
    std::vector<BigUInt> powers;
    powers.reserve(kLargeFiveCount);
    powers.emplace_back(1);
    for (std::int64_t j = 1; j < kLargeFiveCount; ++j) {
      BigUInt next = powers.back();
      next.Multiply(step);
      powers.push_back(std::move(next));
    }
    return powers;
  }());
  return fives;
}

// Returns 5^exponent, exponent from 0 to 27.
std::uint64_t FivePower(std::int64_t exponent) noexcept {
  std::uint64_t five = 1;
  for (; exponent > 0; --exponent) five *= 5;
  return five;
}

// value = value * 5^exponent.
void MulPow5(BigUInt& value, std::int64_t exponent) {
  constexpr std::uint64_t kFive27 = 7450580596923828125u;  // 5^27 < 2^63
  const std::int64_t large = exponent / kLargeFiveStep;
  if (large > 0) {
    value.Multiply(LargeFives()[static_cast<std::size_t>(large)]);
  }
  std::int64_t rest = exponent % kLargeFiveStep;
  for (; rest >= 27; rest -= 27) value.MulAdd(kFive27, 0);
  if (rest > 0) value.MulAdd(FivePower(rest), 0);
}

// Compares x * 2^x_twos with y * 2^y_twos.
int CompareShifted(const BigUInt& x, std::int64_t x_twos, const BigUInt& y,
                   std::int64_t y_twos) noexcept {
  if (x_twos >= y_twos) return -y.CompareShifted(x, x_twos - y_twos);
  return x.CompareShifted(y, y_twos - x_twos);
}

// Returns the sign of a * 5^m - b * 2^z, a and b not zero.
//
// The two sides are close (the caller compares a value with a halfway point
// near it), so when 5^m is much longer than a and b, 5^m is first taken only
// to the first bits that can matter, F * 2^g <= 5^m < (F + 2^error) * 2^g:
// a text of 60 digits near a halfway point at 10^4800 then costs a few
// hundred limb products, not thousands. Only a value that even this leaves
// undecided pays for the exact power.
int CompareScaled(const BigUInt& a, std::int64_t m, const BigUInt& b,
                  std::int64_t z) {
  constexpr std::uint64_t kFive27 = 7450580596923828125u;  // 5^27 < 2^63
  const std::int64_t keep =
      64 * ((std::max(a.BitLength(), b.BitLength()) + 63) / 64 + 2);
  // 5^m has about 2.32 * m bits.
  if (m * 2322 / 1000 > 2 * keep) {
    std::int64_t g = 0;
    BigUInt f = BigUInt::TopBits(
        LargeFives()[static_cast<std::size_t>(m / kLargeFiveStep)], keep, g);
    bool exact = g == 0;
    std::int64_t error_bits =
        0;  // while inexact, 5^m - F * 2^g < 2^error_bits * 2^g
    for (std::int64_t rest = m % kLargeFiveStep; rest > 0;) {
      const std::int64_t step = std::min<std::int64_t>(rest, 27);
      rest -= step;
      f.MulAdd(step == 27 ? kFive27 : FivePower(step), 0);
      const std::int64_t shift = f.KeepTopBits(keep);
      g += shift;
      // Once inexact, F has `keep` bits, so the product by a factor below
      // 2^63 is shifted by at least its bits less one: an error e becomes
      // less than 2e + 1. Exact so far, the first shift makes an error
      // below 1.
      if (!exact) {
        error_bits += 2;
      } else if (shift != 0) {
        exact = false;
      }
    }
    BigUInt& low = f;
    low.Multiply(a);
    if (exact) return CompareShifted(low, g, b, z);
    if (CompareShifted(low, g, b, z) > 0) return 1;
    BigUInt high = a;
    high.ShiftLeft(error_bits);
    high.Add(low);
    if (CompareShifted(high, g, b, z) <= 0) return -1;
  }
  BigUInt exact = a;
  MulPow5(exact, m);
  return CompareShifted(exact, 0, b, z);
}

// Compares (digits first..last) * 10^scale with the halfway point
// (2R + 1) * 2^(Quantum - 1) above a candidate.
int CompareWithHalfway(const Digits& digits, std::int64_t first,
                       std::int64_t last, std::int64_t scale,
                       const Candidate& candidate) {
  const BigUInt value = BigInt(digits, first, last);
  BigUInt halfway(candidate.R);
  halfway.MulAdd(2, 1);
  // value * 5^scale * 2^scale against halfway * 2^(Quantum - 1).
  if (scale >= 0) {
    return CompareScaled(value, scale, halfway, candidate.Quantum - 1 - scale);
  }
  // value * 2^(1 - Quantum + scale) against halfway * 5^-scale.
  return -CompareScaled(halfway, -scale, value, 1 - candidate.Quantum + scale);
}

// The extended value R * 2^Quantum, which is exact.
long double MakeExtended(const Candidate& c) noexcept {
  if (c.R == 0) return 0.0L;
  // The 64-bit mantissa, then the sign and the 15-bit biased exponent; the
  // quantum of the smallest normal binade is kMinQuantum, exponent field 1,
  // and a subnormal has field 0.
  const auto field = static_cast<std::uint16_t>(
      (c.R >> 63) != 0 ? c.Quantum - kMinQuantum + 1 : 0);
  long double result = 0.0L;
  std::memcpy(&result, &c.R, sizeof c.R);
  std::memcpy(reinterpret_cast<unsigned char*>(&result) + sizeof c.R, &field,
              sizeof field);
  return result;
}

// Rounds (digits first..last) * 10^scale to the nearest extended value, ties
// to even; the digits hold no leading or trailing zero, and 10^-4951 <=
// value < 10^4933 (so the powers of ten used are in the table's range).
// Returns false when the value rounds to infinity.
bool RoundDigits(const Digits& digits, std::int64_t first, std::int64_t last,
                 std::int64_t scale, long double& result) {
  const std::int64_t significant = last - first + 1;
  Candidate candidate{0, 0};
  Rounding rounding = Rounding::kUndecided;
  if (significant <= kMaxFastDigits) {
    rounding = RoundSmall(SmallInt(digits, first, last),
                          static_cast<int>(scale), candidate);
  } else {
    // The first 38 digits (below 2^127) bound the value from below, the
    // next integer from above; closer to a halfway point than that, the
    // exact comparison decides.
    const std::int64_t taken = std::min<std::int64_t>(significant, 38);
    const std::int64_t low_digits = taken - kMaxFastDigits;
    const Uint128 w =
        Uint128{SmallInt(digits, first, first + kMaxFastDigits - 1)} *
            kIntPowersOfTen[static_cast<std::size_t>(low_digits)] +
        SmallInt(digits, first + kMaxFastDigits, first + taken - 1);
    rounding = RoundWide(w, static_cast<int>(scale + significant - taken),
                         significant > taken, candidate);
  }
  if (rounding == Rounding::kOverflow) return false;
  if (rounding == Rounding::kUndecided) {
    const int order = CompareWithHalfway(digits, first, last, scale, candidate);
    rounding = order < 0 ? Rounding::kDown
                         : (order > 0 ? Rounding::kUp : Rounding::kTie);
  }
  if (rounding == Rounding::kUp ||
      (rounding == Rounding::kTie && (candidate.R & 1) != 0)) {
    ++candidate.R;
    if (candidate.R == 0) {  // carried out of the mantissa: 2^64 * 2^q
      candidate.R = std::uint64_t{1} << 63;
      ++candidate.Quantum;
      if (candidate.Quantum > kMaxQuantum) return false;
    }
  }
  result = MakeExtended(candidate);
  return true;
}

// The integer of a text's digits from the first non-zero one while there are
// at most 19 of them, and how many there are.
struct LeadingDigits {
  std::uint64_t Value = 0;
  std::int64_t Count = 0;

  void Take(char c) noexcept {
    if (Count == 0 && c == '0') return;  // a leading zero
    if (++Count <= kMaxFastDigits) {
      Value = Value * 10 + static_cast<unsigned>(c - '0');
    }
  }
};

}  // namespace

long double StrToFloat(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();

  const bool negative = TakeSign(p, end);
  // On the way, the integer of the digits from the first non-zero one, while
  // there are at most 19 of them: most texts need nothing more.
  LeadingDigits lead;
  Digits digits{p, 0, nullptr, 0};
  for (; p != end && IsDigit(*p); ++p) lead.Take(*p);
  digits.IntCount = p - digits.Int;
  if (digits.IntCount == 0) Reject(text);
  if (p != end && *p == '.') {
    ++p;
    digits.Frac = p;
    for (; p != end && IsDigit(*p); ++p) lead.Take(*p);
    digits.FracCount = p - digits.Frac;
    if (digits.FracCount == 0) Reject(text);
  }
  std::int64_t exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool exponent_negative = TakeSign(p, end);
    if (p == end || !IsDigit(*p)) Reject(text);
    // Leading zeros keep the running value at 0, so they never count.
    for (; p != end && IsDigit(*p); ++p) {
      if (exponent >= kExponentStop) Reject(text);  // digits left over
      exponent = exponent * 10 + (*p - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (p != end) Reject(text);

  if (lead.Count <= kMaxFastDigits) {
    // Few digits: the integer is in range, and a small power of ten keeps
    // the value in range too.
    if (lead.Value == 0) return negative ? -0.0L : 0.0L;
    long double magnitude = 0.0L;
    if (ScaleByPowerOfTen(lead.Value, exponent - digits.FracCount, magnitude)) {
      return negative ? -magnitude : magnitude;
    }
  }

  // The significant digits run from the first to the last non-zero one.
  const std::int64_t count = digits.Count();
  std::int64_t first = 0;
  while (first < count && digits.At(first) == 0) ++first;
  if (first == count) return negative ? -0.0L : 0.0L;
  std::int64_t last = count - 1;
  while (digits.At(last) == 0) --last;

  // value = (digits first..last) * 10^scale, with 10^(significant - 1 +
  // scale) <= value < 10^(significant + scale).
  const std::int64_t significant = last - first + 1;
  const std::int64_t scale = exponent - digits.FracCount + (count - 1 - last);

  // The integer of all the digits must be in range, trailing zeros included.
  // It is the significant digits times 10^(trailing zeros); when that is the
  // value itself, its own rounding below rejects it.
  const std::int64_t int_digits = count - first;
  if (int_digits > kMaxDecimalExponent) Reject(text);
  if (int_digits == kMaxDecimalExponent && scale != count - 1 - last) {
    long double ignored = 0.0L;
    if (!RoundDigits(digits, first, last, count - 1 - last, ignored)) {
      Reject(text);
    }
  }
  if (significant + scale > kMaxDecimalExponent) Reject(text);
  if (significant + scale < kMinDecimalExponent) {
    return negative ? -0.0L : 0.0L;
  }

  long double magnitude = 0.0L;
  const bool fast =
      significant <= kMaxFastDigits &&
      ScaleByPowerOfTen(SmallInt(digits, first, last), scale, magnitude);
  if (!fast && !RoundDigits(digits, first, last, scale, magnitude)) {
    Reject(text);
  }
  return negative ? -magnitude : magnitude;
}

bool StandardStrToFloat(std::string_view text, long double& result) {
  const char* p = text.data();
  const char* const end = p + text.size();

  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  if (p == end || !IsDigit(*p)) return false;
  LeadingDigits lead;  // as in StrToFloat
  Digits digits{p, 0, nullptr, 0};
  if (*p == '0') {
    ++p;  // a zero is the whole integer part
  } else {
    for (; p != end && IsDigit(*p); ++p) lead.Take(*p);
  }
  digits.IntCount = p - digits.Int;
  if (p != end && *p == '.') {
    ++p;
    digits.Frac = p;
    for (; p != end && IsDigit(*p); ++p) lead.Take(*p);
    digits.FracCount = p - digits.Frac;
    if (digits.FracCount == 0) return false;
  }
  std::int64_t exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool exponent_negative = TakeSign(p, end);
    if (p == end || !IsDigit(*p)) return false;
    for (; p != end && IsDigit(*p); ++p) {
      exponent = std::min(exponent * 10 + (*p - '0'), kExponentHold);
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (p != end) return false;

  long double magnitude = 0.0L;
  if (lead.Count <= kMaxFastDigits) {
    if (lead.Value == 0) {
      result = negative ? -0.0L : 0.0L;
      return true;
    }
    if (ScaleByPowerOfTen(lead.Value, exponent - digits.FracCount, magnitude)) {
      result = negative ? -magnitude : magnitude;
      return true;
    }
  }

  // value = (digits first..last) * 10^scale, as in StrToFloat; no
  // arithmetic here can overflow, for the counts are below 2^58 and the
  // exponent is held at kExponentHold.
  const std::int64_t count = digits.Count();
  std::int64_t first = 0;
  while (first < count && digits.At(first) == 0) ++first;
  if (first == count) {
    result = negative ? -0.0L : 0.0L;
    return true;
  }
  std::int64_t last = count - 1;
  while (digits.At(last) == 0) --last;
  std::int64_t significant = last - first + 1;
  std::int64_t scale = exponent - digits.FracCount + (count - 1 - last);
  if (significant + scale > kMaxDecimalExponent) return false;
  if (significant + scale < kMinDecimalExponent) {
    result = negative ? -0.0L : 0.0L;
    return true;
  }

  // Beyond kMaxHalfwayDigits significant digits, the value V rounds as its
  // first kMaxHalfwayDigits digits with a 1 after them do. Say those digits
  // are T = D * 10^s, with V's first digit at 10^e (so T >= 10^e and s = e -
  // kMaxHalfwayDigits + 1); as the last digit of V is not zero, T < V < T +
  // 10^s. A halfway point H below 10^e is below T. One from 10^e up has its
  // first digit at 10^e or above and at most kMaxHalfwayDigits digits, so
  // its last non-zero digit is at 10^s or above: H is a multiple of 10^s,
  // so not strictly between T and T + 10^s. Each halfway point is thus on
  // the same side of V as of T + 10^(s - 1), which is never one either, so
  // both round alike. So a number costs the rounding of at most 11,516
  // digits, a bound of its own, plus the reading of its text.
  std::string kept;
  if (significant > kMaxHalfwayDigits) {
    // The kept digits may straddle the point: the rest of the integer
    // part, then the fraction's.
    kept.reserve(static_cast<std::size_t>(kMaxHalfwayDigits) + 1);
    const std::int64_t from_int =
        std::clamp<std::int64_t>(digits.IntCount - first, 0, kMaxHalfwayDigits);
    if (from_int > 0) {
      kept.append(digits.Int + first, static_cast<std::size_t>(from_int));
    }
    if (from_int < kMaxHalfwayDigits) {
      const std::int64_t frac_first =
          std::max<std::int64_t>(first - digits.IntCount, 0);
      kept.append(digits.Frac + frac_first,
                  static_cast<std::size_t>(kMaxHalfwayDigits - from_int));
    }
    kept.push_back('1');
    scale += significant - kMaxHalfwayDigits - 1;
    significant = kMaxHalfwayDigits + 1;
    digits = Digits{kept.data(), significant, nullptr, 0};
    first = 0;
    last = significant - 1;
  }

  const bool fast =
      significant <= kMaxFastDigits &&
      ScaleByPowerOfTen(SmallInt(digits, first, last), scale, magnitude);
  if (!fast && !RoundDigits(digits, first, last, scale, magnitude)) {
    return false;
  }
  result = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace zu
