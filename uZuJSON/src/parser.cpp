// parser.cpp - JSON text to a node tree.
#include "uZuJSON/json.h"

#include <algorithm>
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
#include "zu/exceptions.h"
#include "zu/str_to_float.h"
#include "zu/text.h"

namespace zu {
namespace {

using Byte = unsigned char;

// Every integer of up to 19 digits is below 2^64, and so exact as an
// extended value.
constexpr std::ptrdiff_t kMaxPlainDigits = 19;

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

#if defined(__SSE2__)
inline __m128i Load16(const Byte* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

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

// The state of one parse: the end of the text and a buffer for unescaped
// string bytes, reused from string to string.
//
// Arrays, objects and their members are read by a loop over a stack of open
// containers held in this frame, not by recursion, so the depth of the text
// never reaches the call stack. A container is attached to its parent as
// soon as its opening bracket is read, and a member to its object as soon as
// its name and colon are read; the tree under the root therefore owns every
// node built, and freeing the root on any failure frees them all. Since any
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
    bool IsObject;
  };

  [[nodiscard]] const Byte* SkipBlanks(const Byte* p) const noexcept;
  [[nodiscard]] const Byte* ScanDigits(const Byte* p) const noexcept;
  [[nodiscard]] bool Matches(const Byte* p,
                             std::string_view literal) const noexcept;
  std::unique_ptr<TzuJSONbase> ParseScalar(const Byte*& p);
  std::unique_ptr<TzuJSONnumber> ParseNumber(const Byte*& p);
  bool ParseString(const Byte*& p, std::u16string& out);
  [[nodiscard]] const Byte* FindClosingQuote(const Byte* s, bool& escaped,
                                             bool& high) const noexcept;
  void Unescape(const Byte* s, const Byte* e);

  const Byte* const FEnd;
  std::string FScratch;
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

const Byte* Parser::ScanDigits(const Byte* p) const noexcept {
  while (p != FEnd && IsDigit(*p)) ++p;
  return p;
}

bool Parser::Matches(const Byte* p, std::string_view literal) const noexcept {
  return static_cast<std::size_t>(FEnd - p) >= literal.size() &&
         std::memcmp(p, literal.data(), literal.size()) == 0;
}

std::unique_ptr<TzuJSONbase> Parser::ParseValue(const Byte* p) {
  std::unique_ptr<TzuJSONbase> root;
  std::array<Frame, TzuJSON::kMaxDepth> stack;  // 16 KiB, no more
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
      stack[depth - 1].Container->AppendChild(std::move(node));
    }

    if (opened != nullptr) {
      stack[depth++] = Frame{opened, opened_object};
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
      auto* object = static_cast<TzuJSONobject*>(top.Container);
      const std::int32_t position = object->AppendChild(std::move(next));
      // The index keeps the first position of a repeated name; the member
      // stays in the list all the same.
      if (object->FIndexed)
        object->FNameIndex.Insert(member->FMemberName, position);
      break;
    }
  }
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
std::unique_ptr<TzuJSONnumber> Parser::ParseNumber(const Byte*& p) {
  const Byte* const start = p;
  const Byte* q = p;
  bool negative = false;
  if (*q == '+' || *q == '-') {
    negative = *q == '-';
    ++q;
  }
  const Byte* const digits = q;
  std::uint64_t value = 0;
  while (q != FEnd && IsDigit(*q)) {
    value = value * 10 + (*q - '0');  // used only for up to 19 digits
    ++q;
  }
  if (q == digits) return nullptr;
  bool plain = true;
  if (q != FEnd && *q == '.') {
    const Byte* const fraction = q + 1;
    q = ScanDigits(fraction);
    if (q == fraction) return nullptr;
    plain = false;
  }
  if (q != FEnd && (*q == 'e' || *q == 'E')) {
    ++q;
    if (q != FEnd && (*q == '+' || *q == '-')) ++q;
    const Byte* const exponent = q;
    q = ScanDigits(exponent);
    if (q == exponent) return nullptr;
    plain = false;
  }
  long double number = 0.0L;
  if (plain && q - digits <= kMaxPlainDigits) {
    // The integer is exact, so it is the value the conversion would give;
    // the sign applies last, so "-0" is negative zero.
    number = static_cast<long double>(value);
    if (negative) number = -number;
  } else {
    number = StrToFloat(std::string_view(reinterpret_cast<const char*>(start),
                                         static_cast<std::size_t>(q - start)));
  }
  p = q;
  return TzuJSONnumber::Make(number);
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
    out = std::u16string(s, q);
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
