// parser.cpp - JSON text to a node tree.
//
// Two grammars over one structure: the lenient one of `FromText(text)` and
// standard JSON (RFC 8259), the same code compiled twice (`Parser<kStrict>`),
// so that neither pays for the other's tests. Read in three parts: numbers
// (`ReadNumber<kStrict>`), strings (`StringReader`), and values
// and containers (`Parser`, which holds the containers still open and their
// pending entries). A failure records where and why in a `ParseFailure`, on
// the failure path only. The byte-level scans they read with are in
// byte_scan.h.
#include "uZuJSON/json.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_scan.h"
#include "name_units.h"
#include "shown_name.h"
#include "uZuJSON/nodes.h"
#include "utf8_sequence.h"
#include "zu/detail/text_units.h"
#include "zu/detail/utf8_encode.h"
#include "zu/detail/widen_ascii.h"
#include "zu/exceptions.h"
#include "zu/str_to_float.h"
#include "zu/text.h"

namespace zu {
namespace {

using detail::Byte;
using detail::IsDigit;

// ---- Failures --------------------------------------------------------------

// Where a parse could not go on, and why. Only the failure path fills it: a
// text that parses never touches it.
struct ParseFailure {
  const Byte* At = nullptr;
  std::string Message;
};

// Records the failure at `at`. Cold and out of line, so that the grammar's
// tests stay small where they are.
[[gnu::cold, gnu::noinline]] void Fail(ParseFailure& failure, const Byte* at,
                                       std::string_view message) {
  failure.At = at;
  failure.Message.assign(message);
}

// "0x" and two upper-case hexadecimal digits.
std::string HexByte(Byte b) { return "0x" + IntToHex(b, 2); }

// ---- Numbers ---------------------------------------------------------------

// Every integer of up to 19 digits is below 2^64, and so exact as an
// extended value.
constexpr std::ptrdiff_t kMaxPlainDigits = 19;
// Exponents from here up are left to `StrToFloat`, which also decides which
// of them it rejects: it stops reading an exponent at this size too.
constexpr std::int64_t kSmallExponent = 500;

// Fails at `at` with `message`, or with the end of the text inside a number
// when `at` is the end.
[[gnu::cold, gnu::noinline]] void FailInNumber(ParseFailure& failure,
                                               const Byte* at, const Byte* end,
                                               std::string_view message) {
  Fail(failure, at, at == end ? "end of text inside a number" : message);
}

// Why `StrToFloat` rejected the number from `p` to `end`, which has the
// lenient grammar's form: when its value lies beyond the largest finite one
// (as the standard grammar's reader, which has no limits, finds), it is out
// of range; otherwise one of the default mode's limits refused it, the
// digits of its exponent or, failing that, the integer of all its digits.
[[gnu::cold, gnu::noinline]] std::string_view RejectedNumberReason(
    const Byte* p, const Byte* end) {
  // The same number in the standard grammar: no "+", no leading zero.
  std::string standard;
  if (*p == '+' || *p == '-') {
    if (*p == '-') standard += '-';
    ++p;
  }
  while (end - p > 1 && *p == '0' && IsDigit(p[1])) ++p;
  standard.append(reinterpret_cast<const char*>(p),
                  static_cast<std::size_t>(end - p));
  long double value = 0.0L;
  if (!StandardStrToFloat(standard, value)) return "number out of range";
  while (p != end && *p != 'e' && *p != 'E') ++p;
  if (p != end) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    // `StrToFloat` reads exponent digits while the exponent is below
    // kSmallExponent and rejects a digit left over.
    std::int64_t exponent = 0;
    for (; p != end; ++p) {
      if (exponent >= kSmallExponent) {
        return "exponent too large for the default mode";
      }
      exponent = exponent * 10 + (*p - '0');
    }
  }
  return "too many digits for the default mode";
}

// Converts the number from `start` to `end` with `StrToFloat`; NaN, which
// no number text gives, with the failure recorded, when it rejects the text.
// The value comes back in its register, so that the caller's own value needs
// no room in memory.
[[gnu::noinline]] long double ReadWithStrToFloat(const Byte* start,
                                                 const Byte* end,
                                                 ParseFailure& failure) {
  try {
    return StrToFloat(std::string_view(reinterpret_cast<const char*>(start),
                                       static_cast<std::size_t>(end - start)));
  } catch (const EConvertError&) {
    Fail(failure, start, RejectedNumberReason(start, end));
    return std::numeric_limits<long double>::quiet_NaN();
  }
}

// The same with `StandardStrToFloat`, for a number of the standard grammar,
// which only a value beyond the largest finite one fails.
[[gnu::noinline]] long double ReadWithStandardStrToFloat(
    const Byte* start, const Byte* end, ParseFailure& failure) {
  long double number = 0.0L;
  if (!StandardStrToFloat(
          std::string_view(reinterpret_cast<const char*>(start),
                           static_cast<std::size_t>(end - start)),
          number)) {
    Fail(failure, start, "number out of range");
    return std::numeric_limits<long double>::quiet_NaN();
  }
  return number;
}

// A number at `p`, which ends at `end`, in one of two grammars. The lenient
// one (`kStrict` false): an optional sign, digits, optionally "." and digits,
// optionally "e" or "E", an optional sign and digits ("1." and "1e" are no
// numbers). The standard one, -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?,
// at a `p` that holds "-" or a digit. Null, with `p` unchanged and the
// failure recorded at the first byte that does not fit, or at the number for
// a value that the converter refuses.
//
// The lenient value is the one `StrToFloat` gives for the text, the standard
// one the one `StandardStrToFloat` gives, which has no limit on digits or
// exponent. A text of at most 19 digits with a small exponent is converted
// here from the digits already read, by `ScaleByPowerOfTen` as both
// converters convert it; every other text goes to the converter itself.
//
// Inlined into each parser, as numbers are most of many texts.
template <bool kStrict>
[[gnu::always_inline]] inline std::unique_ptr<TzuJSONnumber> ReadNumber(
    const Byte*& p, const Byte* const end, ParseFailure& failure) {
  const Byte* const start = p;
  const Byte* q = p;
  bool negative = false;
  if constexpr (kStrict) {
    negative = *q == '-';
    if (negative) ++q;
  } else if (*q == '+' || *q == '-') {
    negative = *q == '-';
    ++q;
  }
  // The integer of all the digits before the exponent, the point left out;
  // exact while there are at most 19 of them, leading zeros included.
  std::uint64_t digits_value = 0;
  const Byte* const int_digits = q;
  q = detail::ReadDigits(q, end, digits_value);
  std::ptrdiff_t digit_count = q - int_digits;
  if (digit_count == 0) {
    if constexpr (kStrict) {
      FailInNumber(failure, q, end, "expected a digit after '-'");
    } else {
      FailInNumber(
          failure, q, end,
          q == start ? "expected a value" : "expected a digit after the sign");
    }
    return nullptr;
  }
  if constexpr (kStrict) {
    if (digit_count > 1 && *int_digits == '0') {
      Fail(failure, int_digits + 1, "leading zero in a number");
      return nullptr;
    }
  }
  std::int64_t power = 0;
  if (q != end && *q == '.') {
    const Byte* const fraction = q + 1;
    q = detail::ReadDigits(fraction, end, digits_value);
    if (q == fraction) {
      FailInNumber(failure, q, end, "expected a digit after '.'");
      return nullptr;
    }
    digit_count += q - fraction;
    power = -(q - fraction);
  }
  bool small_exponent = true;
  if (q != end && (*q == 'e' || *q == 'E')) {
    ++q;
    bool exponent_negative = false;
    if (q != end && (*q == '+' || *q == '-')) {
      exponent_negative = *q == '-';
      ++q;
    }
    const Byte* const exponent_digits = q;
    std::int64_t exponent = 0;
    while (q != end && IsDigit(*q)) {
      // Capped, so that no run of digits overflows; a capped exponent is
      // no small one.
      if (exponent < kSmallExponent) exponent = exponent * 10 + (*q - '0');
      ++q;
    }
    if (q == exponent_digits) {
      FailInNumber(failure, q, end, "expected a digit in the exponent");
      return nullptr;
    }
    small_exponent = exponent < kSmallExponent;
    power += exponent_negative ? -exponent : exponent;
  }
  if (digit_count <= kMaxPlainDigits && small_exponent &&
      power >= -detail::kMaxExactPower && power <= detail::kMaxExactPower) {
    // `ScaleByPowerOfTen` takes every such text, and nothing can refuse it,
    // so the node is made first (`p` moves once it is, so that running out
    // of memory is reported at the number): the value then goes from its
    // register straight into the node, rather than to the stack and back
    // around the allocation, which clobbers the x87 registers.
    auto node = std::make_unique<TzuJSONnumber>();
    long double number = 0.0L;
    [[maybe_unused]] const bool scaled =
        ScaleByPowerOfTen(digits_value, power, number);
    assert(scaled);
    // The converters take the same way for these texts: the same integer of
    // their digits from the first non-zero one, the same power, and zero for
    // a zero integer. The sign applies last, so "-0" is negative zero.
    node->FNumber = negative ? -number : number;
    p = q;
    return node;
  }
  // A larger power, which the scaling takes while the integer times its
  // surplus above 10^27 stays below 2^64, or a text for the converters,
  // which may refuse it: the node comes after the value.
  long double number = 0.0L;
  if (digit_count <= kMaxPlainDigits && small_exponent &&
      ScaleByPowerOfTen(digits_value, power, number)) {
    if (negative) number = -number;
  } else {
    if constexpr (kStrict) {
      // The grammar was checked above: only the value can be refused.
      number = ReadWithStandardStrToFloat(start, q, failure);
    } else {
      number = ReadWithStrToFloat(start, q, failure);
    }
    if (std::isnan(number)) return nullptr;
  }
  // `p` moves once the node is made, so that running out of memory is
  // reported at the number.
  auto node = std::make_unique<TzuJSONnumber>();
  node->FNumber = number;
  p = q;
  return node;
}

// ---- Strings ---------------------------------------------------------------

// Reads double-quoted strings, member names and string values alike, with a
// buffer for unescaped bytes that is reused from string to string. Each
// string is decoded straight into the node's `WideString`, sized exactly:
// a name or text of up to 14 units takes no heap block.
class StringReader {
 public:
  StringReader(const Byte* end, ParseFailure& failure) noexcept
      : FEnd(end), FFailure(failure) {}

