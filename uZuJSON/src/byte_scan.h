// byte_scan.h - the byte-level reading of JSON text: SSE2 and word loads, the
// blank and quote scans of both grammars, runs of digits, and the count of
// lines before a failure (the ASCII widening they lead to is
// zu/detail/widen_ascii.h, shared with the UTF-8 decoder).
//
// Private to the library: the parser reads its text through these, and the
// generator shares the loads. Every scan that walks the text (blanks, quotes,
// digits, literals) takes the end of the text and reads no byte at or past
// it; the loads and the tests of a single byte or word read just what they
// are given, and their callers keep them inside the text.
#ifndef UZUJSON_SRC_BYTE_SCAN_H_
#define UZUJSON_SRC_BYTE_SCAN_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zu/detail/powers_of_ten.h"
#include "zu/detail/widen_ascii.h"

namespace zu::detail {

using Byte = unsigned char;

constexpr bool IsDigit(Byte b) { return b >= '0' && b <= '9'; }

// Compare bytes unsigned: with a plain char, every byte from 0x80 up would
// count as a blank.
constexpr bool IsBlank(Byte b) { return b <= 32; }

constexpr int HexValue(Byte b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

// The top bit of each byte of `word` that is no decimal digit, at least for
// the lowest such byte, and no bit for the digits below it. A byte from ':'
// up sets its top bit in word + 0x46..., one below '0' in word - 0x30...; the
// digits below the lowest other byte pass no carry or borrow on to it.
constexpr std::uint64_t NonDigitBytes(std::uint64_t word) {
  return ((word + 0x4646464646464646u) | (word - 0x3030303030303030u)) &
         0x8080808080808080u;
}

// The value of eight decimal digits, the first in the lowest byte: pairs,
// then fours, then all eight combined by multiplication.
constexpr std::uint32_t EightDigitsValue(std::uint64_t word) {
  constexpr std::uint64_t kMask = 0x000000FF000000FFu;
  constexpr std::uint64_t kHundredAndMillion = 100 + (1000000ull << 32);
  constexpr std::uint64_t kOneAndTenThousand = 1 + (10000ull << 32);
  word -= 0x3030303030303030u;
  word = word * 10 + (word >> 8);
  word = ((word & kMask) * kHundredAndMillion +
          ((word >> 16) & kMask) * kOneAndTenThousand) >>
         32;
  return static_cast<std::uint32_t>(word);
}

#if defined(__SSE2__)
// The 16 bytes at `p`, which need no alignment.
inline __m128i Load16(const void* p) noexcept {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The 8 bytes at `p` in the low half, zeros in the high half.
inline __m128i Load8(const void* p) noexcept {
  return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
#endif

// Returns the first byte from `p` on that is no blank, or `end`.
[[nodiscard]] inline const Byte* SkipBlanks(const Byte* p,
                                            const Byte* end) noexcept {
  // Compact text has no blanks at all: one comparison settles it.
  if (p != end && !IsBlank(*p)) return p;
#if defined(__SSE2__)
  const __m128i blank_max = _mm_set1_epi8(32);
  while (end - p >= 16) {
    const __m128i bytes = Load16(p);
    // max(b, 32) == 32 exactly for the unsigned bytes from 0 to 32.
    const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_max_epu8(bytes, blank_max), blank_max)));
    if (blanks != 0xFFFF) return p + __builtin_ctz(~blanks);
    p += 16;
  }
#endif
  while (p != end && IsBlank(*p)) ++p;
  return p;
}

// True when the text at `p` starts with `literal`.
[[nodiscard]] inline bool Matches(const Byte* p, const Byte* end,
                                  std::string_view literal) noexcept {
  return static_cast<std::size_t>(end - p) >= literal.size() &&
         std::memcmp(p, literal.data(), literal.size()) == 0;
}

// Reads the digits at `p`, taking each into `value` (value * 10 + digit,
// modulo 2^64), and returns the end of the digits: the same value as taking
// them one by one. While eight bytes remain, they are read as one word: eight
// digits at a time, then the digits that begin the first word holding a byte
// that is no digit, moved to the top of a word of '0' bytes.
[[nodiscard]] inline const Byte* ReadDigits(const Byte* p, const Byte* end,
                                            std::uint64_t& value) noexcept {
  std::uint64_t v = value;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native != std::endian::little) {
      word = __builtin_bswap64(word);
    }
    const std::uint64_t others = NonDigitBytes(word);
    if (others == 0) {
      v = v * 100000000u + EightDigitsValue(word);
      p += 8;
      continue;
    }
    const int count = std::countr_zero(others) / 8;  // 0 to 7
    if (count != 0) {
      const int shift = 8 * (8 - count);
      const std::uint64_t zeros = 0x3030303030303030u >> (8 * count);
      v = v * kIntPowersOfTen[static_cast<std::size_t>(count)] +
          EightDigitsValue((word << shift) | zeros);
      p += count;
    }
    value = v;
    return p;
  }
  while (p != end && IsDigit(*p)) {
    v = v * 10 + (*p - '0');
    ++p;
  }
  value = v;
  return p;
}

