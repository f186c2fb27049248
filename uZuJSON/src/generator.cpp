// generator.cpp - JSON text of a node tree: the library's own compact text,
// standard text, either indented, into a string or a stream.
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
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_scan.h"
#include "node_class.h"
#include "uZuJSON/utf8.h"
#include "zu/detail/decimal_digits.h"
#include "zu/detail/extended_fields.h"
#include "zu/detail/utf8_encode.h"
#include "zu/exceptions.h"
#include "zu/float_text.h"

namespace zu {
namespace {

// What a node writes is named by the library class it writes as
// (`detail::Classify`), a derived class counting as its base: number, string,
// boolean, null, list, member and object write, and the base, the custom list
// and any other class write nothing.
using detail::Classified;
using detail::Classify;
using detail::NodeClass;
using detail::Reach;

// The escape of each byte below 0x80: 0 for a byte written as it is, 'u' for
// "\u00XX", otherwise the letter or byte that follows the backslash. Bytes
// from 0x80 up are never escaped.
constexpr std::array<char, 0x80> kEscapes = [] {
  std::array<char, 0x80> escapes{};
  for (int b = 0; b < 0x20; ++b) escapes[b] = 'u';
  escapes[0x08] = 'b';
  escapes[0x09] = 't';
  escapes[0x0A] = 'n';
  escapes[0x0C] = 'f';
  escapes[0x0D] = 'r';
  escapes['"'] = '"';
  escapes['/'] = '/';
  escapes['\\'] = '\\';
  return escapes;
}();

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Room for any small write: a comma, a bracket, a literal, a colon, a quote
// or a number text. Every step makes this room first.
constexpr std::size_t kStepRoom = 64;
static_assert(kMaxFloatText <= kStepRoom);
static_assert(kMaxShortestFloatText <= kStepRoom);
static_assert(std::numeric_limits<long double>::digits == 64);

// Units encoded per round of a string; the worst case is six bytes a unit
// ("\u001F").
constexpr std::size_t kUnitsPerRound = 256;
constexpr std::size_t kMaxBytesPerUnit = 6;

// The number of first elements whose nodes are fetched as soon as a list or
// object opens: the entries of a small container lie apart in memory, and
// fetching them together waits for memory once rather than once each.
constexpr std::int32_t kFetchFirst = 8;

// Writes the UTF-8 form of one code unit, escaped. Each unit is encoded on
// its own (a surrogate half gives three bytes); the UTF-8 bytes of a unit
// below 0x80 are the unit itself and all others are 0x80 or more, which are
// never escaped, so encoding and escaping happen in one step.
inline char* EncodeUnit(char* p, char16_t unit) {
  if (unit < 0x80) {
    const char escape = kEscapes[unit];
    if (escape == 0) {
      *p++ = static_cast<char>(unit);
    } else if (escape == 'u') {
      *p++ = '\\';
      *p++ = 'u';
      *p++ = '0';
      *p++ = '0';
      *p++ = kHexDigits[unit >> 4];
      *p++ = kHexDigits[unit & 0xF];
    } else {
      *p++ = '\\';
      *p++ = escape;
    }
    return p;
  }
  return detail::EncodeUTF8(p, unit);
}

#if defined(__SSE2__)
// Two mask bits for each unit that is not written as the one byte of its
// own value: a unit below 0x20 or from 0x80 up, a quote, a backslash and,
// with `kSlashEscaped` (the default text, not standard text), a slash. Every
// other unit is printable ASCII and stands for itself.
template <bool kSlashEscaped>
inline unsigned SpecialUnits(__m128i units) {
  // unit - 0x20 (wrapping) is 0x60 or more exactly for the units outside
  // 0x20 to 0x7F; flipping the sign bit makes the signed comparison an
  // unsigned one.
  const __m128i flipped = _mm_xor_si128(
      _mm_sub_epi16(units, _mm_set1_epi16(0x20)), _mm_set1_epi16(-0x8000));
  const __m128i outside =
      _mm_cmpgt_epi16(flipped, _mm_set1_epi16(0x5F - 0x8000));
  const __m128i quote = _mm_cmpeq_epi16(units, _mm_set1_epi16('"'));
  const __m128i backslash = _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'));
  if constexpr (kSlashEscaped) {
    const __m128i slash = _mm_cmpeq_epi16(units, _mm_set1_epi16('/'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(outside, quote), _mm_or_si128(slash, backslash))));
  } else {
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(outside, _mm_or_si128(quote, backslash))));
  }
}

