// generator.cpp - compact JSON text of a node tree.
#include "uZuJSON/json.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
#include "zu/detail/utf8_encode.h"
#include "zu/float_text.h"

namespace zu {
namespace {

// What a node writes is named by the library class it writes as. The class
// decides, tried in this order, a derived class counting as its base:
// number, string, boolean, null, list, member, object; any other class (a
// plain base or custom list) writes nothing, as kBase and kOther.
using NodeForm = detail::NodeClass;

struct Classified {
  NodeForm Form;
  // True when the node is exactly the class of its form, so a static_cast
  // reaches it; otherwise it is reached by dynamic_cast.
  bool Exact;
};

// The ordered test of every row, for classes derived from the node classes.
// The rows only compete under multiple inheritance; then the first one wins.
NodeForm FormByRows(const TzuJSONbase& node) {
  if (dynamic_cast<const TzuJSONnumber*>(&node)) return NodeForm::kNumber;
  if (dynamic_cast<const TzuJSONstring*>(&node)) return NodeForm::kString;
  if (dynamic_cast<const TzuJSONboolean*>(&node)) return NodeForm::kBoolean;
  if (dynamic_cast<const TzuJSONnull*>(&node)) return NodeForm::kNull;
  if (dynamic_cast<const TzuJSONlist*>(&node)) return NodeForm::kList;
  if (dynamic_cast<const TzuJSONobjectmethod*>(&node)) return NodeForm::kMember;
  if (dynamic_cast<const TzuJSONobject*>(&node)) return NodeForm::kObject;
  return NodeForm::kOther;
}

// The form of `node` and whether it is exactly the class of its form. The
// classes a tree is made of are each told by one load and a comparison, the
// most frequent first, each returning its form as a constant so that the
// switch on the form folds into these tests; any other address takes the
// kind code, and a class that is none of the library's goes through the
// rows, so a derived class with its own kind code is still written by its
// class.
Classified Classify(const TzuJSONbase& node) {
  using detail::IsExactly;
  if (IsExactly<TzuJSONobjectmethod>(node)) return {NodeForm::kMember, true};
  if (IsExactly<TzuJSONstring>(node)) return {NodeForm::kString, true};
  if (IsExactly<TzuJSONnumber>(node)) return {NodeForm::kNumber, true};
  if (IsExactly<TzuJSONobject>(node)) return {NodeForm::kObject, true};
  if (IsExactly<TzuJSONlist>(node)) return {NodeForm::kList, true};
  if (IsExactly<TzuJSONboolean>(node)) return {NodeForm::kBoolean, true};
  if (IsExactly<TzuJSONnull>(node)) return {NodeForm::kNull, true};
  const NodeForm exact = detail::ExactClassByKind(node);
  if (exact != NodeForm::kOther) return {exact, true};
  return {FormByRows(node), false};
}

template <typename T>
const T& Reach(const TzuJSONbase& node, bool exact) {
  return exact ? static_cast<const T&>(node) : dynamic_cast<const T&>(node);
}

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
// own value: a unit below 0x20 or from 0x80 up, a quote, a slash or a
// backslash. Every other unit is printable ASCII and stands for itself.
inline unsigned SpecialUnits(__m128i units) {
  // unit - 0x20 (wrapping) is 0x60 or more exactly for the units outside
  // 0x20 to 0x7F; flipping the sign bit makes the signed comparison an
  // unsigned one.
  const __m128i flipped = _mm_xor_si128(
      _mm_sub_epi16(units, _mm_set1_epi16(0x20)), _mm_set1_epi16(-0x8000));
  const __m128i outside =
      _mm_cmpgt_epi16(flipped, _mm_set1_epi16(0x5F - 0x8000));
  const __m128i quote = _mm_cmpeq_epi16(units, _mm_set1_epi16('"'));
  const __m128i slash = _mm_cmpeq_epi16(units, _mm_set1_epi16('/'));
  const __m128i backslash = _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
      _mm_or_si128(outside, quote), _mm_or_si128(slash, backslash))));
}

// Stores the low byte of each of the first four units.
inline void StoreBytes4(char* p, __m128i units) {
  const auto bytes = static_cast<std::uint32_t>(
      _mm_cvtsi128_si32(_mm_packus_epi16(units, units)));
  std::memcpy(p, &bytes, sizeof bytes);
}
#endif

