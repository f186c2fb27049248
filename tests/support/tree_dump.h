// tree_dump.h - compact pictures of trees and strings, for comparing what a
// parse gives with what a test expects.
#ifndef UZUJSON_TESTS_SUPPORT_TREE_DUMP_H_
#define UZUJSON_TESTS_SUPPORT_TREE_DUMP_H_

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "uZuJSON/json.h"
#include "uZuJSON/nodes.h"

namespace zu_test {

// Quotes UTF-16 text: printable ASCII as it is, every other unit (and the
// quote and backslash) as \uXXXX.
inline std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'"' && unit != u'\\') {
      out.push_back(static_cast<char>(unit));
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) {
        out.push_back(kHex[(unit >> shift) & 15]);
      }
    }
  }
  return out + "\"";
}

// A compact picture of a tree: numbers in their shortest text, strings and
// names quoted, "~" for an absent node, "?" for a member without value.
inline std::string Dump(const zu::TzuJSONbase* node) {
  if (node == nullptr) return "~";
  switch (node->Kind()) {
    case zu::TzuJSONkind::jsNumber: {
      char text[64];
      const auto result =
          std::to_chars(text, text + sizeof text,
                        static_cast<const zu::TzuJSONnumber*>(node)->FNumber);
      return {text, result.ptr};
    }
    case zu::TzuJSONkind::jsString:
      return Quote(static_cast<const zu::TzuJSONstring*>(node)->FText);
    case zu::TzuJSONkind::jsBoolean:
      return static_cast<const zu::TzuJSONboolean*>(node)->FFlag != 0 ? "true"
                                                                      : "false";
    case zu::TzuJSONkind::jsNull:
      return "null";
    case zu::TzuJSONkind::jsList: {
      std::string out = "[";
      for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
        if (i > 0) out += ",";
        out += Dump(node->ChildAt(i));
      }
      return out + "]";
    }
    case zu::TzuJSONkind::jsObject: {
      std::string out = "{";
      for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
        if (i > 0) out += ",";
        const auto* member =
            dynamic_cast<const zu::TzuJSONobjectmethod*>(node->ChildAt(i));
        if (member == nullptr) {
          out += "!";
          continue;
        }
        out += Quote(member->FMemberName) + ":" +
               (member->FMemberValue ? Dump(member->FMemberValue.get()) : "?");
      }
      return out + "}";
    }
    default:
      return "!";
  }
}

// The dump of the parsed text, or "" when it yields no tree.
inline std::string Parsed(std::string_view text) {
  const std::unique_ptr<zu::TzuJSONbase> root = zu::TzuJSON::FromText(text);
  return root ? Dump(root.get()) : "";
}

// The node as an object, or null when it is none.
inline const zu::TzuJSONobject* AsObject(const zu::TzuJSONbase* node) {
  return dynamic_cast<const zu::TzuJSONobject*>(node);
}

// Returns how deep the first-child chain below `node` goes.
inline int ChainDepth(const zu::TzuJSONbase* node) {
  int depth = 0;
  while (node != nullptr) {
    if (node->Kind() == zu::TzuJSONkind::jsList) {
      ++depth;
      node = node->ChildAt(0);
    } else if (node->Kind() == zu::TzuJSONkind::jsObject) {
      ++depth;
      const auto* member =
          dynamic_cast<const zu::TzuJSONobjectmethod*>(node->ChildAt(0));
      node = member != nullptr ? member->FMemberValue.get() : nullptr;
    } else {
      break;
    }
  }
  return depth;
}

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_TREE_DUMP_H_