// Stores the low byte of each of the first four units.
inline void StoreBytes4(char* p, __m128i units) {
  const auto bytes = static_cast<std::uint32_t>(
      _mm_cvtsi128_si32(_mm_packus_epi16(units, units)));
  std::memcpy(p, &bytes, sizeof bytes);
}
#endif

// ---------------------------------------------------------------------------
// Standard text: strings as well-formed UTF-8 and numbers that read back.

// The escape of each byte below 0x80 in standard text: as `kEscapes`, but a
// slash stands for itself.
constexpr std::array<char, 0x80> kStandardEscapes = [] {
  std::array<char, 0x80> escapes = kEscapes;
  escapes['/'] = 0;
  return escapes;
}();

// Standard text spells its escapes in lowercase, as most writers of JSON do.
constexpr char kLowerHexDigits[] = "0123456789abcdef";

constexpr bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Writes "\uXXXX" for `unit`, lowercase.
inline char* WriteUnitEscape(char* p, char16_t unit) {
  *p++ = '\\';
  *p++ = 'u';
  *p++ = kLowerHexDigits[(unit >> 12) & 0xF];
  *p++ = kLowerHexDigits[(unit >> 8) & 0xF];
  *p++ = kLowerHexDigits[(unit >> 4) & 0xF];
  *p++ = kLowerHexDigits[unit & 0xF];
  return p;
}

// Writes the standard form of the unit at `s`, or of the surrogate pair that
// starts there, and returns the unit after it. A pair lies wholly before `e`
// (the caller never cuts one); a surrogate without its other half has no
// UTF-8 form and is written as its escape, so it reads back as that unit.
// With `kAsciiOnly` every unit from 0x80 up is an escape of its own, a pair
// two of them.
template <bool kAsciiOnly>
inline const char16_t* EncodeStandardUnit(char*& p, const char16_t* s,
                                          const char16_t* const e) {
  const char16_t unit = *s++;
  if (unit < 0x80) {
    const char escape = kStandardEscapes[unit];
    if (escape == 0) {
      *p++ = static_cast<char>(unit);
    } else if (escape == 'u') {
      p = WriteUnitEscape(p, unit);
    } else {
      *p++ = '\\';
      *p++ = escape;
    }
  } else if (!kAsciiOnly && (unit < 0xD800 || unit > 0xDFFF)) {
    p = detail::EncodeUTF8(p, unit);
  } else if (!kAsciiOnly && IsHighSurrogate(unit) && s != e &&
             IsLowSurrogate(*s)) {
    const std::uint32_t code_point =
        0x10000 + ((std::uint32_t{unit} - 0xD800) << 10) + (*s++ - 0xDC00u);
    p = detail::EncodeUTF8(p, code_point);
  } else {
    // Any unit from 0x80 up with AsciiOnly; a surrogate without its half.
    p = WriteUnitEscape(p, unit);
  }
  return s;
}

// How `EncodeUnits` writes the units that are not plain: `Encode` writes the
// form of the unit at `s` (of a pair, in standard text) and returns the unit
// after it; `kSlashEscaped` says whether a slash is one of them.
struct DefaultUnits {
  static constexpr bool kSlashEscaped = true;
  static const char16_t* Encode(char*& p, const char16_t* s,
                                const char16_t* /*e*/) {
    p = EncodeUnit(p, *s);
    return s + 1;
  }
};
template <bool kAsciiOnly>
struct StandardUnits {
  static constexpr bool kSlashEscaped = false;
  static const char16_t* Encode(char*& p, const char16_t* s,
                                const char16_t* e) {
    return EncodeStandardUnit<kAsciiOnly>(p, s, e);
  }
};

