// shortest_digits.h - the shortest decimal digits of an extended value
// (private to the platform library; not installed, shared with its tests).
#ifndef UZUJSON_PLATFORM_SRC_SHORTEST_DIGITS_H_
#define UZUJSON_PLATFORM_SRC_SHORTEST_DIGITS_H_

#include <cstdint>

namespace zu::detail {

// A positive value Head * 10^Exponent, or (Head * 10 + Last) * 10^Exponent
// when Last is from 1 to 9: 21 digits do not always fit in 64 bits. Last is
// -1 when it takes no part; Head may then end in zeros.
struct ShortestDecimal {
  std::uint64_t Head;
  int Last;
  int Exponent;
};

// Returns the shortest decimal that reads back, correctly rounded with ties
// to even, as the positive value mantissa * 2^exponent, where either the
// mantissa's top bit is set or the exponent is the smallest (-16445); the
// nearest to the value of the shortest, and of two as near the one with the
// even last digit. `lower_close` tells that the value is the lowest of its
// binade above the smallest normal one, so its lower neighbour is twice as
// close as its upper one (the mantissa is then 2^63).
[[nodiscard]] ShortestDecimal ShortestDigits(std::uint64_t mantissa,
                                             int exponent, bool lower_close);

// The same by exact big-integer comparisons throughout: what ShortestDigits
// falls back on when the 192-bit power of ten cannot decide. Costs up to a
// few tens of microseconds at the ends of the range.
[[nodiscard]] ShortestDecimal ShortestDigitsExact(std::uint64_t mantissa,
                                                  int exponent,
                                                  bool lower_close);

}  // namespace zu::detail

#endif  // UZUJSON_PLATFORM_SRC_SHORTEST_DIGITS_H_
