// text.cpp - integer text, ANSI code page and UTF-8 conversions.
#include "zu/text.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zu/detail/text_units.h"
#include "zu/detail/utf8_encode.h"
#include "zu/detail/widen_ascii.h"

namespace zu {
namespace {

// Windows-1252 positions 0x80 to 0x9F; the five undefined bytes keep their
// own value. Every other byte is its own code point.
constexpr std::array<char16_t, 32> kAnsiHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char UnitToAnsi(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
    return static_cast<char>(unit);
  }
  for (std::size_t i = 0; i < kAnsiHigh.size(); ++i) {
    if (kAnsiHigh[i] == unit) return static_cast<char>(0x80 + i);
  }
  return '?';
}

constexpr bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::string IntToStr(std::int64_t value) {
  std::string out;
  AppendInt(out, value);
  return out;
}

void AppendInt(std::string& out, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

std::string IntToHex(std::uint32_t value, int digits) {
  char buf[16];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string out;
  const auto length = static_cast<int>(result.ptr - buf);
  if (digits > length)
    out.assign(static_cast<std::size_t>(digits - length), '0');
  for (const char* p = buf; p != result.ptr; ++p) {
    out.push_back(*p >= 'a' ? static_cast<char>(*p - 'a' + 'A') : *p);
  }
  return out;
}

void detail::AnsiUnits(std::string_view text, char16_t* out) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (n >= 8 && n < 16) {
    // A short name all ASCII, checked in two words that overlap and widened
    // in two stores that do.
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::memcpy(&first, s, 8);
    std::memcpy(&last, s + n - 8, 8);
    if (((first | last) & 0x8080808080808080u) == 0) {
      detail::WidenASCII(s, n, out);
      return;
    }
  }
  // ASCII, as names and most texts are, is widened in blocks; from the
  // first byte of 0x80 up, byte by byte.
  std::size_t i = detail::WidenASCIIRun(s, n, out);
  for (; i < n; ++i) {
    const unsigned char b = s[i];
    out[i] = (b >= 0x80 && b < 0xA0) ? kAnsiHigh[b - 0x80] : char16_t{b};
  }
}

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  detail::AnsiUnits(text, out.data());
  return out;
}

std::u16string_view AnsiToWide(std::string_view text, std::u16string& buffer) {
  // The buffer only ever grows: a shorter text leaves units of a longer one
  // after its own, outside the view, and a loop of names of two lengths
  // pays for no resize after the first of each.
  if (buffer.size() < text.size()) buffer.resize(text.size());
  detail::AnsiUnits(text, buffer.data());
  return {buffer.data(), text.size()};
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = UnitToAnsi(text[i]);
  return out;
}

std::string UTF8Encode(std::u16string_view text) {
  std::string out;
  AppendUTF8(out, text);
  return out;
}

void AppendUTF8(std::string& out, std::u16string_view text) {
  for (const char16_t unit : text) detail::AppendUTF8Value(out, unit);
}

namespace {

// Decodes the `n` bytes at `s` into units at `d`, which has room for `n`
// units, and returns the end of the units, or null when the bytes are
// malformed.
//
// Runs of ASCII go sixteen or eight bytes at a time, and runs of well-formed
// two- and three-byte forms one after another in a loop of their own; each
// unit is the one the general rule below gives for its bytes.
char16_t* DecodeUTF8(const unsigned char* s, std::size_t n,
                     char16_t* d) noexcept {
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = detail::WidenASCIIRun(s + i, n - i, d);
    i += run;
    d += run;
    if (i == n) break;
    unsigned char b = s[i];
    // Well-formed two-byte (C0 to DF) and three-byte (E0 to EF) forms in a
    // row, as text outside ASCII mostly is.
    for (;;) {
      if ((b & 0xF0) == 0xE0 && n - i >= 3 && IsContinuation(s[i + 1]) &&
          IsContinuation(s[i + 2])) {
        *d++ = static_cast<char16_t>(((b & 0x0Fu) << 12) |
                                     ((s[i + 1] & 0x3Fu) << 6) |
                                     (s[i + 2] & 0x3Fu));
        i += 3;
      } else if ((b & 0xE0) == 0xC0 && n - i >= 2 && IsContinuation(s[i + 1])) {
        *d++ = static_cast<char16_t>(((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu));
        i += 2;
      } else {
        break;
      }
      if (i == n) return d;
      b = s[i];
    }
    if (b < 0x80) continue;
    // The general rule, for every other byte from 0x80 up.
    if (i + 1 >= n) return nullptr;  // a lead byte may not end the text
    // A well-formed four-byte sequence becomes a surrogate pair; without this
    // every character outside the Basic Multilingual Plane would empty its
    // string. Anything else from F0 up falls through to the three-byte rule.
    if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && IsContinuation(s[i + 1]) &&
        IsContinuation(s[i + 2]) && IsContinuation(s[i + 3])) {
      const std::uint32_t cp = (std::uint32_t{b & 0x07u} << 18) |
                               (std::uint32_t{s[i + 1] & 0x3Fu} << 12) |
                               (std::uint32_t{s[i + 2] & 0x3Fu} << 6) |
                               (s[i + 3] & 0x3Fu);
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        const std::uint32_t offset = cp - 0x10000;
        *d++ = static_cast<char16_t>(0xD800 + (offset >> 10));
        *d++ = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        i += 4;
        continue;
      }
    }
    std::uint32_t v = b & 0x3Fu;
    if ((b & 0x20) != 0) {
      const unsigned char t1 = s[i + 1];
      if (!IsContinuation(t1) || i + 2 >= n) return nullptr;
      v = (v << 6) | (t1 & 0x3Fu);
      const unsigned char t2 = s[i + 2];
      if (!IsContinuation(t2)) return nullptr;
      *d++ = static_cast<char16_t>(((v << 6) | (t2 & 0x3Fu)) & 0xFFFF);
      i += 3;
    } else {
      const unsigned char t = s[i + 1];
      if (!IsContinuation(t)) return nullptr;
      *d++ = static_cast<char16_t>((v << 6) | (t & 0x3Fu));
      i += 2;
    }
  }
  return d;
}

}  // namespace

char16_t* detail::UTF8DecodeUnits(std::string_view bytes,
                                  char16_t* out) noexcept {
  return DecodeUTF8(reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), out);
}

std::u16string UTF8Decode(std::string_view bytes) {
  // No sequence gives more units than it has bytes. A short text is decoded
  // on the stack and copied into a string of exactly its units; a long one
  // into a string sized for the worst case, cut to length at the end.
  constexpr std::size_t kOnStack = 512;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n <= kOnStack) {
    char16_t units[kOnStack];
    const char16_t* end = DecodeUTF8(s, n, units);
    if (end == nullptr) return {};
    return {units, static_cast<std::size_t>(end - units)};
  }
  std::u16string out(n, u'\0');
  const char16_t* end = DecodeUTF8(s, n, out.data());
  if (end == nullptr) return {};
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

}  // namespace zu