// Writes the escaped UTF-8 form of the units from `s` to `e` at `p`, which
// has room for six bytes a unit, and returns the end. Runs of printable
// ASCII go eight or four units at a time, one byte each; every other unit
// goes through `EncodeUnit`, so the bytes are those of encoding unit by unit.
char* EncodeUnits(char* p, const char16_t* s, const char16_t* const e) {
#if defined(__SSE2__)
  const char16_t* const begin = s;
  while (e - s >= 8) {
    const __m128i units = detail::Load16(s);
    const unsigned special = SpecialUnits(units);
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
    p = EncodeUnit(p, *s++);
  }
  while (e - s >= 4) {
    const __m128i units = detail::Load8(s);
    const unsigned special = SpecialUnits(units) & 0xFFu;
    StoreBytes4(p, units);
    if (special == 0) {
      s += 4;
      p += 4;
      continue;
    }
    const auto plain = static_cast<std::ptrdiff_t>(__builtin_ctz(special) / 2);
    s += plain;
    p += plain;
    p = EncodeUnit(p, *s++);
  }
  if (s != e && e - begin >= 4) {
    // The last four units, reaching back over some already written: when all
    // four are plain, those behind `s` were written one byte each, so their
    // bytes end at `p` and are written again unchanged.
    const char16_t* const from = e - 4;
    const __m128i units = detail::Load8(from);
    if ((SpecialUnits(units) & 0xFFu) == 0) {
      StoreBytes4(p - (s - from), units);
      p += e - s;
      s = e;
    }
  }
#endif
  while (s != e) p = EncodeUnit(p, *s++);
  return p;
}

// Writes a tree without recursion: the lists and objects being written wait
// on an explicit stack, so the depth of a tree costs heap, not call stack.
//
// The text is written through a pointer into chunks: the first inside the
// writer, each next one on the heap, twice as large as the one before up to
// kMaxChunk, or as large as the step that needs it. `Finish` joins them
// into one string of exactly the text's length, freeing each chunk once it
// is copied. So the bytes are those of appending them one by one, each is
// copied once, and no memory is filled that is not written.
class TextWriter {
 public:
  TextWriter() noexcept {
    FPos = FFirst.data();
    FLimit = FPos + FFirst.size();
  }

  void Write(const TzuJSONbase* node) {
    for (;;) {
      while (node != nullptr) node = WriteOne(*node);
      // The next element of the innermost list or object still open; its
      // comma depends on the position alone, even when the element before it
      // wrote nothing.
      for (;;) {
        if (FOpen.empty()) return;
        MakeRoom(kStepRoom);
        Open& open = FOpen.back();
        if (open.Next < open.Count) {
          if (open.Next > 0) *FPos++ = ',';
          const std::int32_t position = open.Next++;
          if (open.Items != nullptr) {
            node = (*open.Items)[position].get();
          } else {
            node = open.Node->ChildAt(position);
          }
          break;
        }
        *FPos++ = open.Close;
        FOpen.pop_back();
      }
    }
  }

