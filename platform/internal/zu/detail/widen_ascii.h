// widen_ascii.h - ASCII bytes to UTF-16 units, sixteen or eight at a time.
//
// Internal: not installed, reached only by the platform's and the library's
// sources (the UTF-8 decoders and the parser's string reading).
#ifndef UZUJSON_ZU_DETAIL_WIDEN_ASCII_H_
#define UZUJSON_ZU_DETAIL_WIDEN_ASCII_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zu::detail {

#if defined(__SSE2__)
// Writes the 16 bytes of `bytes`, all below 0x80, at `d`, one unit each.
inline void StoreWidened16(__m128i bytes, char16_t* d) noexcept {
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                   _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8),
                   _mm_unpackhi_epi8(bytes, zero));
}

// Writes the low 8 bytes of `bytes`, all below 0x80, at `d`, one unit each.
inline void StoreWidened8(__m128i bytes, char16_t* d) noexcept {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                   _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
}
#endif

// Writes the `n` bytes at `s`, all below 0x80, at `d`, one unit each. Short
// runs are widened in two blocks that overlap in the middle, which write the
// units there twice, the same each time.
inline void WidenASCII(const unsigned char* s, std::size_t n,
                       char16_t* d) noexcept {
#if defined(__SSE2__)
  auto load16 = [](const unsigned char* from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  };
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 <= n; i += 16) {
      StoreWidened16(load16(s + i), d + i);
    }
    if (n % 16 != 0) StoreWidened16(load16(s + n - 16), d + n - 16);
    return;
  }
  if (n >= 8) {
    auto load8 = [](const unsigned char* from) {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
    };
    StoreWidened8(load8(s), d);
    StoreWidened8(load8(s + n - 8), d + n - 8);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
}

// Widens the ASCII bytes that start the `n` at `s` into `o`, which has room
// for `n` units, and returns how many they are. One pass, so a long ASCII
// text is read once: sixteen bytes at a time with SSE2 (a block is widened
// whole; the units from its first byte of 0x80 up on are left for the
// caller to write over), then eight in a word, then one by one.
inline std::size_t WidenASCIIRun(const unsigned char* s, std::size_t n,
                                 char16_t* o) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  while (n - i >= 16) {
    const __m128i block =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    StoreWidened16(block, o + i);
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
    if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(high));
    i += 16;
  }
#endif
  while (n - i >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, s + i, 8);
    for (std::size_t k = 0; k < 8; ++k) o[i + k] = s[i + k];
    const std::uint64_t high = word & 0x8080808080808080u;
    // The lowest byte in memory is the lowest in the word on x86.
    if (high != 0) {
      return i + static_cast<std::size_t>(__builtin_ctzll(high)) / 8;
    }
    i += 8;
  }
  for (; i < n && s[i] < 0x80; ++i) o[i] = s[i];
  return i;
}

}  // namespace zu::detail

#endif  // UZUJSON_ZU_DETAIL_WIDEN_ASCII_H_
