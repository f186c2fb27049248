// parser.cpp - JSON text to a node tree.
#include "uZuJSON/json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "uZuJSON/nodes.h"
#include "zu/exceptions.h"
#include "zu/str_to_float.h"
#include "zu/text.h"

namespace zu {
namespace {

using Byte = unsigned char;

// Every integer of up to 19 digits is below 2^64, and so exact as an
// extended value.
constexpr std::ptrdiff_t kMaxPlainDigits = 19;
// Exponents from here up are left to `StrToFloat`, which also decides which
// of them it rejects.
constexpr std::int64_t kSmallExponent = 500;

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

constexpr std::uint64_t kPowersOfTen[] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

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
inline __m128i Load16(const Byte* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// Writes the `n` bytes at `s`, all below 0x80, at `d`, one unit each. Short
// runs are widened in two blocks that overlap in the middle, which write the
// units there twice, the same each time.
void WidenASCII(const Byte* s, std::size_t n, char16_t* d) noexcept {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  if (n >= 16) {
    auto widen16 = [&](const Byte* from, char16_t* to) {
      const __m128i bytes = Load16(from);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                       _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8),
                       _mm_unpackhi_epi8(bytes, zero));
    };
    for (std::size_t i = 0; i + 16 <= n; i += 16) widen16(s + i, d + i);
    if (n % 16 != 0) widen16(s + n - 16, d + n - 16);
    return;
  }
  if (n >= 8) {
    auto widen8 = [&](const Byte* from, char16_t* to) {
      const __m128i bytes =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                       _mm_unpacklo_epi8(bytes, zero));
    };
    widen8(s, d);
    widen8(s + n - 8, d + n - 8);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
}

// Returns the bytes from `s` to `e`, all below 0x80, one unit each, in a
// string sized exactly: a short one is widened on the stack and copied in
// whole, a long one widened in place.
std::u16string WidenASCII(const Byte* s, const Byte* e) {
  constexpr std::size_t kOnStack = 128;
  const auto n = static_cast<std::size_t>(e - s);
  if (n <= kOnStack) {
    char16_t units[kOnStack];
    WidenASCII(s, n, units);
    return {units, n};
  }
  std::u16string wide(n, u'\0');
  WidenASCII(s, n, wide.data());
  return wide;
}

// Appends the UTF-8 bytes of a code point from 0 to 0x1FFFFF; surrogate
// values take the three-byte form like any other value.
void CodePointToUTF8(std::int32_t c, std::string& out) {
  const auto u = static_cast<std::uint32_t>(c);
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 + (u >> 6)));
    out.push_back(static_cast<char>(0x80 + (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 + (u >> 12)));
    out.push_back(static_cast<char>(0x80 + ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 + (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 + (u >> 18)));
    out.push_back(static_cast<char>(0x80 + ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 + ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 + (u & 0x3F)));
  }
}

// The entries of the containers still open, innermost last, each owned here
// until its container closes. The first `kInline` wait inside the parser
// itself, the rest in a list on the heap: most texts never make that list,
// so a parse makes no block larger than its nodes need.
class PendingEntries {
 public:
  PendingEntries() = default;
  PendingEntries(const PendingEntries&) = delete;
  PendingEntries& operator=(const PendingEntries&) = delete;
  ~PendingEntries() {
    for (std::size_t i = 0; i < FSize; ++i) delete At(i);
  }

  [[nodiscard]] std::size_t Size() const noexcept { return FSize; }

  // Takes `node`; when no room can be made it stays the caller's.
  template <typename T>
  void Push(std::unique_ptr<T>& node) {
    if (FSize < kInline) {
      FInline[FSize] = node.release();
    } else {
      FOverflow.push_back(nullptr);
      FOverflow.back() = node.release();
    }
    ++FSize;
  }

  // Hands the entry at `i` over to the caller, leaving none there.
  [[nodiscard]] std::unique_ptr<TzuJSONbase> Take(std::size_t i) noexcept {
    TzuJSONbase*& entry = At(i);
    TzuJSONbase* node = entry;
    entry = nullptr;
    return std::unique_ptr<TzuJSONbase>(node);
  }

  // Drops the entries from `size` on, which must all have been taken.
  void Truncate(std::size_t size) noexcept {
    if (size <= kInline) {
      FOverflow.clear();
    } else {
      FOverflow.resize(size - kInline);
    }
    FSize = size;
  }

 private:
  [[nodiscard]] TzuJSONbase*& At(std::size_t i) noexcept {
    return i < kInline ? FInline[i] : FOverflow[i - kInline];
  }

  static constexpr std::size_t kInline = 1024;  // 8 KiB
  // Only the first FSize entries are ever read.
  std::array<TzuJSONbase*, kInline> FInline;
  std::vector<TzuJSONbase*> FOverflow;
  std::size_t FSize = 0;
};