// Writes the escaped UTF-8 form of the units from `s` to `e` at `p`, which
// has room for six bytes a unit, and returns the end. Runs of printable
// ASCII go eight or four units at a time, one byte each; every other unit
// goes through `Form::Encode`, so the bytes are those of encoding unit by
// unit. In standard text no pair may straddle `e`.
template <typename Form>
char* EncodeUnits(char* p, const char16_t* s, const char16_t* const e) {
#if defined(__SSE2__)
  constexpr bool kSlash = Form::kSlashEscaped;
  const char16_t* const begin = s;
  while (e - s >= 8) {
    const __m128i units = detail::Load16(s);
    const unsigned special = SpecialUnits<kSlash>(units);
    // All eight bytes are stored; those from the first special unit on are
    // written over by what follows.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                     _mm_packus_epi16(units, units));
    if (special == 0) {
      s += 8;
      p += 8;
      continue;
    }
    const auto plain = static_cast<std::ptrdiff_t>(__builtin_ctz(special) / 2);
    s += plain;
    p += plain;
    s = Form::Encode(p, s, e);
  }
  while (e - s >= 4) {
    const __m128i units = detail::Load8(s);
    const unsigned special = SpecialUnits<kSlash>(units) & 0xFFu;
    StoreBytes4(p, units);
    if (special == 0) {
      s += 4;
      p += 4;
      continue;
    }
    const auto plain = static_cast<std::ptrdiff_t>(__builtin_ctz(special) / 2);
    s += plain;
    p += plain;
    s = Form::Encode(p, s, e);
  }
  if (s != e && e - begin >= 4) {
    // The last four units, reaching back over some already written: when all
    // four are plain, those behind `s` were written one byte each, so their
    // bytes end at `p` and are written again unchanged.
    const char16_t* const from = e - 4;
    const __m128i units = detail::Load8(from);
    if ((SpecialUnits<kSlash>(units) & 0xFFu) == 0) {
      StoreBytes4(p - (s - from), units);
      p += e - s;
      s = e;
    }
  }
#endif
  while (s != e) s = Form::Encode(p, s, e);
  return p;
}

// The reasons a tree is refused in standard text.
enum class Refusal : std::uint8_t {
  kNaN,
  kInfinity,
  kMinusInfinity,
  kBeyondDouble,
  kMemberOutsideObject,
  kNotMemberInObject,
  kWritesNothing,
};

std::string_view RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNaN:
      return "NaN cannot be written as standard JSON";
    case Refusal::kInfinity:
      return "Infinity cannot be written as standard JSON";
    case Refusal::kMinusInfinity:
      return "-Infinity cannot be written as standard JSON";
    case Refusal::kBeyondDouble:
      return "A number beyond the range of double cannot be written with "
             "DoubleNumbers";
    case Refusal::kMemberOutsideObject:
      return "A member node outside an object cannot be written as standard "
             "JSON";
    case Refusal::kNotMemberInObject:
      return "A child of an object that is not a member node cannot be "
             "written as standard JSON";
    case Refusal::kWritesNothing:
      return "A node of a class that writes nothing cannot be written as "
             "standard JSON";
  }
  return "";
}

// A list or object being written or checked, on the walk's explicit stack.
struct OpenContainer {
  const TzuJSONbase* Node;
  // The entries of a list or object of exactly the library's class, whose
  // ChildCount and ChildAt read them as they are; null for any other
  // class, whose elements are reached through ChildAt.
  const TzuJSONcustomlist::ItemList* Items;
  std::int32_t Count;  // read once when the list or object opens
  std::int32_t Next;
  char Close;
  bool Object;
  bool Written;  // standard text: an entry was written, so a comma comes next
};

[[gnu::always_inline]] inline const TzuJSONbase* EntryAt(
    const OpenContainer& open, std::int32_t position) {
  if (open.Items != nullptr) return (*open.Items)[position].get();
  return open.Node->ChildAt(position);
}

// Appends `name` to a path as JSON Pointer spells a step: "~" as "~0", "/"
// as "~1".
void AppendPointerStep(std::string& path, std::u16string_view name) {
  path += '/';
  for (const char c : Utf16ToUtf8(name)) {
    if (c == '~') {
      path += "~0";
    } else if (c == '/') {
      path += "~1";
    } else {
      path += c;
    }
  }
}

// Throws the refusal for the node reached through `open`: the entry before
// `Next` of each open container, the innermost last, is one step of the
// path, a member in an object by its name and any other entry by its
// position. Built only here, so the walks pay nothing for the path.
[[noreturn]] void Refuse(Refusal refusal,
                         const std::vector<OpenContainer>& open) {
  std::string path;
  for (const OpenContainer& container : open) {
    const std::int32_t position = container.Next - 1;
    const TzuJSONobjectmethod* member =
        container.Object ? detail::AsMember(EntryAt(container, position))
                         : nullptr;
    if (member != nullptr) {
      AppendPointerStep(path, member->FMemberName);
    } else {
      path += '/';
      path += std::to_string(position);
    }
  }
  std::string message(RefusalText(refusal));
  message += path.empty() ? " (at the root)" : " (at " + path + ")";
  throw EJSONWriteError(message);
}

