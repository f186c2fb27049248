// pointer.cpp - finding a node by its JSON Pointer.
//
// The whole pointer's syntax is checked before the first step, so a
// malformed pointer throws whatever the tree holds. The walk is a loop, one
// step per token, over a view of the pointer: a token without escapes is
// not copied, one with escapes is undone into a buffer on the stack (a
// longer one into one heap block that every later step reuses).
#include "uZuJSON/pointer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "name_units.h"
#include "node_class.h"
#include "zu/exceptions.h"
#include "zu/text.h"

namespace zu {
namespace {

// Throws EJSONPointerError for the first fault of `pointer`, which is not
// empty.
void CheckSyntax(std::string_view pointer) {
  if (pointer.front() != '/') {
    throw EJSONPointerError("a JSON Pointer starts with '/' (offset 0)");
  }
  for (std::size_t i = pointer.find('~'); i != std::string_view::npos;
       i = pointer.find('~', i + 2)) {
    if (i + 1 == pointer.size() ||
        (pointer[i + 1] != '0' && pointer[i + 1] != '1')) {
      throw EJSONPointerError("'~' must be followed by '0' or '1' (offset " +
                              IntToStr(static_cast<std::int64_t>(i)) + ")");
    }
  }
}

// The text of one token with its escapes undone, "~1" as "/" and "~0" as
// "~", each read once from the left: "~01" is "~1", not "/".
class TokenText {
 public:
  TokenText() = default;
  TokenText(const TokenText&) = delete;
  TokenText& operator=(const TokenText&) = delete;

  // Returns the text of `raw`, a token whose escapes are well-formed; valid
  // until the next call.
  [[nodiscard]] std::string_view Of(std::string_view raw) {
    if (raw.find('~') == std::string_view::npos) return raw;
    char* out = FInline.data();
    if (raw.size() > FInline.size()) {
      if (FHeap.size() < raw.size()) FHeap.resize(raw.size());
      out = FHeap.data();
    }
    std::size_t length = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '~') {
        out[length++] = raw[++i] == '1' ? '/' : '~';
      } else {
        out[length++] = raw[i];
      }
    }
    return {out, length};
  }

 private:
  // As long as the name a search converts without a heap block.
  std::array<char, 256> FInline;
  std::string FHeap;
};

// Returns the array index `token` names: "0", or decimal digits without a
// leading zero up to the largest 32-bit position; -1 for any other token
// ("-", "01", "+1", " 1", "1e2", "", or too large).
std::int32_t IndexOf(std::string_view token) noexcept {
  constexpr std::size_t kMaxDigits = 10;  // 2147483647
  if (token.empty() || token.size() > kMaxDigits) return -1;
  if (token[0] == '0') return token.size() == 1 ? 0 : -1;
  std::int64_t index = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return -1;
    index = index * 10 + (c - '0');
  }
  if (index > std::numeric_limits<std::int32_t>::max()) return -1;
  return static_cast<std::int32_t>(index);
}

// One step: the value of the first member named `token` in an object, the
// entry at index `token` of any other list, null through anything else.
const TzuJSONbase* Step(const TzuJSONbase& node, std::string_view token) {
  const TzuJSONobject* object = nullptr;
  const TzuJSONcustomlist* list = nullptr;
  if (detail::IsExactly<TzuJSONobject>(node)) {
    object = static_cast<const TzuJSONobject*>(&node);
  } else if (detail::IsExactly<TzuJSONlist>(node)) {
    list = static_cast<const TzuJSONlist*>(&node);
  } else if (detail::IsPlainScalar(node)) {
    return nullptr;
  } else if ((object = dynamic_cast<const TzuJSONobject*>(&node)) == nullptr) {
    list = dynamic_cast<const TzuJSONcustomlist*>(&node);
  }
  if (object != nullptr) {
    // A token that is not well-formed UTF-8 names no member.
    const detail::SearchName name{TzuJSONname(token)};
    return name.Valid() ? object->FieldByName(name.Units()) : nullptr;
  }
  if (list != nullptr) {
    const std::int32_t index = IndexOf(token);
    return index < 0 ? nullptr : list->ChildAt(index);
  }
  return nullptr;  // a member node, the base, a class of the caller's
}

}  // namespace

const TzuJSONbase* FindByPointer(const TzuJSONbase* node,
                                 std::string_view pointer) {
  if (pointer.empty()) return node;
  CheckSyntax(pointer);
  TokenText text;
  // Each token runs from after its "/" to the next "/" or the end.
  std::size_t start = 1;
  while (node != nullptr) {
    const std::size_t slash = pointer.find('/', start);
    const std::size_t end =
        slash == std::string_view::npos ? pointer.size() : slash;
    node = Step(*node, text.Of(pointer.substr(start, end - start)));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return node;
}

TzuJSONbase* FindByPointer(TzuJSONbase* node, std::string_view pointer) {
  // The nodes below a node the caller may change are the caller's to change
  // too: the const walk found one of them.
  return const_cast<TzuJSONbase*>(
      FindByPointer(static_cast<const TzuJSONbase*>(node), pointer));
}

}  // namespace zu