// The state of one parse: the end of the text and a buffer for unescaped
// string bytes, reused from string to string.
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
class Parser {
 public:
  explicit Parser(const Byte* end) noexcept : FEnd(end) {}

  // Reads the value at `p` and returns it, or null when there is none.
  // Throws `EConvertError` for a number out of range or a bad \u escape,
  // `std::bad_alloc` when memory runs out.
  std::unique_ptr<TzuJSONbase> ParseValue(const Byte* p);

 private:
  struct Frame {
    TzuJSONcustomlist* Container;
    std::size_t First;  // where its entries start in FPending
    bool IsObject;
  };

  [[nodiscard]] const Byte* SkipBlanks(const Byte* p) const noexcept;
  [[nodiscard]] const Byte* ReadDigits(const Byte* p,
                                       std::uint64_t& value) const noexcept;
  [[nodiscard]] bool Matches(const Byte* p,
                             std::string_view literal) const noexcept;
  std::unique_ptr<TzuJSONbase> ParseScalar(const Byte*& p);
  std::unique_ptr<TzuJSONnumber> ParseNumber(const Byte*& p);
  bool ParseString(const Byte*& p, std::u16string& out);
  [[nodiscard]] const Byte* FindClosingQuote(const Byte* s, bool& escaped,
                                             bool& high) const noexcept;
  void Unescape(const Byte* s, const Byte* e);
  void CloseContainer(const Frame& frame);

  const Byte* const FEnd;
  std::string FScratch;
  // A container takes its own entries from here when it closes, into a list
  // of exactly their number.
  PendingEntries FPending;
};

const Byte* Parser::SkipBlanks(const Byte* p) const noexcept {
  // Compact text has no blanks at all: one comparison settles it.
  if (p != FEnd && !IsBlank(*p)) return p;
#if defined(__SSE2__)
  const __m128i blank_max = _mm_set1_epi8(32);
  while (FEnd - p >= 16) {
    const __m128i bytes = Load16(p);
    // max(b, 32) == 32 exactly for the unsigned bytes from 0 to 32.
    const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_max_epu8(bytes, blank_max), blank_max)));
    if (blanks != 0xFFFF) return p + __builtin_ctz(~blanks);
    p += 16;
  }
#endif
  while (p != FEnd && IsBlank(*p)) ++p;
  return p;
}

// Reads the digits at `p`, taking each into `value` (value * 10 + digit,
// modulo 2^64), and returns the end of the digits: the same value as taking
// them one by one. While eight bytes remain, they are read as one word: eight
// digits at a time, then the digits that begin the first word holding a byte
// that is no digit, moved to the top of a word of '0' bytes.
inline const Byte* Parser::ReadDigits(const Byte* p,
                                      std::uint64_t& value) const noexcept {
  std::uint64_t v = value;
  while (FEnd - p >= 8) {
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
      v = v * kPowersOfTen[count] + EightDigitsValue((word << shift) | zeros);
      p += count;
    }
    value = v;
    return p;
  }
  while (p != FEnd && IsDigit(*p)) {
    v = v * 10 + (*p - '0');
    ++p;
  }
  value = v;
  return p;
}

bool Parser::Matches(const Byte* p, std::string_view literal) const noexcept {
  return static_cast<std::size_t>(FEnd - p) >= literal.size() &&
         std::memcmp(p, literal.data(), literal.size()) == 0;
}