// The refusal of a number that standard text cannot hold, if any. The class
// of the value comes from its bits, as the writers read them: only the
// largest exponent is NaN or infinity (a pseudo-infinity, the integer bit
// clear, is an infinity, as in the library's own text), and every other
// encoding is a number.
inline bool RefusesNumber(long double value, bool double_numbers,
                          Refusal& refusal) {
  const detail::Extended x = detail::SplitExtended(value);
  if (x.BiasedExponent == detail::kMaxBiasedExponent) {
    refusal = (x.Mantissa << 1) != 0 ? Refusal::kNaN
              : x.Negative           ? Refusal::kMinusInfinity
                                     : Refusal::kInfinity;
    return true;
  }
  // Rounding to double in the default rounding mode: a value beyond the
  // largest double by half a unit or more becomes infinite.
  if (double_numbers &&
      std::isinf(static_cast<double>(detail::CanonicalValue(value)))) {
    refusal = Refusal::kBeyondDouble;
    return true;
  }
  return false;
}

// The refusal of a node for its class and place, if any: in an object only
// members, elsewhere no member; nothing of a class that writes nothing.
inline bool RefusesNode(NodeClass node_class, bool in_object,
                        Refusal& refusal) {
  if (in_object) {
    if (node_class == NodeClass::kMember) return false;
    refusal = Refusal::kNotMemberInObject;
    return true;
  }
  if (node_class == NodeClass::kMember) {
    refusal = Refusal::kMemberOutsideObject;
    return true;
  }
  if (node_class == NodeClass::kBase || node_class == NodeClass::kCustomList ||
      node_class == NodeClass::kOther) {
    refusal = Refusal::kWritesNothing;
    return true;
  }
  return false;
}

// Walks a tree as the standard writer would and throws what it would refuse,
// writing nothing: the stream form runs it first, so that a refused tree
// leaves the stream untouched. Classes and numbers only; strings are not
// read. It visits every node as the writing does, so on trees of many small
// values it costs as much as a good part of the writing: the stream form in
// standard mode took 1.2x (twitter.json) to 1.7x (citm_catalog.json) the
// time of the default mode's.
class StandardCheck {
 public:
  explicit StandardCheck(bool double_numbers)
      : FDoubleNumbers(double_numbers) {}

  void Run(const TzuJSONbase* node) {
    bool in_object = false;
    for (;;) {
      while (node != nullptr) node = CheckOne(*node, in_object);
      for (;;) {
        if (FOpen.empty()) return;
        OpenContainer& open = FOpen.back();
        if (open.Next < open.Count) {
          node = EntryAt(open, open.Next++);
          in_object = open.Object;
          if (node != nullptr) break;
          continue;
        }
        FOpen.pop_back();
      }
    }
  }

 private:
  const TzuJSONbase* CheckOne(const TzuJSONbase& node, bool& in_object) {
    const Classified c = Classify(node);
    Refusal refusal{};
    if (RefusesNode(c.Class, in_object, refusal)) Refuse(refusal, FOpen);
    in_object = false;
    switch (c.Class) {
      case NodeClass::kNumber:
        if (RefusesNumber(Reach<TzuJSONnumber>(node, c.Exact).FNumber,
                          FDoubleNumbers, refusal)) {
          Refuse(refusal, FOpen);
        }
        return nullptr;
      case NodeClass::kList:
      case NodeClass::kObject: {
        const bool object = c.Class == NodeClass::kObject;
        const auto& list = object ? static_cast<const TzuJSONcustomlist&>(
                                        Reach<TzuJSONobject>(node, c.Exact))
                                  : Reach<TzuJSONlist>(node, c.Exact);
        if (c.Exact) {
          FOpen.push_back({&list, &list.FItems, list.FItems.Count(), 0, ' ',
                           object, false});
        } else {
          FOpen.push_back(
              {&list, nullptr, list.ChildCount(), 0, ' ', object, false});
        }
        return nullptr;
      }
      case NodeClass::kMember:
        return Reach<TzuJSONobjectmethod>(node, c.Exact).FMemberValue.get();
      default:
        return nullptr;
    }
  }