  // Decodes the string at `p` (which holds the quote) into `out`, empty,
  // and moves `p` past its closing quote. False, with `p` unchanged and the
  // failure recorded, when the string is not closed or has a bad \u escape.
  bool Read(const Byte*& p, WideString& out);

  // The same in the standard grammar: no raw byte below 0x20, only the
  // eight short escapes and \u with four hexadecimal digits, well-formed
  // UTF-8. A \u escape gives its one unit, so an escaped pair gives the
  // pair and an escaped lone surrogate stays that unit.
  bool ReadStandard(const Byte*& p, WideString& out);

 private:
  bool Unescape(const Byte* s, const Byte* e);
  [[gnu::noinline]] bool DecodeStandard(const Byte* s, const Byte* e,
                                        WideString& out);
  [[gnu::noinline]] static void DecodeLenient(std::string_view bytes,
                                              WideString& out);
  template <bool kKeep>
  char16_t* DecodeStandardInto(const Byte* s, const Byte* e, char16_t* d);
  [[gnu::cold, gnu::noinline]] void FailStandard(const Byte* s,
                                                 const Byte* stop);
  [[gnu::cold, gnu::noinline]] void FailUTF8(const Byte* s, int bad,
                                             const Byte* e);
  [[gnu::cold, gnu::noinline]] void FailEscape(const Byte* at,
                                               std::string_view message);
  // Inlined in both readers: a call of its own costs the lenient one a
  // good part of its speed on short names.
  [[gnu::always_inline]] static void WidenASCII(const Byte* s, const Byte* e,
                                                WideString& out);