std::unique_ptr<TzuJSONbase> Parser::ParseValue(const Byte* p) {
  std::unique_ptr<TzuJSONbase> root;
  std::array<Frame, TzuJSON::kMaxDepth> stack;  // 24 KiB, no more
  std::size_t depth = 0;
  // The member that receives the next value when the innermost open
  // container is an object.
  TzuJSONobjectmethod* member = nullptr;

  for (;;) {
    // One value at p. The first byte decides which kind it can be: each kind
    // starts with bytes no other kind starts with, so trying the kinds in
    // turn would come to the same one.
    p = SkipBlanks(p);
    if (p == FEnd) return nullptr;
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
    if (opened != nullptr && depth == stack.size()) return nullptr;

    // AttachChild: the result, the member waiting for its value, or the
    // next element of an array.
    if (depth == 0) {
      root = std::move(node);
    } else if (stack[depth - 1].IsObject) {
      member->FMemberValue = std::move(node);
    } else {
      FPending.Push(node);
    }

    if (opened != nullptr) {
      stack[depth++] = Frame{opened, FPending.Size(), opened_object};
    } else {
      if (depth == 0) return root;  // the text after the value is ignored
      // After an element: blanks and at most one comma.
      p = SkipBlanks(p);
      if (p != FEnd && *p == ',') ++p;
    }

    // Close the containers that end here, then find where the next value
    // goes: the next element of an array, or a member of an object.
    for (;;) {
      p = SkipBlanks(p);
      const Frame& top = stack[depth - 1];
      const Byte close = top.IsObject ? '}' : ']';
      if (p != FEnd && *p == close) {
        ++p;
        CloseContainer(top);
        if (--depth == 0) return root;
        p = SkipBlanks(p);
        if (p != FEnd && *p == ',') ++p;
        continue;
      }
      if (!top.IsObject) break;
      // A member: a name in double quotes, a colon, then its value.
      if (p == FEnd || *p != '"') return nullptr;
      auto next = std::make_unique<TzuJSONobjectmethod>();
      // The name goes straight into the member: the same text as reading
      // it into a string node first and copying that node's text.
      if (!ParseString(p, next->FMemberName)) return nullptr;
      p = SkipBlanks(p);
      if (p == FEnd || *p != ':') return nullptr;
      ++p;
      member = next.get();
      // The member's position is the number of members before it, as when
      // it is appended to the object now; the index takes its name while it
      // is fresh in the cache.
      const auto position =
          static_cast<std::int32_t>(FPending.Size() - top.First);
      FPending.Push(next);
      // The index keeps the first position of a repeated name; the member
      // stays in the list all the same.
      auto* object = static_cast<TzuJSONobject*>(top.Container);
      if (object->FIndexed) {
        object->FNameIndex.Insert(member->FMemberName, position);
      }
      break;
    }
  }
}

// Moves the entries of the container of `frame` from FPending into it, in
// order, into a list made exactly as long as their number. The parser makes
// only lists and objects of exactly the library's classes, whose entries are
// their FItems.
void Parser::CloseContainer(const Frame& frame) {
  TzuJSONcustomlist::ItemList& items = frame.Container->FItems;
  items.EnsureCapacity(FPending.Size() - frame.First);
  for (std::size_t i = frame.First; i < FPending.Size(); ++i) {
    items.Add(FPending.Take(i));
  }
  FPending.Truncate(frame.First);
}

std::unique_ptr<TzuJSONbase> Parser::ParseScalar(const Byte*& p) {
  switch (*p) {
    case 't':
      if (!Matches(p, "true")) return nullptr;
      p += 4;
      {
        auto node = std::make_unique<TzuJSONboolean>();
        node->FFlag = 1;
        return node;
      }
    case 'f':
      if (!Matches(p, "false")) return nullptr;
      p += 5;
      return std::make_unique<TzuJSONboolean>();
    case 'n':
      if (!Matches(p, "null")) return nullptr;
      p += 4;
      return std::make_unique<TzuJSONnull>();
    case '"': {
      auto node = std::make_unique<TzuJSONstring>();
      if (!ParseString(p, node->FText)) return nullptr;
      return node;
    }
    default:
      return ParseNumber(p);
  }
}

// An optional sign, digits, optionally "." and digits, optionally "e" or "E",
// an optional sign and digits. Null, with `p` unchanged, when the text at
// `p` is no number; "1." and "1e" are no number either.
//
// The value is the one `StrToFloat` gives for the text. A text of at most 19
// digits with a small exponent is converted here from the digits already
// read, by `ScaleByPowerOfTen` as `StrToFloat` converts it; every other text
// goes to `StrToFloat` itself.
std::unique_ptr<TzuJSONnumber> Parser::ParseNumber(const Byte*& p) {
  const Byte* const start = p;
  const Byte* q = p;
  bool negative = false;
  if (*q == '+' || *q == '-') {
    negative = *q == '-';
    ++q;
  }
  // The integer of all the digits before the exponent, the point left out;
  // exact while there are at most 19 of them, leading zeros included.
  std::uint64_t digits_value = 0;
  const Byte* const int_digits = q;
  q = ReadDigits(q, digits_value);
  std::ptrdiff_t digit_count = q - int_digits;
  if (digit_count == 0) return nullptr;
  std::int64_t power = 0;
  if (q != FEnd && *q == '.') {
    const Byte* const fraction = q + 1;
    q = ReadDigits(fraction, digits_value);
    if (q == fraction) return nullptr;
    digit_count += q - fraction;
    power = -(q - fraction);
  }
  bool small_exponent = true;
  if (q != FEnd && (*q == 'e' || *q == 'E')) {
    ++q;
    bool exponent_negative = false;
    if (q != FEnd && (*q == '+' || *q == '-')) {
      exponent_negative = *q == '-';
      ++q;
    }
    const Byte* const exponent_digits = q;
    std::int64_t exponent = 0;
    while (q != FEnd && IsDigit(*q)) {
      // Capped, so that no run of digits overflows; a capped exponent is
      // no small one.
      if (exponent < kSmallExponent) exponent = exponent * 10 + (*q - '0');
      ++q;
    }
    if (q == exponent_digits) return nullptr;
    small_exponent = exponent < kSmallExponent;
    power += exponent_negative ? -exponent : exponent;
  }
  long double number = 0.0L;
  if (digit_count <= kMaxPlainDigits && small_exponent &&
      ScaleByPowerOfTen(digits_value, power, number)) {
    // `StrToFloat` takes the same way for these texts: the same integer of
    // its digits from the first non-zero one, the same power, and zero for
    // a zero integer. The sign applies last, so "-0" is negative zero.
    if (negative) number = -number;
  } else {
    number = StrToFloat(std::string_view(reinterpret_cast<const char*>(start),
                                         static_cast<std::size_t>(q - start)));
  }
  p = q;
  // Stored here rather than passed on to `TzuJSONnumber::Make`: the value
  // goes from its register into the node without a round trip through the
  // stack.
  auto node = std::make_unique<TzuJSONnumber>();
  node->FNumber = number;
  return node;
}