  bool FDoubleNumbers;
  std::vector<OpenContainer> FOpen;
};

// ---------------------------------------------------------------------------
// Where the text goes.

// Writes the text into chunks: the first inside the writer, each next one on
// the heap, twice as large as the one before up to kMaxChunk, or as large as
// the step that needs it. `Finish` joins them into one string of exactly the
// text's length, freeing each chunk once it is copied. So the bytes are
// those of appending them one by one, each is copied once, and no memory is
// filled that is not written.
class ChunkSink {
 public:
  char* Begin() noexcept { return FFirst.data(); }
  char* End() noexcept { return FFirst.data() + FFirst.size(); }

  // Moves on to a new chunk with room for `n` bytes at least. The bytes
  // already written stay where they are, and what the chunk before left
  // unwritten is never read; `Finish` copies only the used part.
  void Grow(char*& pos, char*& limit, std::size_t n) {
    const std::size_t size = std::max(n, FNextChunk);
    // Room for the chunk's entry first: once the writer has moved on to the
    // new chunk, nothing may fail.
    if (FChunks.size() == FChunks.capacity()) {
      FChunks.reserve(2 * FChunks.size() + 8);
    }
    auto bytes = std::make_unique_for_overwrite<char[]>(size);
    CloseChunk(pos);
    pos = bytes.get();
    limit = pos + size;
    FChunks.push_back({std::move(bytes), 0});
    FNextChunk = std::min(2 * FNextChunk, kMaxChunk);
  }

  // Returns the text written up to `pos`, in a string whose capacity is its
  // length.
  std::string Finish(char* pos) {
    if (FChunks.empty()) {
      return {FFirst.data(), static_cast<std::size_t>(pos - FFirst.data())};
    }
    CloseChunk(pos);
    std::string text;
    text.reserve(FWritten);
    text.append(FFirst.data(), FFirstUsed);
    for (Chunk& chunk : FChunks) {
      text.append(chunk.Bytes.get(), chunk.Used);
      chunk.Bytes.reset();
    }
    return text;
  }

 private:
  struct Chunk {
    std::unique_ptr<char[]> Bytes;
    std::size_t Used;
  };

  // Room the writer holds for the start of every text: a short text is
  // written there whole and needs no chunk from the heap.
  static constexpr std::size_t kFirstChunk = 512;
  // The first chunk from the heap, and the largest that doubling makes: a
  // chunk is at most about as large as the text already written, and what
  // it leaves unwritten is never touched. The largest is above the size
  // from which the C library maps a block of its own (32 MiB at most with
  // glibc), so a large chunk goes back to the system as soon as it is
  // copied: joining a large text holds its length and one chunk more, not
  // twice its length.
  static constexpr std::size_t kSecondChunk = 4096;
  static constexpr std::size_t kMaxChunk = std::size_t{64} << 20;

  // Notes how much of the chunk being written was used.
  void CloseChunk(const char* pos) noexcept {
    if (FChunks.empty()) {
      FFirstUsed = static_cast<std::size_t>(pos - FFirst.data());
      FWritten = FFirstUsed;
    } else {
      Chunk& last = FChunks.back();
      last.Used = static_cast<std::size_t>(pos - last.Bytes.get());
      FWritten += last.Used;
    }
  }

  std::array<char, kFirstChunk> FFirst;
  std::size_t FFirstUsed = 0;  // set when the first chunk is left
  std::vector<Chunk> FChunks;  // the chunks from the heap, in order
  std::size_t FWritten = 0;    // the bytes in the chunks left
  std::size_t FNextChunk = kSecondChunk;
};

// Thrown by `StreamSink` when the stream fails a write, and caught where the
// stream form starts: the writing stops there.
struct StreamFailed {};

// Writes the text to a stream through one buffer, passed on whenever it
// fills and at the end: the stream gets the bytes in pieces, and the whole
// text is never held.
class StreamSink {
 public:
  explicit StreamSink(std::ostream& out)
      : FOut(out), FBuffer(std::make_unique_for_overwrite<char[]>(kSize)) {}

  char* Begin() noexcept { return FBuffer.get(); }
  char* End() noexcept { return FBuffer.get() + kSize; }

  // Every step of the writer asks for a few KiB at most.
  void Grow(char*& pos, char*& limit, [[maybe_unused]] std::size_t n) {
    assert(n <= kSize);
    Flush(pos);
    pos = Begin();
    limit = End();
  }

