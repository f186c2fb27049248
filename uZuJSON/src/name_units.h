// name_units.h - the UTF-16 units of a `TzuJSONname`, for the operations by
// name: searches convert a UTF-8 name into a buffer on the stack, and
// additions get the units to store, refusing bytes that are not UTF-8.
#ifndef UZUJSON_SRC_NAME_UNITS_H_
#define UZUJSON_SRC_NAME_UNITS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "uZuJSON/nodes.h"
#include "uZuJSON/wide_string.h"

namespace zu::detail {

// Puts into `out`, empty, the units that `decode(room)` writes at `room`,
// which has space for `n` units, returning their end, or null for a failure
// (false, with `out` left empty). The string takes exactly its units: a
// short one is decoded on the stack and copied in whole (no heap block for
// up to `WideString::kInlineCapacity` units); a long one into `out`'s own
// storage, cut to size, and moved to storage of its size when escapes and
// multi-byte sequences left more than a quarter of the room unused (CJK
// text takes a unit for three bytes, a "\u00e9" one for six). The parser's
// strings and the library's UTF-8 names and texts all come through here.
template <std::size_t kOnStack, typename Decode>
bool DecodeExactly(std::size_t n, WideString& out, Decode decode) {
  if (n <= kOnStack) {
    char16_t units[kOnStack];
    const char16_t* const last = decode(units);
    if (last == nullptr) return false;
    // Constructed, then moved in: up to 14 units, all of it inline code.
    out = WideString(
        std::u16string_view(units, static_cast<std::size_t>(last - units)));
    return true;
  }
  // The room first, exactly: growing the string by `resize` alone would
  // double its capacity.
  out.reserve(n);
  out.resize(n);
  const char16_t* const last = decode(out.data());
  if (last == nullptr) {
    out.clear();
    return false;
  }
  const auto size = static_cast<std::size_t>(last - out.data());
  out.resize(size);
  if (size < n - n / 4) {
    WideString exact(out.view());
    out = std::move(exact);
  }
  return true;
}

// Decodes `bytes` into `out`, which has room for `bytes.size()` units, each
// maximal ill-formed subpart as one U+FFFD, and returns the units written:
// `Utf8ToUtf16`.
[[nodiscard]] std::size_t ReplacingUTF8Units(std::string_view bytes,
                                             char16_t* out) noexcept;

// Throws EConvertError "invalid UTF-8 byte 0xC3 at offset 5" for `bytes`,
// whose byte at `offset` is the first that is not well-formed UTF-8.
[[noreturn]] void ThrowInvalidUTF8(std::string_view bytes, std::size_t offset);

// Returns the UTF-16 text of UTF-8 `bytes`; throws EConvertError for bytes
// that are not well-formed UTF-8.
[[nodiscard]] WideString UnitsOfUTF8(std::string_view bytes);

// Returns the units of `name` to store in a member; throws EConvertError for
// a UTF-8 name that is not well-formed.
[[nodiscard]] WideString StoredName(TzuJSONname name);

// Widens `bytes`, at most 16 of them, into `out`, which has room for 16
// units, and returns true when every byte is ASCII; false, with `out` then
// undefined, when one is not. The bytes are read in a few loads that overlap
// rather than one by one, and the units written in two 16-byte stores: the
// search that reads them next takes them straight from those stores, which
// it could not from sixteen stores of one unit each.
[[nodiscard]] inline bool WidenASCII16(std::string_view bytes,
                                       char16_t* out) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // The text's bytes 0 to 7 in `low` and 8 to 15 in `high`, the lowest in
  // the lowest byte (x86 is little-endian), zeros past the end.
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::uint64_t all = 0;  // every byte of the text, for the check of bit 7
  if (n >= 8) {
    std::uint64_t last = 0;
    std::memcpy(&low, s, 8);
    std::memcpy(&last, s + n - 8, 8);  // bytes n - 8 to n - 1
    if (n > 8) high = last >> (8 * (16 - n));
    all = low | last;
  } else if (n >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, s, 4);
    std::memcpy(&last, s + n - 4, 4);
    low = first | (std::uint64_t{last} << (8 * (n - 4)));
    all = low;
  } else if (n > 0) {
    low = std::uint64_t{s[0]} | (std::uint64_t{s[n / 2]} << (8 * (n / 2))) |
          (std::uint64_t{s[n - 1]} << (8 * (n - 1)));
    all = low;
  }
  if ((all & 0x8080808080808080u) != 0) return false;
#if defined(__SSE2__)
  const __m128i units =
      _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_unpacklo_epi8(units, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                   _mm_unpackhi_epi8(units, zero));
#else
  for (std::size_t i = 0; i < 8; ++i) {
    out[i] = static_cast<char16_t>((low >> (8 * i)) & 0xFF);
    out[i + 8] = static_cast<char16_t>((high >> (8 * i)) & 0xFF);
  }
#endif
  return true;
}

// The same for at most 32 bytes into room for 32 units, nearly every name:
// in one or two pieces of up to 16, each piece's units stores of their own,
// which a search's loads of four units never straddle.
[[nodiscard]] inline bool WidenShortASCII(std::string_view bytes,
                                          char16_t* out) noexcept {
  if (bytes.size() <= 16) return WidenASCII16(bytes, out);
  return bytes.size() <= 32 && WidenASCII16(bytes.substr(0, 16), out) &&
         WidenASCII16(bytes.substr(16), out + 16);
}

// The units of a name to search for. A UTF-16 name is viewed as it is; a
// UTF-8 one is decoded into a buffer on the stack (a longer one onto the
// heap). A name that is not well-formed UTF-8 is not `Valid`: it names no
// member. An ASCII name of up to 32 bytes, the common case, is widened
// inline.
class SearchName {
 public:
  explicit SearchName(TzuJSONname name) {
    if (name.IsUTF8()) {
      Decode(name.Bytes());
    } else {
      FUnits = name.Units();
    }
  }
  // The bytes of a UTF-8 name.
  explicit SearchName(std::string_view bytes) { Decode(bytes); }
  SearchName(const SearchName&) = delete;
  SearchName& operator=(const SearchName&) = delete;
  ~SearchName() = default;

  [[nodiscard]] bool Valid() const noexcept { return FValid; }
  [[nodiscard]] std::u16string_view Units() const noexcept { return FUnits; }

 private:
  static constexpr std::size_t kInlineUnits = 256;

  void Decode(std::string_view bytes) {
    if (WidenShortASCII(bytes, FInline.data())) {
      FUnits = std::u16string_view(FInline.data(), bytes.size());
      return;
    }
    DecodeLonger(bytes);
  }
  // Any other name: in blocks, and on the heap past kInlineUnits bytes.
  void DecodeLonger(std::string_view bytes);

  std::array<char16_t, kInlineUnits> FInline;
  std::unique_ptr<char16_t[]> FHeap;
  std::u16string_view FUnits;
  bool FValid = true;
};

}  // namespace zu::detail

#endif  // UZUJSON_SRC_NAME_UNITS_H_