  // The longest string decoded on the stack before it is copied into its
  // node; a longer one is decoded in the node's own storage.
  static constexpr std::size_t kOnStack = 512;

  const Byte* const FEnd;
  ParseFailure& FFailure;
  std::string FScratch;
};

bool StringReader::Read(const Byte*& p, WideString& out) {
  const Byte* const s = p + 1;
  bool escaped = false;
  bool high = false;
  const Byte* const q = detail::FindClosingQuote<false>(s, FEnd, escaped, high);
  if (q == nullptr) {
    Fail(FFailure, FEnd, "end of text inside a string");
    return false;
  }
  if (escaped) {
    if (!Unescape(s, q)) return false;
    DecodeLenient(FScratch, out);
  } else if (high) {
    DecodeLenient(std::string_view(reinterpret_cast<const char*>(s),
                                   static_cast<std::size_t>(q - s)),
                  out);
  } else {
    // Pure ASCII decodes to one unit per byte: widen it directly.
    WidenASCII(s, q, out);
  }
  p = q + 1;
  return true;
}

// Widens the bytes from `s` to `e`, all below 0x80, one unit each, into
// `out`, empty, sized exactly: a short string is widened on the stack and
// copied in whole (up to 14 units without a call), a long one widened in
// place.
inline void StringReader::WidenASCII(const Byte* s, const Byte* e,
                                     WideString& out) {
  constexpr std::size_t kASCIIOnStack = 128;
  const auto n = static_cast<std::size_t>(e - s);
  if (n <= kASCIIOnStack) {
    char16_t units[kASCIIOnStack];
    detail::WidenASCII(s, n, units);
    out = WideString(std::u16string_view(units, n));
    return;
  }
  out.reserve(n);
  out.resize(n);
  detail::WidenASCII(s, n, out.data());
}

// Decodes `bytes` into `out` as `UTF8Decode` does: malformed bytes give the
// empty string. Out of line, as `DecodeStandard` is: its buffer on the stack
// stays out of the parser's own frame.
void StringReader::DecodeLenient(std::string_view bytes, WideString& out) {
  detail::DecodeExactly<kOnStack>(bytes.size(), out, [bytes](char16_t* room) {
    char16_t* const last = detail::UTF8DecodeUnits(bytes, room);
    return last != nullptr ? last : room;
  });
}

void StringReader::FailEscape(const Byte* at, std::string_view message) {
  Fail(FFailure, at, at == FEnd ? "end of text inside a string" : message);
}

// Replaces the escapes of the content from `s` to `e` into FScratch; false,
// with the failure recorded, at a bad \u escape. Every backslash has a byte
// after it inside the content, as the scan of the string takes it along.
bool StringReader::Unescape(const Byte* s, const Byte* e) {
  FScratch.clear();
  const Byte* i = s;
  while (i != e) {
    const Byte* run = i;
    while (i != e && *i != '\\') ++i;
    FScratch.append(reinterpret_cast<const char*>(run),
                    static_cast<std::size_t>(i - run));
    if (i == e) break;
    const Byte letter = i[1];
    i += 2;
    switch (letter) {
      case '"':
      case '\'':
      case '/':
      case '\\':
        FScratch.push_back(static_cast<char>(letter));
        break;
      case 'b':
        FScratch.push_back('\b');
        break;
      case 'f':
        FScratch.push_back('\f');
        break;
      case 'n':
        FScratch.push_back('\n');
        break;
      case 'r':
        FScratch.push_back('\r');
        break;
      case 't':
        FScratch.push_back('\t');
        break;
      case 'u': {
        // The four bytes after the "u", fewer at the content's end, must all
        // be hexadecimal digits, and at least one must be there.
        const std::size_t count =
            std::min<std::size_t>(4, static_cast<std::size_t>(e - i));
        std::uint32_t code_point = 0;
        for (std::size_t k = 0; k < count; ++k) {
          const int digit = detail::HexValue(i[k]);
          if (digit < 0) {
            FailEscape(i + k,
                       "bad \\u escape: expected four hexadecimal digits");
            return false;
          }
          code_point = code_point * 16 + static_cast<std::uint32_t>(digit);
        }
        if (count == 0) {
          FailEscape(i, "bad \\u escape: expected four hexadecimal digits");
          return false;
        }
        // At most 0xFFFF; a surrogate half takes the three-byte form.
        detail::AppendUTF8Value(FScratch, code_point);
        i += count;
        break;
      }
      default:
        break;  // an unknown escape: both bytes are dropped
    }
  }
  return true;
}

bool StringReader::ReadStandard(const Byte*& p, WideString& out) {
  const Byte* const s = p + 1;
  bool escaped = false;
  bool high = false;
  const Byte* const q = detail::FindClosingQuote<true>(s, FEnd, escaped, high);
  if (q == nullptr || *q != '"') {
    FailStandard(s, q == nullptr ? FEnd : q);
    return false;
  }
  if (escaped || high) {
    if (!DecodeStandard(s, q, out)) return false;
  } else {
    WidenASCII(s, q, out);
  }
  p = q + 1;
  return true;
}

// Decodes the content from `s` to `e` into `out`, empty; no byte gives
// more than one unit.
bool StringReader::DecodeStandard(const Byte* s, const Byte* e,
                                  WideString& out) {
  return detail::DecodeExactly<kOnStack>(
      static_cast<std::size_t>(e - s), out, [this, s, e](char16_t* room) {
        return DecodeStandardInto<true>(s, e, room);
      });
}

// Decodes the content from `s` to `e` in the standard grammar into the
// units at `d`, and returns their end; null, with the failure recorded, at
// the first byte that does not fit. With `kKeep` the units are kept, and `d`
// has room for e - s units; without it only the bytes are checked, and `d`
// has room for 32 units, which are written over and over.
template <bool kKeep>
char16_t* StringReader::DecodeStandardInto(const Byte* s, const Byte* const e,
                                           char16_t* d) {
  char16_t* const base = d;
  while (s != e) {
    if constexpr (!kKeep) d = base;
#if defined(__SSE2__)
    // Sixteen bytes at a time up to the first backslash or byte from 0x80
    // up: both set their top bit in bytes | (bytes == '\\'). The block is
    // widened whole; the units from that byte on are written again below.
    // The room suffices: units never run ahead of bytes.
    const __m128i backslash = _mm_set1_epi8('\\');
    while (e - s >= 16) {
      if constexpr (!kKeep) d = base;
      const __m128i bytes = detail::Load16(s);
      const auto special = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, backslash))));
      detail::StoreWidened16(bytes, d);
      if (special == 0) {
        s += 16;
        d += 16;
        continue;
      }
      const int at = __builtin_ctz(special);
      s += at;
      d += at;
      break;
    }
    if (s == e) break;