  void Flush(const char* pos) {
    FOut.write(FBuffer.get(), pos - FBuffer.get());
    if (!FOut) throw StreamFailed{};
  }

 private:
  static constexpr std::size_t kSize = std::size_t{64} << 10;
  std::ostream& FOut;
  std::unique_ptr<char[]> FBuffer;
};

// ---------------------------------------------------------------------------
// The writer.

// What a writer is asked for besides its mode.
struct WriterSettings {
  std::size_t Indent = 0;  // spaces per level; only with indentation
  bool AsciiOnly = false;
  bool DoubleNumbers = false;
};

// Spaces written per round of an indentation, which can be any length.
constexpr std::size_t kSpacesPerRound = 1024;

// Writes a tree without recursion: the lists and objects being written wait
// on an explicit stack, so the depth of a tree costs heap, not call stack.
// `kStandard` chooses standard text (refusals, UTF-8 proper, shortest
// numbers), `kIndented` a line per entry; the library's own compact text is
// the writer with neither, whose code is that of a writer without them. The
// text goes to `Sink` (chunks joined into a string, or a stream).
template <bool kStandard, bool kIndented, typename Sink>
class TextWriter {
 public:
  template <typename... SinkArgs>
  explicit TextWriter(const WriterSettings& settings, SinkArgs&... sink_args)
      : FSink(sink_args...), FSettings(settings) {
    FPos = FSink.Begin();
    FLimit = FSink.End();
  }

  void Write(const TzuJSONbase* node) {
    bool in_object = false;
    for (;;) {
      while (node != nullptr) node = WriteOne(*node, in_object);
      // The next element of the innermost list or object still open. In
      // the library's own text its comma depends on the position alone,
      // even when the element before it wrote nothing; in standard text an
      // absent entry of an object is left out, so the comma depends on
      // whether an entry was written before.
      for (;;) {
        if (FOpen.empty()) return;
        MakeRoom(kStepRoom);
        OpenContainer& open = FOpen.back();
        if (open.Next < open.Count) {
          const std::int32_t position = open.Next++;
          node = EntryAt(open, position);
          in_object = open.Object;
          if constexpr (kStandard) {
            if (node == nullptr && open.Object) continue;
            if (open.Written) *FPos++ = ',';
            open.Written = true;
            if constexpr (kIndented) NewLine(FOpen.size());
            if (node == nullptr) {
              // An absent list entry holds the place of a value: null.
              FPos = std::copy_n("null", 4, FPos);
              continue;
            }
          } else {
            if (position > 0) *FPos++ = ',';
            if constexpr (kIndented) NewLine(FOpen.size());
          }
          break;
        }
        if constexpr (kIndented) {
          if (kStandard ? open.Written : open.Count > 0) {
            NewLine(FOpen.size() - 1);
          }
        }
        *FPos++ = open.Close;
        FOpen.pop_back();
      }
    }
  }

  // Returns the text written (the chunk sink).
  std::string Finish() { return FSink.Finish(FPos); }

  // Passes the rest of the text on (the stream sink).
  void Flush() { FSink.Flush(FPos); }

 private:
  // Writes a line feed and the indentation of `levels` levels, leaving the
  // room of one step after it.
  void NewLine(std::size_t levels) {
    *FPos++ = '\n';
    std::size_t spaces = FSettings.Indent * levels;
    while (spaces != 0) {
      const std::size_t round = std::min(spaces, kSpacesPerRound);
      MakeRoom(round + kStepRoom);
      FPos = std::fill_n(FPos, round, ' ');
      spaces -= round;
    }
  }

  [[gnu::noinline]] void Grow(std::size_t n) { FSink.Grow(FPos, FLimit, n); }

  void MakeRoom(std::size_t n) {
    if (static_cast<std::size_t>(FLimit - FPos) < n) Grow(n);
  }