  // Returns the text written, in a string whose capacity is its length.
  std::string Finish() {
    if (FChunks.empty()) {
      return {FFirst.data(), static_cast<std::size_t>(FPos - FFirst.data())};
    }
    CloseChunk();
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
  struct Open {
    const TzuJSONbase* Node;
    // The entries of a list or object of exactly the library's class, whose
    // ChildCount and ChildAt read them as they are; null for any other
    // class, whose elements are reached through ChildAt.
    const TzuJSONcustomlist::ItemList* Items;
    std::int32_t Count;  // read once when the list or object opens
    std::int32_t Next;
    char Close;
  };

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
  void CloseChunk() noexcept {
    if (FChunks.empty()) {
      FFirstUsed = static_cast<std::size_t>(FPos - FFirst.data());
      FWritten = FFirstUsed;
    } else {
      Chunk& last = FChunks.back();
      last.Used = static_cast<std::size_t>(FPos - last.Bytes.get());
      FWritten += last.Used;
    }
  }

  // Moves on to a new chunk with room for `n` bytes at least. The bytes
  // already written stay where they are, and what the chunk before left
  // unwritten is never read; `Finish` copies only the used part.
  [[gnu::noinline]] void Grow(std::size_t n) {
    const std::size_t size = std::max(n, FNextChunk);
    // Room for the chunk's entry first: once the writer has moved on to the
    // new chunk, nothing may fail.
    if (FChunks.size() == FChunks.capacity()) {
      FChunks.reserve(2 * FChunks.size() + 8);
    }
    auto bytes = std::make_unique_for_overwrite<char[]>(size);
    CloseChunk();
    FPos = bytes.get();
    FLimit = FPos + size;
    FChunks.push_back({std::move(bytes), 0});
    FNextChunk = std::min(2 * FNextChunk, kMaxChunk);
  }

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
      const std::size_t round =
          std::min(static_cast<std::size_t>(e - s), kUnitsPerRound);
      MakeRoom(round * kMaxBytesPerUnit + kStepRoom);
      FPos = EncodeUnits(FPos, s, s + round);
      s += round;
    }
    *FPos++ = '"';
  }

  // Writes what `node` writes before its children and returns the node to
  // write next in its place (a member's value), or null.
  const TzuJSONbase* WriteOne(const TzuJSONbase& node) {
    MakeRoom(kStepRoom);
    const Classified c = Classify(node);
    switch (c.Form) {
      case NodeForm::kNumber:
        // Only the decimal separator of the number format takes part in the
        // text, and it is always "."; no locale is consulted.
        FPos =
            WriteFloat(FPos, Reach<TzuJSONnumber>(node, c.Exact).FNumber, '.');
        return nullptr;
      case NodeForm::kString:
        WriteString(Reach<TzuJSONstring>(node, c.Exact).FText);
        return nullptr;
      case NodeForm::kBoolean:
        if (Reach<TzuJSONboolean>(node, c.Exact).FFlag != 0) {
          FPos = std::copy_n("true", 4, FPos);
        } else {
          FPos = std::copy_n("false", 5, FPos);
        }
        return nullptr;
      case NodeForm::kNull:
        FPos = std::copy_n("null", 4, FPos);
        return nullptr;
      case NodeForm::kList:
        OpenElements(Reach<TzuJSONlist>(node, c.Exact), c.Exact, '[', ']');
        return nullptr;
      case NodeForm::kMember: {
        // The name is written exactly as a string node holding it would be;
        // no temporary string node is made for it, since only its text shows.
        const auto& member = Reach<TzuJSONobjectmethod>(node, c.Exact);
        WriteString(member.FMemberName);
        *FPos++ = ':';
        return member.FMemberValue.get();  // null: name and colon alone
      }
      case NodeForm::kObject:
        OpenElements(Reach<TzuJSONobject>(node, c.Exact), c.Exact, '{', '}');
        return nullptr;
      case NodeForm::kBase:
      case NodeForm::kOther:
        return nullptr;
    }
    return nullptr;
  }

  // `exact`: the node is exactly a library list or object, so its entries
  // are read directly, as its ChildCount and ChildAt would give them.
  void OpenElements(const TzuJSONcustomlist& node, bool exact, char open,
                    char close) {
    *FPos++ = open;
    if (exact) {
      const std::int32_t count = node.FItems.Count();
      for (std::int32_t i = 0; i < std::min(count, kFetchFirst); ++i) {
        __builtin_prefetch(node.FItems[i].get());
      }
      FOpen.push_back({&node, &node.FItems, count, 0, close});
    } else {
      FOpen.push_back({&node, nullptr, node.ChildCount(), 0, close});
    }
  }

  std::array<char, kFirstChunk> FFirst;
  char* FPos = nullptr;
  char* FLimit = nullptr;
  std::size_t FFirstUsed = 0;  // set when the first chunk is left
  std::vector<Chunk> FChunks;  // the chunks from the heap, in order
  std::size_t FWritten = 0;    // the bytes in the chunks left
  std::size_t FNextChunk = kSecondChunk;
  std::vector<Open> FOpen;
};

}  // namespace

// The text is written in chunks and joined once the tree is written, into a
// string of exactly its length.
std::string TzuJSON::ToText(const TzuJSONbase* root) {
  TextWriter writer;
  writer.Write(root);
  return writer.Finish();
}

// Provisional: the standard mode, indentation and the stream form are being
// built; until then both forms give the default text.
std::string TzuJSON::ToText(const TzuJSONbase* root,
                            const TzuJSONwriteOptions& /*options*/) {
  return ToText(root);
}

void TzuJSON::ToText(const TzuJSONbase* root,
                     const TzuJSONwriteOptions& options, std::ostream& out) {
  out << ToText(root, options);
}

}  // namespace zu