#endif
    const Byte b = *s;
    if (b < 0x80 && b != '\\') {
      *d++ = b;
      ++s;
      continue;
    }
    if (b == '\\') {
      // The scan of a closed string takes the byte after a backslash along;
      // only an unclosed one, checked to the end of the text, can end here.
      if (e - s < 2) {
        FailEscape(e, "end of text inside a string");
        return nullptr;
      }
      char16_t unit = 0;
      switch (s[1]) {
        case '"':
        case '\\':
        case '/':
          unit = s[1];
          break;
        case 'b':
          unit = u'\b';
          break;
        case 'f':
          unit = u'\f';
          break;
        case 'n':
          unit = u'\n';
          break;
        case 'r':
          unit = u'\r';
          break;
        case 't':
          unit = u'\t';
          break;
        case 'u': {
          std::uint32_t value = 0;
          for (std::ptrdiff_t k = 2; k < 6; ++k) {
            const int digit = k < e - s ? detail::HexValue(s[k]) : -1;
            if (digit < 0) {
              FailEscape(s + std::min(k, e - s),
                         "bad \\u escape: expected four hexadecimal digits");
              return nullptr;
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
          }
          // One unit, a surrogate half included: an escaped pair is the
          // pair, a lone half stays what it is.
          *d++ = static_cast<char16_t>(value);
          s += 6;
          continue;
        }
        default: {
          const Byte letter = s[1];
          FailEscape(s + 1, letter > 0x20 && letter < 0x7F
                                ? "unknown escape \\" +
                                      std::string(1, static_cast<char>(letter))
                                : "unknown escape: byte " + HexByte(letter) +
                                      " after a backslash");
          return nullptr;
        }
      }
      *d++ = unit;
      s += 2;
      continue;
    }
    // A run of sequences outside ASCII, as such text mostly comes.
    do {
      if constexpr (!kKeep) d = base;
      std::uint32_t value = 0;
      const int length =
          detail::ReadUTF8Sequence(s, static_cast<std::size_t>(e - s), value);
      if (length <= 0) {
        FailUTF8(s, -length, e);
        return nullptr;
      }
      if (value >= 0x10000) {
        *d++ = static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
        *d++ = static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
      } else {
        *d++ = static_cast<char16_t>(value);
      }
      s += length;
    } while (s != e && *s >= 0x80);
  }
  return d;
}

// The string whose content starts at `s` stops at `stop` (a raw byte below
// 0x20, or the end of the text) before it is closed. A fault in the content
// before it comes first; the content is checked in a small buffer, so an
// unclosed string of any length costs no memory.
void StringReader::FailStandard(const Byte* s, const Byte* stop) {
  char16_t units[32];
  if (DecodeStandardInto<false>(s, stop, units) == nullptr) return;
  if (stop == FEnd) {
    Fail(FFailure, FEnd, "end of text inside a string");
  } else {
    Fail(FFailure, stop,
         "unescaped control character " + HexByte(*stop) + " in a string");
  }
}

// The UTF-8 sequence with its lead byte at `s`, in content that ends at `e`,
// is ill-formed from its byte at index `bad` on (see `ReadUTF8Sequence`).
void StringReader::FailUTF8(const Byte* s, int bad, const Byte* e) {
  const Byte* const at = s + bad;
  const Byte lead = *s;
  if (at == FEnd) {
    Fail(FFailure, at, "end of text inside a string");
  } else if (bad == 0) {
    std::string_view why;
    if (lead < 0xC0) {
      why = " (a continuation byte without a lead byte)";
    } else if (lead < 0xC2) {
      why = " (an over-long form)";
    } else if (lead < 0xF8) {
      why = " (beyond U+10FFFF)";
    }
    Fail(FFailure, at,
         "invalid UTF-8 byte " + HexByte(lead) + " in a string" +
             std::string(why));
  } else if (at == e || (*at & 0xC0) != 0x80) {
    Fail(FFailure, at, "incomplete UTF-8 sequence in a string");
  } else {
    // A continuation byte, but out of the range the lead byte allows for
    // the first one.
    std::string_view why = " (beyond U+10FFFF)";
    if (lead == 0xE0 || lead == 0xF0) why = " (an over-long form)";
    if (lead == 0xED) why = " (an encoded surrogate)";
    Fail(FFailure, at,
         "invalid UTF-8 byte " + HexByte(*at) + " in a string" +
             std::string(why));
  }
}

// ---- Values and containers -------------------------------------------------

