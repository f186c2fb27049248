// random_tree.h - random trees of every kind of node the generator writes.
#ifndef UZUJSON_TESTS_SUPPORT_RANDOM_TREE_H_
#define UZUJSON_TESTS_SUPPORT_RANDOM_TREE_H_

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "extended_bits.h"
#include "uZuJSON/nodes.h"

namespace zu_test {

// The numbers a RandomTree makes.
enum class RandomNumbers {
  // Small integers, short decimals and any bit pattern with the exponent
  // below its top value (a pseudo-denormal among them).
  kClassic,
  // The values standard text must carry exactly: any normal value, proper
  // subnormals down to the smallest, integers near 2^53 and 2^64, 64-bit
  // integers, both zeros, the extremes of the range, powers of ten across it
  // and the values of doubles.
  kWholeRange,
  // Values that round to a finite double, most of them no double: any
  // mantissa across the double's range, its subnormals included, the values
  // of doubles, integers near 2^53 and 2^64, both zeros.
  kDoubleRange,
};

// Makes random trees of every kind the generator writes; the same seed gives
// the same trees.
class RandomTree {
 public:
  explicit RandomTree(std::uint64_t seed,
                      RandomNumbers numbers = RandomNumbers::kClassic)
      : FRandom(seed), FNumbers(numbers) {}

  // A value with at most `depth` levels of containers below it.
  std::unique_ptr<zu::TzuJSONbase> Value(int depth) {
    // Below the last level, four in nine values are containers.
    switch (Pick(0, depth > 0 ? 8 : 4)) {
      case 0:
        return zu::TzuJSONnumber::Make(Number());
      case 1:
        return zu::TzuJSONstring::Make(Text());
      case 2: {
        auto node = std::make_unique<zu::TzuJSONboolean>();
        node->FFlag = static_cast<std::uint8_t>(Pick(0, 2));  // 2 reads true
        return node;
      }
      case 3:
      case 4:
        return std::make_unique<zu::TzuJSONnull>();
      case 5:
      case 6: {
        auto list = std::make_unique<zu::TzuJSONlist>();
        for (int i = Pick(0, 5); i > 0; --i)
          list->AppendChild(Value(depth - 1));
        return list;
      }
      default: {
        auto object = std::make_unique<zu::TzuJSONobject>(Pick(0, 1) == 1);
        std::vector<std::u16string> names;
        for (int i = Pick(0, 5); i > 0; --i) {
          // Now and then a name used before.
          if (!names.empty() && Pick(0, 3) == 0) {
            names.push_back(names[static_cast<std::size_t>(
                Pick(0, static_cast<int>(names.size()) - 1))]);
          } else {
            names.push_back(Text());
          }
          object->AddField(names.back(), Value(depth - 1));
        }
        return object;
      }
    }
  }

 private:
  int Pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(FRandom);
  }

  // Any finite value: small integers, short decimals, or any bit pattern.
  long double Number() {
    if (FNumbers == RandomNumbers::kWholeRange) return WholeRangeNumber();
    if (FNumbers == RandomNumbers::kDoubleRange) return DoubleRangeNumber();
    switch (Pick(0, 2)) {
      case 0:
        return Pick(-1000, 1000);
      case 1:
        return FOracle.Convert(std::to_string(Pick(-99999, 99999)) + "e" +
                               std::to_string(Pick(-30, 30)));
      default: {
        long double value = 0.0L;
        do {
          unsigned char bytes[sizeof(long double)] = {};
          const std::uint64_t mantissa = FRandom() | (std::uint64_t{1} << 63);
          const auto exponent = static_cast<std::uint16_t>(FRandom() % 0xFFFF);
          std::memcpy(bytes, &mantissa, 8);
          std::memcpy(bytes + 8, &exponent, 2);
          std::memcpy(&value, bytes, sizeof value);
        } while (!std::isfinite(value));
        return value;
      }
    }
  }