  // Writes the quoted, escaped UTF-8 text of `text`, leaving room for a
  // colon or a comma after it.
  void WriteString(std::u16string_view text) {
    const char16_t* s = text.data();
    const char16_t* const e = s + text.size();
    MakeRoom(kStepRoom);
    *FPos++ = '"';
    while (s != e) {
      std::size_t round =
          std::min(static_cast<std::size_t>(e - s), kUnitsPerRound);
      if constexpr (kStandard) {
        // A round ends before a pair rather than cut it in two.
        if (s + round != e && IsHighSurrogate(s[round - 1])) --round;
      }
      MakeRoom(round * kMaxBytesPerUnit + kStepRoom);
      if constexpr (kStandard) {
        FPos = FSettings.AsciiOnly
                   ? EncodeUnits<StandardUnits<true>>(FPos, s, s + round)
                   : EncodeUnits<StandardUnits<false>>(FPos, s, s + round);
      } else {
        FPos = EncodeUnits<DefaultUnits>(FPos, s, s + round);
      }
      s += round;
    }
    *FPos++ = '"';
  }

  void WriteStandardNumber(long double value) {
    if (WriteSmallInteger(value)) return;
    Refusal refusal{};
    if (RefusesNumber(value, FSettings.DoubleNumbers, refusal)) {
      Refuse(refusal, FOpen);
    }
    if (FSettings.DoubleNumbers) {
      FPos = WriteShortestDouble(
          FPos, static_cast<double>(detail::CanonicalValue(value)));
    } else {
      FPos = WriteShortestFloat(FPos, value);
    }
  }

  // Writes the number format's text of `value`. An integer below 10^15,
  // the most frequent number by far, is written here from its bits, as
  // `WriteFloat` would write it, without the call, which takes the value
  // through the x87 unit onto the stack. Only the decimal separator of the
  // number format takes part in the text, and it is always "."; no locale is
  // consulted.
  void WritePlainNumber(const long double& value) {
    static_assert(kStepRoom >= detail::kDecimalRoom + 1);
    if (char* const end =
            detail::WriteIntegerText(FPos, detail::SplitExtended(value))) {
      FPos = end;
      return;
    }
    FPos = WriteFloat(FPos, value, '.');
  }

  // Writes `value` when it is an integer from 1 up to 2^64 in magnitude
  // (2^53 with DoubleNumbers), the most frequent numbers by far, and
  // returns whether it did. Such an integer is its own shortest text: its
  // neighbours lie at most one apart, so no other integer, and no shorter
  // text, reads back as it, and it lies below 10^21, where the text takes
  // plain digits. So the text is that of the shortest writer, reached with
  // a look at the bits instead of a scaling.
  bool WriteSmallInteger(long double value) {
    const detail::Extended x = detail::SplitExtended(value);
    // value = mantissa * 2^(power - 63), the integer bit set when normal.
    const int power = x.BiasedExponent - detail::kExponentBias;
    const int limit = FSettings.DoubleNumbers ? 53 : 64;
    if (power < 0 || power >= limit || (x.Mantissa >> 63) == 0) return false;
    const int fraction_bits = 63 - power;
    if ((x.Mantissa & ((std::uint64_t{1} << fraction_bits) - 1)) != 0) {
      return false;
    }
    if (x.Negative) *FPos++ = '-';
    FPos = detail::WriteDecimal(FPos, x.Mantissa >> fraction_bits);
    return true;
  }

  // Writes what `node` writes before its children and returns the node to
  // write next in its place (a member's value), or null. `in_object`: the
  // node is an entry of an object; the value returned is not.
  const TzuJSONbase* WriteOne(const TzuJSONbase& node, bool& in_object) {
    MakeRoom(kStepRoom);
    const Classified c = Classify(node);
    if constexpr (kStandard) {
      Refusal refusal{};
      if (RefusesNode(c.Class, in_object, refusal)) Refuse(refusal, FOpen);
      in_object = false;
    }
    switch (c.Class) {
      case NodeClass::kNumber:
        if constexpr (kStandard) {
          WriteStandardNumber(Reach<TzuJSONnumber>(node, c.Exact).FNumber);
        } else {
          WritePlainNumber(Reach<TzuJSONnumber>(node, c.Exact).FNumber);
        }
        return nullptr;
      case NodeClass::kString:
        WriteString(Reach<TzuJSONstring>(node, c.Exact).FText);
        return nullptr;
      case NodeClass::kBoolean:
        if (Reach<TzuJSONboolean>(node, c.Exact).FFlag != 0) {
          FPos = std::copy_n("true", 4, FPos);
        } else {
          FPos = std::copy_n("false", 5, FPos);
        }
        return nullptr;
      case NodeClass::kNull:
        FPos = std::copy_n("null", 4, FPos);
        return nullptr;
      case NodeClass::kList:
        OpenElements(Reach<TzuJSONlist>(node, c.Exact), c.Exact, '[', ']');
        return nullptr;
      case NodeClass::kMember: {
        // The name is written exactly as a string node holding it would be;
        // no temporary string node is made for it, since only its text shows.
        const auto& member = Reach<TzuJSONobjectmethod>(node, c.Exact);
        WriteString(member.FMemberName);
        *FPos++ = ':';
        const TzuJSONbase* value = member.FMemberValue.get();
        if constexpr (kStandard) {
          if constexpr (kIndented) *FPos++ = ' ';
          if (value == nullptr) FPos = std::copy_n("null", 4, FPos);
        } else if constexpr (kIndented) {
          if (value != nullptr) *FPos++ = ' ';
        }
        return value;  // default text: null gives name and colon alone
      }
      case NodeClass::kObject:
        OpenElements(Reach<TzuJSONobject>(node, c.Exact), c.Exact, '{', '}');
        return nullptr;
      case NodeClass::kBase:
      case NodeClass::kCustomList:
      case NodeClass::kOther:
        return nullptr;
    }
    return nullptr;
  }

