// widen_ascii.h - ASCII bytes to UTF-16 units, sixteen or eight at a time.
//
// Internal: not installed, reached only by the platform's and the library's
// sources (the UTF-8 decoder and the parser's string reading).
#ifndef UZUJSON_ZU_DETAIL_WIDEN_ASCII_H_
#define UZUJSON_ZU_DETAIL_WIDEN_ASCII_H_

#include <cstddef>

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

}  // namespace zu::detail

#endif  // UZUJSON_ZU_DETAIL_WIDEN_ASCII_H_
