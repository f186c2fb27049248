// generator.cpp - compact JSON text of a node tree.
#include "uZuJSON/json.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "zu/float_text.h"

namespace zu {
namespace {

// What a node writes. The class decides, tried in this order, a derived class
// counting as its base: number, string, boolean, null, list, member, object;
// any other class (a plain base or custom list) writes nothing.
enum class NodeForm : std::uint8_t {
  kNothing,
  kNumber,
  kString,
  kBoolean,
  kNull,
  kList,
  kMember,
  kObject,
};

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
  return NodeForm::kNothing;
}

// The kind code only suggests the class: a node of exactly that class takes
// the fast way (one type comparison), anything else goes through the rows, so
// a derived class with its own kind code is still written by its class.
Classified Classify(const TzuJSONbase& node) {
  const std::type_info& type = typeid(node);
  switch (node.Kind()) {
    case TzuJSONkind::jsNumber:
      if (type == typeid(TzuJSONnumber)) return {NodeForm::kNumber, true};
      break;
    case TzuJSONkind::jsString:
      if (type == typeid(TzuJSONstring)) return {NodeForm::kString, true};
      break;
    case TzuJSONkind::jsBoolean:
      if (type == typeid(TzuJSONboolean)) return {NodeForm::kBoolean, true};
      break;
    case TzuJSONkind::jsNull:
      if (type == typeid(TzuJSONnull)) return {NodeForm::kNull, true};
      break;
    case TzuJSONkind::jsList:
      if (type == typeid(TzuJSONlist)) return {NodeForm::kList, true};
      break;
    case TzuJSONkind::jsObject:
      if (type == typeid(TzuJSONobject)) return {NodeForm::kObject, true};
      break;
    case TzuJSONkind::jsBase:
      if (type == typeid(TzuJSONobjectmethod)) return {NodeForm::kMember, true};
      if (type == typeid(TzuJSONbase)) return {NodeForm::kNothing, true};
      break;
  }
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
// or a number text (at most 32 bytes). Every step makes this room first.
constexpr std::size_t kStepRoom = 64;

// Gives the text room for `n` more bytes. It grows four-fold rather than
// two-fold: each growth copies what was written and touches fresh memory page
// by page, and fewer, larger steps spend less on both.
[[gnu::noinline]] void Grow(std::string& out, std::size_t n) {
  out.reserve(std::max(out.size() + n, 4 * out.capacity()));
}

inline void MakeRoom(std::string& out, std::size_t n) {
  if (out.capacity() - out.size() < n) Grow(out, n);
}

// Units encoded per round into a local block; the worst case is six bytes a
// unit ("\u001F"), and the quotes make two more.
constexpr std::size_t kUnitsPerRound = 256;
constexpr std::size_t kMaxBytesPerUnit = 6;

// Appends the quoted, escaped UTF-8 text of `text`. Each code unit is encoded
// on its own (a surrogate half gives three bytes) and each byte of the UTF-8
// form is then escaped or written; both happen in one pass, since the UTF-8
// bytes of a unit below 0x80 are the unit itself and all others are 0x80 or
// more, which are never escaped.
void AppendString(std::string& out, std::u16string_view text) {
  char block[kMaxBytesPerUnit * kUnitsPerRound + 2];
  char* p = block;
  *p++ = '"';
  for (;;) {
    const std::u16string_view round = text.substr(0, kUnitsPerRound);
    text.remove_prefix(round.size());
    for (const char16_t unit : round) {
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
      } else if (unit < 0x800) {
        *p++ = static_cast<char>(0xC0 | (unit >> 6));
        *p++ = static_cast<char>(0x80 | (unit & 0x3F));
      } else {
        *p++ = static_cast<char>(0xE0 | (unit >> 12));
        *p++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (unit & 0x3F));
      }
    }
    if (text.empty()) break;
    const auto length = static_cast<std::size_t>(p - block);
    MakeRoom(out, length);
    out.append(block, length);
    p = block;
  }
  *p++ = '"';
  // Room for a colon after a name as well.
  const auto length = static_cast<std::size_t>(p - block);
  MakeRoom(out, length + kStepRoom);
  out.append(block, length);
}

// Writes a tree without recursion: the lists and objects being written wait
// on an explicit stack, so the depth of a tree costs heap, not call stack.
class TextWriter {
 public:
  explicit TextWriter(std::string& out) : FOut(out) {}

  void Write(const TzuJSONbase* node) {
    for (;;) {
      while (node != nullptr) {
        MakeRoom(FOut, kStepRoom);
        node = WriteOne(*node);
      }
      // The next element of the innermost list or object still open; its
      // comma depends on the position alone, even when the element before it
      // wrote nothing.
      for (;;) {
        if (FOpen.empty()) return;
        MakeRoom(FOut, kStepRoom);
        Open& open = FOpen.back();
        if (open.Next < open.Count) {
          if (open.Next > 0) FOut.push_back(',');
          node = open.Node->ChildAt(open.Next++);
          break;
        }
        FOut.push_back(open.Close);
        FOpen.pop_back();
      }
    }
  }

 private:
  struct Open {
    const TzuJSONbase* Node;
    std::int32_t Count;  // read once when the list or object opens
    std::int32_t Next;
    char Close;
  };

  // Writes what `node` writes before its children and returns the node to
  // write next in its place (a member's value), or null.
  const TzuJSONbase* WriteOne(const TzuJSONbase& node) {
    const Classified c = Classify(node);
    switch (c.Form) {
      case NodeForm::kNumber:
        // Only the decimal separator of the number format takes part in the
        // text, and it is always "."; no locale is consulted.
        AppendFloat(FOut, Reach<TzuJSONnumber>(node, c.Exact).FNumber, '.');
        return nullptr;
      case NodeForm::kString:
        AppendString(FOut, Reach<TzuJSONstring>(node, c.Exact).FText);
        return nullptr;
      case NodeForm::kBoolean:
        if (Reach<TzuJSONboolean>(node, c.Exact).FFlag != 0) {
          FOut.append("true");
        } else {
          FOut.append("false");
        }
        return nullptr;
      case NodeForm::kNull:
        FOut.append("null");
        return nullptr;
      case NodeForm::kList:
        OpenElements(Reach<TzuJSONlist>(node, c.Exact), '[', ']');
        return nullptr;
      case NodeForm::kMember: {
        // The name is written exactly as a string node holding it would be;
        // no temporary string node is made for it, since only its text shows.
        const auto& member = Reach<TzuJSONobjectmethod>(node, c.Exact);
        AppendString(FOut, member.FMemberName);
        FOut.push_back(':');
        return member.FMemberValue.get();  // null: name and colon alone
      }
      case NodeForm::kObject:
        OpenElements(Reach<TzuJSONobject>(node, c.Exact), '{', '}');
        return nullptr;
      case NodeForm::kNothing:
        return nullptr;
    }
    return nullptr;
  }

  void OpenElements(const TzuJSONbase& node, char open, char close) {
    FOut.push_back(open);
    FOpen.push_back({&node, node.ChildCount(), 0, close});
  }

  std::string& FOut;
  std::vector<Open> FOpen;
};

}  // namespace

// The text goes into one string that grows geometrically, where a buffer of
// 50,000-byte blocks ended by a zero byte would do the same work in more
// steps: every byte is appended in order and nothing else is written, so the
// text is byte for byte the same, and nothing is lost at a block's end.
std::string TzuJSON::ToText(const TzuJSONbase* root) {
  std::string text;
  TextWriter(text).Write(root);
  return text;
}

}  // namespace zu
