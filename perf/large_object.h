// large_object.h - one object of many short distinct names, the form whose
// cost grows fastest with its size: every member a four-letter name and the
// number 0 ({"Qx3b":0"k_Aa":0...}), the names in an order fixed by a seed.
// zujson-perf's large-object rows and zujson-hostile's slow and memory tables
// read the same text, made here.
#ifndef UZUJSON_PERF_LARGE_OBJECT_H_
#define UZUJSON_PERF_LARGE_OBJECT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zu::perf {

/// Each name is four of 64 letters, so there are 2^24 distinct names.
inline constexpr std::uint32_t kShortNameLength = 4;
inline constexpr std::uint32_t kShortNameCount = 1U << 24;
/// A member `"abcd":0` takes 8 bytes of text without a comma between
/// members (the library's own grammar), 9 with one.
inline constexpr std::size_t kShortMemberBytes = kShortNameLength + 4;

/// Returns the name of the member at `index` (below `kShortNameCount`):
/// the index goes through a fixed permutation of the 24-bit numbers (odd
/// multiplications and xor-shifts, each one invertible), and the six-bit
/// groups of the result pick the letters. Distinct indexes give distinct
/// names, in an order that looks random to the index: the names follow no
/// order a tree would like.
[[nodiscard]] constexpr std::array<char, kShortNameLength> ShortName(
    std::uint32_t index) {
  constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  constexpr std::uint32_t kMask = kShortNameCount - 1;
  constexpr std::uint32_t kRounds[][2] = {
      {0x9E3779U, 0x5BD1E9U}, {0xC2B2AFU, 0x27D4EBU}, {0x85EBCBU, 0x165667U}};
  std::uint32_t code = index & kMask;
  for (const auto& round : kRounds) {
    code = (code * (round[0] | 1U) + round[1]) & kMask;
    code ^= code >> 11;
  }
  std::array<char, kShortNameLength> name{};
  for (std::uint32_t i = 0; i < kShortNameLength; ++i) {
    name[i] = kLetters[(code >> (6 * i)) & 63U];
  }
  return name;
}

/// Returns the text of one object of the first `members` short names (at
/// most `kShortNameCount`), each holding 0, `separator` between members.
[[nodiscard]] inline std::string ShortNamesText(std::size_t members,
                                                std::string_view separator) {
  std::string text;
  text.reserve(2 + members * (kShortMemberBytes + separator.size()));
  text += '{';
  for (std::size_t i = 0; i < members; ++i) {
    if (i > 0) text += separator;
    const auto name = ShortName(static_cast<std::uint32_t>(i));
    text += '"';
    text.append(name.data(), name.size());
    text += "\":0";
  }
  text += '}';
  return text;
}

/// Returns the number of members whose text, without commas, fits in
/// `bytes` (at least one, at most `kShortNameCount`).
[[nodiscard]] constexpr std::size_t ShortMembersIn(std::size_t bytes) {
  const std::size_t members = bytes > 2 ? (bytes - 2) / kShortMemberBytes : 0;
  if (members < 1) return 1;
  return members < kShortNameCount ? members : kShortNameCount;
}

}  // namespace zu::perf

#endif  // UZUJSON_PERF_LARGE_OBJECT_H_
