// parser.cpp - JSON text to a node tree.
//
// The grammar, read in three parts: numbers (`ReadNumber`), strings
// (`StringReader`), and values and containers (`Parser`, which holds the
// containers still open and their pending entries). The byte-level scans they
// read with are in byte_scan.h.
#include "uZuJSON/json.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "byte_scan.h"
#include "uZuJSON/nodes.h"
#include "zu/detail/utf8_encode.h"
#include "zu/exceptions.h"
#include "zu/str_to_float.h"
#include "zu/text.h"

namespace zu {
namespace {

using detail::Byte;
using detail::IsDigit;

// ---- Numbers ---------------------------------------------------------------

// Every integer of up to 19 digits is below 2^64, and so exact as an
// extended value.
constexpr std::ptrdiff_t kMaxPlainDigits = 19;
// Exponents from here up are left to `StrToFloat`, which also decides which
// of them it rejects.
constexpr std::int64_t kSmallExponent = 500;

// An optional sign, digits, optionally "." and digits, optionally "e" or "E",
// an optional sign and digits. Null, with `p` unchanged, when the text at
// `p`, which ends at `end`, is no number; "1." and "1e" are no number either.
// Throws `EConvertError` for a number out of range.
//
// The value is the one `StrToFloat` gives for the text. A text of at most 19
// digits with a small exponent is converted here from the digits already
// read, by `ScaleByPowerOfTen` as `StrToFloat` converts it; every other text
// goes to `StrToFloat` itself.
std::unique_ptr<TzuJSONnumber> ReadNumber(const Byte*& p,
                                          const Byte* const end) {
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
  q = detail::ReadDigits(q, end, digits_value);
  std::ptrdiff_t digit_count = q - int_digits;
  if (digit_count == 0) return nullptr;
  std::int64_t power = 0;
  if (q != end && *q == '.') {
    const Byte* const fraction = q + 1;
    q = detail::ReadDigits(fraction, end, digits_value);
    if (q == fraction) return nullptr;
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

// ---- Strings ---------------------------------------------------------------

// Reads double-quoted strings, member names and string values alike, with a
// buffer for unescaped bytes that is reused from string to string.
class StringReader {
 public:
  explicit StringReader(const Byte* end) noexcept : FEnd(end) {}

  // Decodes the string at `p` (which holds the quote) into `out` and moves
  // `p` past its closing quote. False, with `p` unchanged, when the string
  // is not closed. Throws `EConvertError` for a bad \u escape.
  bool Read(const Byte*& p, std::u16string& out);

 private:
  void Unescape(const Byte* s, const Byte* e);
  static std::u16string WidenASCII(const Byte* s, const Byte* e);

  const Byte* const FEnd;
  std::string FScratch;
};

bool StringReader::Read(const Byte*& p, std::u16string& out) {
  const Byte* const s = p + 1;
  bool escaped = false;
  bool high = false;
  const Byte* const q = detail::FindClosingQuote(s, FEnd, escaped, high);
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

// Returns the bytes from `s` to `e`, all below 0x80, one unit each, in a
// string sized exactly: a short one is widened on the stack and copied in
// whole, a long one widened in place.
std::u16string StringReader::WidenASCII(const Byte* s, const Byte* e) {
  constexpr std::size_t kOnStack = 128;
  const auto n = static_cast<std::size_t>(e - s);
  if (n <= kOnStack) {
    char16_t units[kOnStack];
    detail::WidenASCII(s, n, units);
    return {units, n};
  }
  std::u16string wide(n, u'\0');
  detail::WidenASCII(s, n, wide.data());
  return wide;
}

// Replaces the escapes of the content from `s` to `e` into FScratch. Every
// backslash has a byte after it inside the content, as the scan of the
// string takes it along.
void StringReader::Unescape(const Byte* s, const Byte* e) {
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
        std::uint32_t code_point = 0;
        for (std::size_t k = 0; valid && k < count; ++k) {
          const int digit = detail::HexValue(i[k]);
          valid = digit >= 0;
          code_point = code_point * 16 + static_cast<std::uint32_t>(digit);
        }
        if (!valid) {
          throw EConvertError(
              "'$" + std::string(reinterpret_cast<const char*>(i), count) +
              "' is not a valid integer value");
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

  // Hands the entry at `i` over to the caller, leaving none there.
  [[nodiscard]] std::unique_ptr<TzuJSONbase> Take(std::size_t i) noexcept {
    TzuJSONbase* node = FData[i];
    FData[i] = nullptr;
    return std::unique_ptr<TzuJSONbase>(node);
  }

  // Drops the entries from `size` on, which must all have been taken. The
  // room stays for the containers that follow.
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

// The state of one parse: the end of the text, the string reader, and the
// entries of the containers still open.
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
  explicit Parser(const Byte* end) noexcept : FEnd(end), FStrings(end) {}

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
  // The levels of nesting kept in ParseValue's own frame.
  static constexpr std::size_t kInlineFrames = 32;  // 768 bytes
  static constexpr auto kMaxFrames =
      static_cast<std::size_t>(TzuJSON::kMaxDepth);
  static_assert(kInlineFrames <= kMaxFrames);

  [[nodiscard]] const Byte* SkipBlanks(const Byte* p) const noexcept;
  std::unique_ptr<TzuJSONbase> ParseScalar(const Byte*& p);
  TzuJSONobjectmethod* ParseMemberHead(const Frame& top, const Byte*& p);
  void CloseContainer(const Frame& frame);

  const Byte* const FEnd;
  StringReader FStrings;
  // A container takes its own entries from here when it closes, into a list
  // of exactly their number.
  PendingEntries FPending;
};

// Not inline, unlike the scan it calls: the parser calls it from many
// places, and one copy of the scan serves them all.
[[gnu::noinline]] const Byte* Parser::SkipBlanks(const Byte* p) const noexcept {
  return detail::SkipBlanks(p, FEnd);
}

std::unique_ptr<TzuJSONbase> Parser::ParseValue(const Byte* p) {
  std::unique_ptr<TzuJSONbase> root;
  // The open containers, innermost last: a few levels in this frame, which
  // is all most texts need; a text nested deeper moves them to the heap,
  // into room for the deepest nesting allowed. Either way the depth of the
  // text costs no call stack.
  std::array<Frame, kInlineFrames> inline_frames;
  std::unique_ptr<Frame[]> heap_frames;
  Frame* stack = inline_frames.data();
  std::size_t capacity = inline_frames.size();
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
    if (opened != nullptr && depth == capacity) {
      if (capacity == kMaxFrames) return nullptr;  // nested too deep
      heap_frames = std::make_unique_for_overwrite<Frame[]>(kMaxFrames);
      std::copy_n(stack, depth, heap_frames.get());
      stack = heap_frames.get();
      capacity = kMaxFrames;
    }

    // The value goes where the innermost open container wants it: it is the
    // result at the top level, the value of the member just read in an
    // object, the next element in an array.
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
      if (top.IsObject) {
        member = ParseMemberHead(top, p);
        if (member == nullptr) return nullptr;
      }
      break;
    }
  }
}

// Reads a member's name in double quotes and its colon at `p`, the member
// being the next of the object of `top`, and returns the new member, which
// waits in FPending for its value; null when there is no such name and colon.
TzuJSONobjectmethod* Parser::ParseMemberHead(const Frame& top, const Byte*& p) {
  if (p == FEnd || *p != '"') return nullptr;
  auto next = std::make_unique<TzuJSONobjectmethod>();
  // The name goes straight into the member: the same text as reading it into
  // a string node first and copying that node's text.
  if (!FStrings.Read(p, next->FMemberName)) return nullptr;
  p = SkipBlanks(p);
  if (p == FEnd || *p != ':') return nullptr;
  ++p;
  TzuJSONobjectmethod* const member = next.get();
  // The member's position is the number of members before it, as when it is
  // appended to the object now; the index takes its name while it is fresh
  // in the cache.
  const auto position = static_cast<std::int32_t>(FPending.Size() - top.First);
  FPending.Push(next);
  // The index keeps the first position of a repeated name; the member stays
  // in the list all the same.
  auto* object = static_cast<TzuJSONobject*>(top.Container);
  if (object->FIndexed) {
    object->FNameIndex.Insert(member->FMemberName, position);
  }
  return member;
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

// A literal, a string or a number at `p`; null when the text there is none.
std::unique_ptr<TzuJSONbase> Parser::ParseScalar(const Byte*& p) {
  switch (*p) {
    case 't':
      if (!detail::Matches(p, FEnd, "true")) return nullptr;
      p += 4;
      {
        auto node = std::make_unique<TzuJSONboolean>();
        node->FFlag = 1;
        return node;
      }
    case 'f':
      if (!detail::Matches(p, FEnd, "false")) return nullptr;
      p += 5;
      return std::make_unique<TzuJSONboolean>();
    case 'n':
      if (!detail::Matches(p, FEnd, "null")) return nullptr;
      p += 4;
      return std::make_unique<TzuJSONnull>();
    case '"': {
      auto node = std::make_unique<TzuJSONstring>();
      if (!FStrings.Read(p, node->FText)) return nullptr;
      return node;
    }
    default:
      return ReadNumber(p, FEnd);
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

// Provisional: the strict mode and the error reports are being built; until
// then the options are not read and a failure reports the start of the text.
std::unique_ptr<TzuJSONbase> TzuJSON::FromText(
    std::string_view text, const TzuJSONreadOptions& /*options*/,
    TzuJSONparseError* error, std::size_t* /*consumed*/) noexcept {
  std::unique_ptr<TzuJSONbase> root = FromText(text);
  if (root == nullptr && error != nullptr) {
    error->Offset = 0;
    error->Line = 1;
    error->Column = 1;
    error->Message.clear();
  }
  return root;
}

}  // namespace zu