// The entries of the containers still open, innermost last, each owned here
// until its container closes. The first `kInline` wait inside the parser
// itself; past them all move to a list on the heap that doubles as it fills
// and serves the rest of the parse. Most texts never make that list, and the
// parser's own frame stays small enough for a thread with a small stack.
class PendingEntries {
 public:
  PendingEntries() = default;
  PendingEntries(const PendingEntries&) = delete;
  PendingEntries& operator=(const PendingEntries&) = delete;
  ~PendingEntries() {
    for (std::size_t i = 0; i < FSize; ++i) delete FData[i];
  }

  [[nodiscard]] std::size_t Size() const noexcept { return FSize; }

  // Takes `node`; when no room can be made it stays the caller's.
  template <typename T>
  void Push(std::unique_ptr<T>& node) {
    if (FSize == FCapacity) Grow();
    FData[FSize++] = node.release();
  }

  // The entries from `first` on, still owned here.
  [[nodiscard]] TzuJSONbase** From(std::size_t first) noexcept {
    return FData + first;
  }

  // Forgets the entries from `size` on, whose ownership the caller has
  // taken. The room stays for the containers that follow.
  void Truncate(std::size_t size) noexcept { FSize = size; }

 private:
  // Moves the entries to a list on the heap twice as long; they stay where
  // they are when that fails.
  [[gnu::noinline]] void Grow() {
    const std::size_t capacity = 2 * FCapacity;
    auto heap = std::make_unique_for_overwrite<TzuJSONbase*[]>(capacity);
    std::copy_n(FData, FSize, heap.get());
    FHeap = std::move(heap);
    FData = FHeap.get();
    FCapacity = capacity;
  }

  static constexpr std::size_t kInline = 256;  // 2 KiB
  // Only the first FSize entries are ever read.
  std::array<TzuJSONbase*, kInline> FInline;
  std::unique_ptr<TzuJSONbase*[]> FHeap;
  TzuJSONbase** FData = FInline.data();
  std::size_t FCapacity = kInline;
  std::size_t FSize = 0;
};

// Moves the entries of `container` from `pending`, those from `first` on,
// into it, in order, into a list made exactly as long as their number: one
// allocation, then a copy of the pointers. When no room can be made, they
// all stay in `pending`. The parser makes only lists and objects of exactly
// the library's classes, whose entries are their FItems, empty until now.
// One copy for every parser.
[[gnu::noinline]] void CloseContainer(TzuJSONcustomlist* container,
                                      PendingEntries& pending,
                                      std::size_t first) {
  container->FItems.AddFrom(pending.From(first), pending.Size() - first);
  pending.Truncate(first);
}

// The limits a parse takes from its options.
struct Limits {
  std::size_t MaxDepth;  // 0 to TzuJSON::kMaxDepth
  bool RejectDuplicates;
};

constexpr Limits kDefaultLimits{static_cast<std::size_t>(TzuJSON::kMaxDepth),
                                false};

// The state of one parse: the end of the text, the limits, the string
// reader, the entries of the containers still open, and where a failure
// happened.
//
// Arrays, objects and their members are read by a loop over a stack of open
// containers held in this frame, not by recursion, so the depth of the text
// never reaches the call stack. A container is attached to its parent as
// soon as its opening bracket is read, and a member's value to the member as
// soon as it is read; the elements of an open container, and the members of
// an open object, wait in FPending and move into their container when it
// closes. A member's name enters the object's index when it is read, with
// the position the member gets in the object. Every node built is therefore
// owned by the root or by FPending, and both go on any failure. Since any
// failure inside a container fails the whole text (the element loop then
// stops before a byte that is not the closing bracket), the result is the
// one that reading each container on its own, attaching it only once
// complete, would give.
//
// `kStrict` chooses the grammar: the lenient one (any byte up to 32 is a
// blank, commas optional, one trailing comma, the lenient numbers and
// strings) or standard JSON. Everything else is the same code. `kReport`
// notes where each token starts, so that running out of memory can be
// reported there; the form of `FromText` that reports nothing does not pay
// for it.
template <bool kStrict, bool kReport>
class Parser {
 public:
  Parser(const Byte* end, const Limits& limits, ParseFailure& failure) noexcept
      : FEnd(end),
        FMaxDepth(limits.MaxDepth),
        FRejectDuplicates(limits.RejectDuplicates),
        FFailure(failure),
        FStrings(end, failure) {}

  // Reads the value at `p` and returns it, or null, with the failure
  // recorded, when there is none. Throws `std::bad_alloc` when memory runs
  // out.
  std::unique_ptr<TzuJSONbase> ParseValue(const Byte* p);

  // The same out of line, so that a caller's handler of `std::bad_alloc`
  // costs the loop nothing.
  [[gnu::noinline]] std::unique_ptr<TzuJSONbase> ParseValueOutOfLine(
      const Byte* p);

  // The end of the value that `ParseValue` returned.
  [[nodiscard]] const Byte* After() const noexcept { return FAfter; }

  // With `kReport`, the start of the token being read when `ParseValue`
  // threw: a value, or a member from its name on.
  [[nodiscard]] const Byte* Token() const noexcept { return FToken; }

 private:
  struct Frame {
    TzuJSONcustomlist* Container;
    std::size_t First;  // where its entries start in FPending
    bool IsObject;
  };
  // The levels of nesting kept in ParseValue's own frame.
  static constexpr std::size_t kInlineFrames = 32;  // 768 bytes

  [[nodiscard]] const Byte* SkipBlanks(const Byte* p) const noexcept;
  bool ReadString(const Byte*& p, WideString& out) {
    if constexpr (kStrict) {
      return FStrings.ReadStandard(p, out);
    } else {
      return FStrings.Read(p, out);
    }
  }
  std::unique_ptr<TzuJSONbase> ParseScalar(const Byte*& p);
  TzuJSONobjectmethod* ParseMemberHead(const Frame& top, const Byte*& p);