// Returns the closing quote of the string whose content starts at `s`, or
// null when there is none. A backslash takes the byte after it along, so the
// first double quote not taken along closes the string. Sets `escaped` when
// the content holds a backslash and `high` when it holds a byte from 0x80
// up outside escapes.
const Byte* Parser::FindClosingQuote(const Byte* s, bool& escaped,
                                     bool& high) const noexcept {
  const Byte* i = s;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (FEnd - i >= 16) {
    const __m128i bytes = Load16(i);
    const auto special = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash))));
    const auto top_bits = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (special == 0) {
      high = high || top_bits != 0;
      i += 16;
      continue;
    }
    const int at = __builtin_ctz(special);
    high = high || (top_bits & ((1u << at) - 1)) != 0;
    i += at;
    if (*i == '"') return i;
    escaped = true;
    if (FEnd - i < 2) return nullptr;
    i += 2;
  }
#endif
  while (i != FEnd) {
    const Byte b = *i;
    if (b == '"') return i;
    if (b == '\\') {
      escaped = true;
      if (FEnd - i < 2) return nullptr;
      i += 2;
      continue;
    }
    high = high || b >= 0x80;
    ++i;
  }
  return nullptr;
}

// A double-quoted string at `p` (which holds the quote), decoded into `out`.
// False, with `p` unchanged, when the string is not closed. Throws
// `EConvertError` for a bad \u escape.
bool Parser::ParseString(const Byte*& p, std::u16string& out) {
  const Byte* const s = p + 1;
  bool escaped = false;
  bool high = false;
  const Byte* const q = FindClosingQuote(s, escaped, high);
  if (q == nullptr) return false;
  if (escaped) {
    Unescape(s, q);
    out = UTF8Decode(FScratch);
  } else if (high) {
    out = UTF8Decode(std::string_view(reinterpret_cast<const char*>(s),
                                      static_cast<std::size_t>(q - s)));
  } else {
    // Pure ASCII decodes to one unit per byte: widen it directly.
    out = WidenASCII(s, q);
  }
  p = q + 1;
  return true;
}

// Replaces the escapes of the content from `s` to `e` into FScratch. Every
// backslash has a byte after it inside the content, as the scan of the
// string takes it along.
void Parser::Unescape(const Byte* s, const Byte* e) {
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
        bool valid = count > 0;
        std::int32_t code_point = 0;
        for (std::size_t k = 0; valid && k < count; ++k) {
          const int digit = HexValue(i[k]);
          valid = digit >= 0;
          code_point = code_point * 16 + digit;
        }
        if (!valid) {
          throw EConvertError(
              "'$" + std::string(reinterpret_cast<const char*>(i), count) +
              "' is not a valid integer value");
        }
        CodePointToUTF8(code_point, FScratch);
        i += count;
        break;
      }
      default:
        break;  // an unknown escape: both bytes are dropped
    }
  }
}

}  // namespace

std::unique_ptr<TzuJSONbase> TzuJSON::FromText(std::string_view text) noexcept {
  try {
    if (text.empty()) return nullptr;
    const auto* p = reinterpret_cast<const Byte*>(text.data());
    const Byte* const end = p + text.size();
    // Positions are pointers into the text: nothing about them is limited to
    // 32 bits, so a text of any length parses.
    if (text.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
      p += 3;
      if (p == end) return nullptr;  // the byte-order mark alone
    }
    Parser parser(end);
    return parser.ParseValue(p);
  } catch (...) {
    // Whatever was built is owned by the partial tree, which unwinding has
    // freed already; the error itself is not reported.
    return nullptr;
  }
}

}  // namespace zu