// Returns the closing quote of the string whose content starts at `s`, or
// null when there is none. A backslash takes the byte after it along, so the
// first double quote not taken along closes the string. Sets `escaped` when
// the content holds a backslash and `high` when it holds a byte from 0x80
// up outside escapes. With `kStopAtControl` (standard JSON, which allows no
// byte below 0x20 raw in a string) it also stops at the first such byte
// outside escapes and returns it.
template <bool kStopAtControl>
[[nodiscard]] inline const Byte* FindClosingQuote(const Byte* s,
                                                  const Byte* end,
                                                  bool& escaped,
                                                  bool& high) noexcept {
  const Byte* i = s;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - i >= 16) {
    const __m128i bytes = Load16(i);
    __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                                 _mm_cmpeq_epi8(bytes, backslash));
    if constexpr (kStopAtControl) {
      // min(b, 0x1F) == b exactly for the unsigned bytes from 0 to 0x1F.
      const __m128i control_max = _mm_set1_epi8(0x1F);
      stops = _mm_or_si128(
          stops, _mm_cmpeq_epi8(_mm_min_epu8(bytes, control_max), bytes));
    }
    const auto special = static_cast<unsigned>(_mm_movemask_epi8(stops));
    const auto top_bits = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (special == 0) {
      high = high || top_bits != 0;
      i += 16;
      continue;
    }
    const int at = __builtin_ctz(special);
    high = high || (top_bits & ((1u << at) - 1)) != 0;
    i += at;
    if (*i != '\\') return i;
    escaped = true;
    if (end - i < 2) return nullptr;
    i += 2;
  }
#endif
  while (i != end) {
    const Byte b = *i;
    if (b == '"' || (kStopAtControl && b < 0x20)) return i;
    if (b == '\\') {
      escaped = true;
      if (end - i < 2) return nullptr;
      i += 2;
      continue;
    }
    high = high || b >= 0x80;
    ++i;
  }
  return nullptr;
}

// ---- The strict grammar's scans ---------------------------------------------

// The four blanks of standard JSON: space, tab, line feed, carriage return.
constexpr bool IsJSONBlank(Byte b) {
  return b == ' ' || b == '\t' || b == '\n' || b == '\r';
}

// Returns the first byte from `p` on that is no blank of standard JSON, or
// `end`.
[[nodiscard]] inline const Byte* SkipJSONBlanks(const Byte* p,
                                                const Byte* end) noexcept {
  if (p != end && !IsJSONBlank(*p)) return p;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i bytes = Load16(p);
    const __m128i blanks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, line_feed),
                     _mm_cmpeq_epi8(bytes, carriage_return)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(blanks));
    if (mask != 0xFFFF) return p + __builtin_ctz(~mask);
    p += 16;
  }
#endif
  while (p != end && IsJSONBlank(*p)) ++p;
  return p;
}

// ---- Where a failed parse stopped ------------------------------------------

// Returns the number of line feeds from `p` to `end`: sixteen bytes at a
// time, counted in byte lanes that are summed before they can overflow, so
// a text of gigabytes takes a fraction of a second.
[[nodiscard]] inline std::size_t CountLineFeeds(const Byte* p,
                                                const Byte* end) noexcept {
  std::size_t count = 0;
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    // A lane counts at most 255 blocks before the lanes are summed.
    std::size_t blocks =
        std::min<std::size_t>(static_cast<std::size_t>(end - p) / 16, 255);
    __m128i lanes = zero;
    for (; blocks != 0; --blocks, p += 16) {
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(Load16(p), line_feed));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += static_cast<std::size_t>(_mm_extract_epi16(sums, 0)) +
             static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; p != end; ++p) count += *p == '\n' ? 1 : 0;
  return count;
}

}  // namespace zu::detail

#endif  // UZUJSON_SRC_BYTE_SCAN_H_