  // `exact`: the node is exactly a library list or object, so its entries
  // are read directly, as its ChildCount and ChildAt would give them.
  void OpenElements(const TzuJSONcustomlist& node, bool exact, char open,
                    char close) {
    *FPos++ = open;
    const bool object = close == '}';
    if (exact) {
      const std::int32_t count = node.FItems.Count();
      for (std::int32_t i = 0; i < std::min(count, kFetchFirst); ++i) {
        __builtin_prefetch(node.FItems[i].get());
      }
      FOpen.push_back({&node, &node.FItems, count, 0, close, object, false});
    } else {
      FOpen.push_back(
          {&node, nullptr, node.ChildCount(), 0, close, object, false});
    }
  }

  Sink FSink;
  char* FPos = nullptr;
  char* FLimit = nullptr;
  WriterSettings FSettings;
  std::vector<OpenContainer> FOpen;
};

WriterSettings SettingsOf(const TzuJSONwriteOptions& options) {
  WriterSettings settings;
  if (options.Indent > 0) {
    settings.Indent = static_cast<std::size_t>(options.Indent);
  }
  settings.AsciiOnly = options.AsciiOnly;
  settings.DoubleNumbers = options.DoubleNumbers;
  return settings;
}

template <bool kStandard, bool kIndented>
std::string TextOf(const TzuJSONbase* root, const WriterSettings& settings) {
  TextWriter<kStandard, kIndented, ChunkSink> writer(settings);
  writer.Write(root);
  return writer.Finish();
}

template <bool kStandard, bool kIndented>
void WriteTo(const TzuJSONbase* root, const WriterSettings& settings,
             std::ostream& out) {
  TextWriter<kStandard, kIndented, StreamSink> writer(settings, out);
  writer.Write(root);
  writer.Flush();
}

}  // namespace

// The text is written in chunks and joined once the tree is written, into a
// string of exactly its length.
std::string TzuJSON::ToText(const TzuJSONbase* root) {
  return TextOf<false, false>(root, {});
}

std::string TzuJSON::ToText(const TzuJSONbase* root,
                            const TzuJSONwriteOptions& options) {
  const WriterSettings settings = SettingsOf(options);
  const bool indented = settings.Indent > 0;
  if (options.Standard) {
    return indented ? TextOf<true, true>(root, settings)
                    : TextOf<true, false>(root, settings);
  }
  return indented ? TextOf<false, true>(root, settings)
                  : TextOf<false, false>(root, settings);
}

void TzuJSON::ToText(const TzuJSONbase* root,
                     const TzuJSONwriteOptions& options, std::ostream& out) {
  if (root == nullptr) return;
  const WriterSettings settings = SettingsOf(options);
  const bool indented = settings.Indent > 0;
  // A refused tree must leave the stream as it was: the check runs first.
  if (options.Standard) StandardCheck(options.DoubleNumbers).Run(root);
  try {
    if (options.Standard) {
      indented ? WriteTo<true, true>(root, settings, out)
               : WriteTo<true, false>(root, settings, out);
    } else {
      indented ? WriteTo<false, true>(root, settings, out)
               : WriteTo<false, false>(root, settings, out);
    }
  } catch (const StreamFailed&) {
    // The stream's state tells: it failed a write, and the writing stopped.
  }
}

}  // namespace zu
