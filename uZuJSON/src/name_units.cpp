// name_units.cpp - the UTF-16 units of names and texts given as UTF-8.
#include "name_units.h"

#include <array>
#include <cstdint>

#include "utf8_sequence.h"
#include "zu/detail/widen_ascii.h"
#include "zu/exceptions.h"
#include "zu/text.h"

namespace zu::detail {
namespace {

struct Decoded {
  std::size_t Units;  // units written
  std::size_t Bad;    // offset of the first bad byte, or npos
};

// Decodes `bytes` into `out[0..]`, which has room for `bytes.size()` units
// (UTF-8 never takes fewer bytes than UTF-16 takes units). On a bad byte the
// units before it are kept, and no more; with `kReplace`, each maximal
// ill-formed subpart is one U+FFFD instead, and the decoding goes on. A run
// of ASCII is widened in blocks (a name or text all ASCII is one widening
// copy); the bytes from 0x80 up are read one sequence at a time.
template <bool kReplace>
Decoded DecodeInto(std::string_view bytes, char16_t* out) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  char16_t* o = out;
  while (i < n) {
    const std::size_t run = WidenASCIIRun(s + i, n - i, o);
    i += run;
    o += run;
    // Sequences in a row, as text outside ASCII mostly is, then back to the
    // block scan at the next ASCII byte.
    while (i < n && s[i] >= 0x80) {
      std::uint32_t c = 0;
      const int length = ReadUTF8Sequence(s + i, n - i, c);
      if (length <= 0) {
        if constexpr (!kReplace) return {static_cast<std::size_t>(o - out), i};
        // A byte that starts no sequence is alone the maximal ill-formed
        // subpart; otherwise the bytes up to the one that does not fit form
        // one, and that byte starts afresh.
        *o++ = u'\uFFFD';
        i += length < 0 ? static_cast<std::size_t>(-length) : 1;
        continue;
      }
      if (c >= 0x10000) {
        *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        *o++ = static_cast<char16_t>(c);
      }
      i += static_cast<std::size_t>(length);
    }
  }
  return {static_cast<std::size_t>(o - out), std::string_view::npos};
}

}  // namespace

std::size_t ReplacingUTF8Units(std::string_view bytes, char16_t* out) noexcept {
  return DecodeInto<true>(bytes, out).Units;
}

void ThrowInvalidUTF8(std::string_view bytes, std::size_t offset) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(bytes[offset]);
  std::string message = "invalid UTF-8 byte 0x";
  message += kHex[byte >> 4];
  message += kHex[byte & 15];
  message += " at offset ";
  message += IntToStr(static_cast<std::int64_t>(offset));
  throw EConvertError(message);
}

WideString UnitsOfUTF8(std::string_view bytes) {
  // A short ASCII text, most names and many values, is widened on the stack
  // and copied in whole.
  std::array<char16_t, 32> ascii;
  if (WidenShortASCII(bytes, ascii.data())) {
    return {ascii.data(), bytes.size()};
  }
  WideString units;
  std::size_t bad = std::string_view::npos;
  const bool decoded =
      DecodeExactly<256>(bytes.size(), units, [&](char16_t* room) {
        const Decoded d = DecodeInto<false>(bytes, room);
        bad = d.Bad;
        return bad == std::string_view::npos ? room + d.Units : nullptr;
      });
  if (!decoded) ThrowInvalidUTF8(bytes, bad);
  return units;
}

WideString StoredName(TzuJSONname name) {
  if (!name.IsUTF8()) return name.Units();
  return UnitsOfUTF8(name.Bytes());
}

void SearchName::DecodeLonger(std::string_view bytes) {
  char16_t* out = FInline.data();
  if (bytes.size() > kInlineUnits) {
    // The units never outnumber the bytes.
    FHeap = std::make_unique_for_overwrite<char16_t[]>(bytes.size());
    out = FHeap.get();
  }
  const Decoded decoded = DecodeInto<false>(bytes, out);
  if (decoded.Bad != std::string_view::npos) {
    FValid = false;
    return;
  }
  FUnits = std::u16string_view(out, decoded.Units);
}

}  // namespace zu::detail