  // The failures of the structure, each recording its reason.
  [[gnu::cold, gnu::noinline]] void FailAtEnd(std::size_t depth,
                                              const Frame* stack);
  [[gnu::cold, gnu::noinline]] void FailAfterEntry(const Byte* p,
                                                   const Frame& top);
  [[gnu::cold, gnu::noinline]] void FailDepth(const Byte* bracket);
  [[gnu::cold, gnu::noinline]] void FailValue(const Byte* p);
  [[gnu::cold, gnu::noinline]] void FailLiteral(const Byte* p,
                                                std::string_view literal);
  [[gnu::cold, gnu::noinline]] void FailMemberHead(const Byte* p);
  [[gnu::cold, gnu::noinline]] void FailColon(const Byte* p);
  [[gnu::cold, gnu::noinline]] void FailDuplicate(const Byte* quote,
                                                  std::u16string_view name);

  const Byte* const FEnd;
  const std::size_t FMaxDepth;
  const bool FRejectDuplicates;
  ParseFailure& FFailure;
  const Byte* FAfter = nullptr;
  const Byte* FToken = nullptr;
  StringReader FStrings;
  // A container takes its own entries from here when it closes, into a list
  // of exactly their number.
  PendingEntries FPending;
};

// Not inline, unlike the scan it calls: the parser calls it from many
// places, and one copy of the scan serves them all.
template <bool kStrict, bool kReport>
[[gnu::noinline]] const Byte* Parser<kStrict, kReport>::SkipBlanks(
    const Byte* p) const noexcept {
  if constexpr (kStrict) {
    return detail::SkipJSONBlanks(p, FEnd);
  } else {
    return detail::SkipBlanks(p, FEnd);
  }
}

// Inlined into its one caller in each parser, whose frame then holds the
// parser's state directly.
template <bool kStrict, bool kReport>
[[gnu::always_inline]] inline std::unique_ptr<TzuJSONbase>
Parser<kStrict, kReport>::ParseValue(const Byte* p) {
  std::unique_ptr<TzuJSONbase> root;
  // The open containers, innermost last: a few levels in this frame, which
  // is all most texts need; a text nested deeper moves them to the heap,
  // into room for the deepest nesting allowed. Either way the depth of the
  // text costs no call stack. With a limit below the frames here, the
  // capacity is the limit, so the one test of a full stack checks both.
  std::array<Frame, kInlineFrames> inline_frames;
  std::unique_ptr<Frame[]> heap_frames;
  Frame* stack = inline_frames.data();
  std::size_t capacity = std::min(inline_frames.size(), FMaxDepth);
  std::size_t depth = 0;
  // The member that receives the next value when the innermost open
  // container is an object.
  TzuJSONobjectmethod* member = nullptr;

  for (;;) {
    // One value at p. The first byte decides which kind it can be: each
    // kind starts with bytes no other kind starts with, so trying the
    // kinds in turn would come to the same one.
    p = SkipBlanks(p);
    if (p == FEnd) [[unlikely]] {
      FailAtEnd(depth, stack);
      return nullptr;
    }
    if constexpr (kReport) FToken = p;
    std::unique_ptr<TzuJSONbase> node;
    TzuJSONcustomlist* opened = nullptr;
    bool opened_object = false;
    if (*p == '[') {
      auto list = std::make_unique<TzuJSONlist>();
      opened = list.get();
      node = std::move(list);
      ++p;
    } else if (*p == '{') {
      auto object = std::make_unique<TzuJSONobject>(/*indexed=*/true);
      opened = object.get();
      opened_object = true;
      node = std::move(object);
      ++p;
    } else {
      node = ParseScalar(p);
      if (!node) return nullptr;
    }
    if (opened != nullptr && depth == capacity) {
      if (capacity == FMaxDepth) {  // nested too deep
        FailDepth(p - 1);
        return nullptr;
      }
      heap_frames = std::make_unique_for_overwrite<Frame[]>(FMaxDepth);
      std::copy_n(stack, depth, heap_frames.get());
      stack = heap_frames.get();
      capacity = FMaxDepth;
    }

    // The value goes where the innermost open container wants it: it is
    // the result at the top level, the value of the member just read in
    // an object, the next element in an array.
    if (depth == 0) {
      root = std::move(node);
    } else if (stack[depth - 1].IsObject) {
      member->FMemberValue = std::move(node);
    } else {
      FPending.Push(node);
    }

    // In the standard grammar, whether the innermost container's next
    // entry needs a comma before it: all but the first.
    [[maybe_unused]] bool after_entry = true;
    if (opened != nullptr) {
      stack[depth++] = Frame{opened, FPending.Size(), opened_object};
      after_entry = false;
    } else {
      if (depth == 0) {
        FAfter = p;
        return root;
      }
      if constexpr (!kStrict) {
        // After an element: blanks and at most one comma.
        p = SkipBlanks(p);
        if (p != FEnd && *p == ',') ++p;
      }
    }

    // Close the containers that end here, then find where the next value
    // goes: the next element of an array, or a member of an object.
    for (;;) {
      p = SkipBlanks(p);
      const Frame& top = stack[depth - 1];
      const Byte close = top.IsObject ? '}' : ']';
      if (p != FEnd && *p == close) {
        ++p;
        CloseContainer(top.Container, FPending, top.First);
        if (--depth == 0) {
          FAfter = p;
          return root;
        }
        if constexpr (kStrict) {
          after_entry = true;
        } else {
          p = SkipBlanks(p);
          if (p != FEnd && *p == ',') ++p;
        }
        continue;
      }
      if constexpr (kStrict) {
        if (after_entry) {
          if (p == FEnd || *p != ',') {
            FailAfterEntry(p, top);
            return nullptr;
          }
          p = SkipBlanks(p + 1);
        }
      }
      if (top.IsObject) {
        member = ParseMemberHead(top, p);
        if (member == nullptr) return nullptr;
      }
      break;
    }
  }
}

template <bool kStrict, bool kReport>
std::unique_ptr<TzuJSONbase> Parser<kStrict, kReport>::ParseValueOutOfLine(
    const Byte* p) {
  return ParseValue(p);
}