  long double WholeRangeNumber() {
    const bool negative = Pick(0, 1) == 1;
    const long double sign = negative ? -1.0L : 1.0L;
    switch (Pick(0, 9)) {
      case 0:
        return Pick(-1000, 1000);
      case 1:
        return FOracle.Convert(std::to_string(Pick(-99999, 99999)) + "e" +
                               std::to_string(Pick(-30, 30)));
      case 2:  // a normal value
        return ExtendedOf(negative, static_cast<std::uint16_t>(Pick(1, 0x7FFE)),
                          FRandom() | (std::uint64_t{1} << 63));
      case 3:  // a subnormal value (or zero), of any length of mantissa
        return ExtendedOf(negative, 0, FRandom() >> Pick(1, 63));
      case 4:  // 2^53 and its neighbours, where doubles stop holding integers
        return sign * (9007199254740992.0L + Pick(-4, 4));
      case 5:  // 2^64 and its neighbours: 2^64 - 1 holds, 2^64 + 1 does not
        if (Pick(0, 1) == 0) {
          return sign * static_cast<long double>(
                            std::numeric_limits<std::uint64_t>::max() -
                            static_cast<std::uint64_t>(Pick(0, 3)));
        }
        return sign * (18446744073709551616.0L + 2 * Pick(0, 3));
      case 6:  // any 64-bit integer
        return sign * static_cast<long double>(FRandom() >> Pick(0, 63));
      case 7: {
        constexpr long double kEdges[] = {
            0.0L,
            std::numeric_limits<long double>::denorm_min(),
            std::numeric_limits<long double>::min(),
            std::numeric_limits<long double>::max(),
            1.0L,
        };
        return sign * kEdges[Pick(0, 4)];
      }
      case 8:  // a power of ten from below the smallest subnormal to the top
        return FOracle.Convert("1e" + std::to_string(Pick(-4951, 4932)));
      default: {  // the value of a finite double
        double value = 0.0;
        do {
          const std::uint64_t bits = FRandom();
          std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value));
        return value;
      }
    }
  }

  long double DoubleRangeNumber() {
    // The biased exponent of 1 in the extended format.
    constexpr int kOne = 16383;
    const bool negative = Pick(0, 1) == 1;
    const long double sign = negative ? -1.0L : 1.0L;
    switch (Pick(0, 5)) {
      case 0:
        return Pick(-1000, 1000);
      case 1:
        return FOracle.Convert(std::to_string(Pick(-99999, 99999)) + "e" +
                               std::to_string(Pick(-30, 30)));
      case 2:  // a mantissa of 64 bits from the double's smallest normal up
               // to below its largest value (which would round beyond it)
        return ExtendedOf(
            negative,
            static_cast<std::uint16_t>(Pick(kOne - 1022, kOne + 1022)),
            FRandom() | (std::uint64_t{1} << 63));
      case 3:  // where doubles are subnormal, and below their smallest
        return ExtendedOf(
            negative,
            static_cast<std::uint16_t>(Pick(kOne - 1080, kOne - 1023)),
            FRandom() | (std::uint64_t{1} << 63));
      case 4:
        return sign * (Pick(0, 1) == 0 ? 9007199254740992.0L + Pick(-4, 4)
                                       : 18446744073709551616.0L - Pick(0, 4));
      default: {
        if (Pick(0, 4) == 0) return sign * 0.0L;
        double value = 0.0;
        do {
          const std::uint64_t bits = FRandom();
          std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value));
        return value;
      }
    }
  }

  // Code units of every sort: ASCII, escapes, control units, NUL, the BMP,
  // surrogate pairs and lone halves.
  std::u16string Text() {
    std::u16string text;
    for (int i = Pick(0, 12); i > 0; --i) {
      switch (Pick(0, 6)) {
        case 0:
          text.push_back(static_cast<char16_t>(Pick(0x20, 0x7E)));
          break;
        case 1:
          text.push_back(static_cast<char16_t>(Pick(0, 0x1F)));
          break;
        case 2:
          text.push_back(u"\"\\/"[Pick(0, 2)]);
          break;
        case 3:
          text.push_back(static_cast<char16_t>(Pick(0x80, 0xFFFF)));
          break;
        case 4: {
          const auto c = static_cast<char32_t>(Pick(0x10000, 0x10FFFF));
          text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
          text.push_back(
              static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
          break;
        }
        default:
          text.push_back(static_cast<char16_t>(Pick(0xD800, 0xDFFF)));
          break;
      }
    }
    return text;
  }

  std::mt19937_64 FRandom;
  RandomNumbers FNumbers;
  // The value of a decimal text, worked out apart from the parser.
  CLocaleOracle FOracle;
};

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_RANDOM_TREE_H_
