// name_units.cpp - the UTF-16 units of names and texts given as UTF-8.
#include "name_units.h"

#include <cstdint>

#include "utf8_sequence.h"
#include "zu/exceptions.h"
#include "zu/text.h"

namespace zu::detail {
namespace {

// Decodes `bytes` into `out[0..]`, which has room for `bytes.size()` units
// (UTF-8 never takes fewer bytes than UTF-16 takes units). Returns the units
// written, or -1 - offset of the first bad byte.
std::ptrdiff_t DecodeInto(std::string_view bytes, char16_t* out) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  char16_t* o = out;
  while (i < n) {
    if (s[i] < 0x80) {
      *o++ = s[i++];
      continue;
    }
    std::uint32_t c = 0;
    const int length = ReadUTF8Sequence(s + i, n - i, c);
    if (length <= 0) return -1 - static_cast<std::ptrdiff_t>(i);
    if (c >= 0x10000) {
      *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(c);
    }
    i += static_cast<std::size_t>(length);
  }
  return o - out;
}

}  // namespace

std::size_t AppendUTF8Units(std::string_view bytes, std::u16string& out) {
  const std::size_t start = out.size();
  out.resize(start + bytes.size());
  const std::ptrdiff_t result = DecodeInto(bytes, out.data() + start);
  if (result < 0) {
    // Keep the units before the bad byte.
    const auto offset = static_cast<std::size_t>(-1 - result);
    out.resize(start);
    std::u16string before;
    before.resize(offset);
    const std::ptrdiff_t units =
        DecodeInto(bytes.substr(0, offset), before.data());
    out.append(before.data(), static_cast<std::size_t>(units));
    return offset;
  }
  out.resize(start + static_cast<std::size_t>(result));
  return std::string_view::npos;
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

std::u16string UnitsOfUTF8(std::string_view bytes) {
  std::u16string units;
  const std::size_t bad = AppendUTF8Units(bytes, units);
  if (bad != std::string_view::npos) ThrowInvalidUTF8(bytes, bad);
  return units;
}

std::u16string StoredName(TzuJSONname name) {
  if (!name.IsUTF8()) return std::u16string(name.Units());
  return UnitsOfUTF8(name.Bytes());
}

SearchName::SearchName(TzuJSONname name) {
  if (!name.IsUTF8()) {
    FUnits = name.Units();
    return;
  }
  const std::string_view bytes = name.Bytes();
  char16_t* out = nullptr;
  if (bytes.size() <= kInlineUnits) {
    out = FInline.data();
  } else {
    FHeap.resize(bytes.size());
    out = FHeap.data();
  }
  const std::ptrdiff_t units = DecodeInto(bytes, out);
  if (units < 0) {
    FValid = false;
    return;
  }
  FUnits = std::u16string_view(out, static_cast<std::size_t>(units));
}

}  // namespace zu::detail