// Reads a member's name in double quotes and its colon at `p`, the member
// being the next of the object of `top`, and returns the new member, which
// waits in FPending for its value; null when there is no such name and
// colon, or when the name is repeated and repeats are refused.
template <bool kStrict, bool kReport>
TzuJSONobjectmethod* Parser<kStrict, kReport>::ParseMemberHead(const Frame& top,
                                                               const Byte*& p) {
  if (p == FEnd || *p != '"') {
    FailMemberHead(p);
    return nullptr;
  }
  // `p` stays at the name until the member is complete.
  if constexpr (kReport) FToken = p;
  const Byte* q = p;
  auto next = std::make_unique<TzuJSONobjectmethod>();
  // The name goes straight into the member: the same text as reading it into
  // a string node first and copying that node's text.
  if (!ReadString(q, next->FMemberName)) return nullptr;
  q = SkipBlanks(q);
  if (q == FEnd || *q != ':') {
    FailColon(q);
    return nullptr;
  }
  ++q;
  TzuJSONobjectmethod* const member = next.get();
  // The member's position is the number of members before it, as when it is
  // appended to the object now; the index takes its name while it is fresh
  // in the cache.
  const auto position = static_cast<std::int32_t>(FPending.Size() - top.First);
  FPending.Push(next);
  // The index keeps the first position of a repeated name; the member stays
  // in the list all the same, unless repeats are refused.
  auto* object = static_cast<TzuJSONobject*>(top.Container);
  if (object->FIndexed) {
    if (!object->FNameIndex.Insert(member->FMemberName, position) &&
        FRejectDuplicates) {
      FailDuplicate(p, member->FMemberName);
      return nullptr;
    }
  }
  p = q;
  return member;
}

// A literal, a string or a number at `p`; null, with the failure recorded,
// when the text there is none.
template <bool kStrict, bool kReport>
std::unique_ptr<TzuJSONbase> Parser<kStrict, kReport>::ParseScalar(
    const Byte*& p) {
  switch (*p) {
    // Each node is made before `p` moves past its literal, so that running
    // out of memory is reported at the literal.
    case 't': {
      if (!detail::Matches(p, FEnd, "true")) {
        FailLiteral(p, "true");
        return nullptr;
      }
      auto node = std::make_unique<TzuJSONboolean>();
      node->FFlag = 1;
      p += 4;
      return node;
    }
    case 'f': {
      if (!detail::Matches(p, FEnd, "false")) {
        FailLiteral(p, "false");
        return nullptr;
      }
      auto node = std::make_unique<TzuJSONboolean>();
      p += 5;
      return node;
    }
    case 'n': {
      if (!detail::Matches(p, FEnd, "null")) {
        FailLiteral(p, "null");
        return nullptr;
      }
      auto node = std::make_unique<TzuJSONnull>();
      p += 4;
      return node;
    }
    case '"': {
      auto node = std::make_unique<TzuJSONstring>();
      if (!ReadString(p, node->FText)) return nullptr;
      return node;
    }
    default:
      if constexpr (kStrict) {
        if (*p == '-' || IsDigit(*p)) {
          return ReadNumber<true>(p, FEnd, FFailure);
        }
        FailValue(p);
        return nullptr;
      } else {
        return ReadNumber<false>(p, FEnd, FFailure);
      }
  }
}

template <bool kStrict, bool kReport>
void Parser<kStrict, kReport>::FailAtEnd(std::size_t depth,
                                         const Frame* stack) {
  if (depth == 0) {
    Fail(FFailure, FEnd, "no value in the text");
  } else {
    Fail(FFailure, FEnd,
         stack[depth - 1].IsObject ? "end of text inside an object"
                                   : "end of text inside an array");
  }
}

template <bool kStrict, bool kReport>
void Parser<kStrict, kReport>::FailAfterEntry(const Byte* p, const Frame& top) {
  if (p == FEnd) {
    FailAtEnd(1, &top);
  } else {
    Fail(FFailure, p,
         top.IsObject ? "expected ',' or '}' after a member"
                      : "expected ',' or ']' after an element");
  }
}

template <bool kStrict, bool kReport>
void Parser<kStrict, kReport>::FailDepth(const Byte* bracket) {
  Fail(FFailure, bracket,
       "nesting deeper than " + IntToStr(static_cast<std::int64_t>(FMaxDepth)) +
           " levels");
}

// No value starts at `p` in the standard grammar; a few near misses get
// their own words.
template <bool kStrict, bool kReport>
void Parser<kStrict, kReport>::FailValue(const Byte* p) {
  std::string_view message = "expected a value";
  if (*p == '+') message = "a number may not start with '+'";
  if (*p == '.') message = "a number needs a digit before '.'";
  if (*p == 'T' || *p == 'F' || *p == 'N') {
    message = "expected a value (true, false and null are lower case)";
  }
  Fail(FFailure, p, message);
}

// The text at `p` starts like `literal` but is not it: the failure is at the
// first byte that differs, or at the end of the text.
template <bool kStrict, bool kReport>
void Parser<kStrict, kReport>::FailLiteral(const Byte* p,
                                           std::string_view literal) {
  std::size_t k = 0;
  while (k < literal.size() && p + k != FEnd &&
         p[k] == static_cast<Byte>(literal[k])) {
    ++k;
  }
  if (p + k == FEnd) {
    Fail(FFailure, FEnd, "end of text inside a literal");
  } else {
    Fail(FFailure, p + k,
         "invalid literal: expected \"" + std::string(literal) + "\"");
  }
}

