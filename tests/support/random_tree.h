// random_tree.h - random trees of every kind of node the generator writes.
#ifndef UZUJSON_TESTS_SUPPORT_RANDOM_TREE_H_
#define UZUJSON_TESTS_SUPPORT_RANDOM_TREE_H_

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "extended_bits.h"
#include "uZuJSON/nodes.h"

namespace zu_test {

// Makes random trees of every kind the generator writes; the same seed gives
// the same trees.
class RandomTree {
 public:
  explicit RandomTree(std::uint64_t seed) : FRandom(seed) {}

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
  // The value of a decimal text, worked out apart from the parser.
  CLocaleOracle FOracle;
};

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_RANDOM_TREE_H_