// No member name starts at `p`. What came before it tells what was
// expected: the object's opening brace, a comma, or a member.
template <bool kStrict, bool kReport>
void Parser<kStrict, kReport>::FailMemberHead(const Byte* p) {
  if (p == FEnd) {
    Fail(FFailure, p, "end of text inside an object");
    return;
  }
  const Byte* before = p - 1;
  if constexpr (kStrict) {
    while (detail::IsJSONBlank(*before)) --before;
  } else {
    while (detail::IsBlank(*before)) --before;
  }
  // The lenient grammar allows a closing brace after a comma.
  if (*before == '{' || (*before == ',' && !kStrict)) {
    Fail(FFailure, p, "expected a name in double quotes or '}'");
  } else if (*before == ',') {
    Fail(FFailure, p, "expected a name in double quotes after ','");
  } else if constexpr (kStrict) {
    Fail(FFailure, p, "expected ',' or '}' after a member");
  } else {
    // The lenient grammar needs no comma between members.
    Fail(FFailure, p,
         "expected ',', '}' or a name in double quotes after a member");
  }
}

template <bool kStrict, bool kReport>
void Parser<kStrict, kReport>::FailColon(const Byte* p) {
  Fail(
      FFailure, p,
      p == FEnd ? "end of text inside an object" : "expected ':' after a name");
}

template <bool kStrict, bool kReport>
void Parser<kStrict, kReport>::FailDuplicate(const Byte* quote,
                                             std::u16string_view name) {
  Fail(FFailure, quote,
       "duplicate name \"" + detail::ShownName(name) + "\" in an object");
}

// Parses `text` in the grammar `kStrict` chooses; null, with the failure
// recorded, when it holds no value. With `kReport`, running out of memory is
// a failure too, at the token being read; without it, it throws. With
// `consumed`, the parse stops after the value and the blanks after it, and sets
// `*consumed` to their end; without it, the standard grammar allows nothing but
// blanks after the value, and the lenient one ignores what follows.
template <bool kStrict, bool kReport>
std::unique_ptr<TzuJSONbase> Parse(std::string_view text, const Limits& limits,
                                   ParseFailure& failure,
                                   std::size_t* consumed) {
  const auto* const begin = reinterpret_cast<const Byte*>(text.data());
  if (text.empty()) {
    Fail(failure, begin, "empty text");
    return nullptr;
  }
  const Byte* p = begin;
  const Byte* const end = p + text.size();
  // Positions are pointers into the text: nothing about them is limited to
  // 32 bits, so a text of any length parses.
  if (text.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    p += 3;
    if (p == end) {  // the byte-order mark alone
      Fail(failure, end, "no value after the byte-order mark");
      return nullptr;
    }
  }
  Parser<kStrict, kReport> parser(end, limits, failure);
  std::unique_ptr<TzuJSONbase> root;
  if constexpr (kReport) {
    try {
      root = parser.ParseValueOutOfLine(p);
    } catch (const std::bad_alloc&) {
      // What was built is freed already; the message fits the string's own
      // buffer, so recording it needs no memory.
      Fail(failure, parser.Token() != nullptr ? parser.Token() : p,
           "out of memory");
      return nullptr;
    }
  } else {
    root = parser.ParseValue(p);
  }
  if (root == nullptr || (!kStrict && consumed == nullptr)) return root;
  const Byte* after = parser.After();
  if constexpr (kStrict) {
    after = detail::SkipJSONBlanks(after, end);
  } else {
    after = detail::SkipBlanks(after, end);
  }
  if (consumed != nullptr) {
    *consumed = static_cast<std::size_t>(after - begin);
  } else if (after != end) {
    Fail(failure, after, "text after the value");
    return nullptr;
  }
  return root;
}

// Fills `error` for the failure of a parse of `text`. The line and column
// are counted only now, from the start of the text.
void Report(std::string_view text, ParseFailure& failure,
            TzuJSONparseError& error) noexcept {
  const auto* const begin = reinterpret_cast<const Byte*>(text.data());
  const std::size_t offset =
      failure.At == nullptr ? 0 : static_cast<std::size_t>(failure.At - begin);
  error.Offset = offset;
  error.Line = 1 + detail::CountLineFeeds(begin, begin + offset);
  // The column counts the bytes after the last line feed before the offset.
  const void* last_line_feed =
      offset == 0 ? nullptr : memrchr(text.data(), '\n', offset);
  const std::size_t line_start =
      last_line_feed == nullptr
          ? 0
          : static_cast<std::size_t>(static_cast<const char*>(last_line_feed) -
                                     text.data()) +
                1;
  error.Column = offset - line_start + 1;
  error.Message = std::move(failure.Message);
}

}  // namespace

std::unique_ptr<TzuJSONbase> TzuJSON::FromText(std::string_view text) noexcept {
  try {
    // The reason of a failure is not reported here.
    ParseFailure failure;
    return Parse<false, false>(text, kDefaultLimits, failure, nullptr);
  } catch (...) {
    // Whatever was built is owned by the partial tree, which unwinding has
    // freed already.
    return nullptr;
  }
}

std::unique_ptr<TzuJSONbase> TzuJSON::FromText(
    std::string_view text, const TzuJSONreadOptions& options,
    TzuJSONparseError* error, std::size_t* consumed) noexcept {
  ParseFailure failure;
  std::unique_ptr<TzuJSONbase> root;
  bool out_of_memory = false;
  try {
    const Limits limits{
        static_cast<std::size_t>(std::clamp(options.MaxDepth, 0, kMaxDepth)),
        options.RejectDuplicates};
    root = options.Strict ? Parse<true, true>(text, limits, failure, consumed)
                          : Parse<false, true>(text, limits, failure, consumed);
  } catch (...) {
    // The parse maps running out of memory inside it to the token it was
    // reading; only a message that could not be kept comes here, its place
    // recorded already.
    root.reset();
    out_of_memory = true;
  }
  if (error == nullptr) return root;
  if (root != nullptr) {
    *error = TzuJSONparseError{};
    return root;
  }
  if (out_of_memory) {
    // Fits the string's own buffer: no allocation.
    failure.Message = std::string_view("out of memory");
  }
  Report(text, failure, *error);
  return nullptr;
}

}  // namespace zu
