// json.h - reading and writing JSON text.
#ifndef UZUJSON_JSON_H_
#define UZUJSON_JSON_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "uZuJSON/nodes.h"

namespace zu {

/// Holder of the two text operations; no instance is ever needed.
class TzuJSON {
 public:
  TzuJSON() = delete;

  /// Returns the compact UTF-8 JSON text of the tree below `root`: no blank
  /// between tokens, members in list order. Returns the empty text for a null
  /// root or for a node whose class writes nothing. Only reads the tree.
  [[nodiscard]] static std::string ToText(const TzuJSONbase* root);

  /// The deepest nesting of arrays and objects that `FromText` accepts.
  static constexpr std::int32_t kMaxDepth = 1024;

  /// Parses JSON text into a new tree and returns its root, or null when the
  /// text holds no value the parser accepts.
  ///
  /// Accepts a little more than strict JSON: commas between elements are
  /// optional, one trailing comma is allowed, a literal needs no delimiter,
  /// and text after the first value is ignored. Every object in the result is
  /// indexed. The caller owns the tree; nothing survives a failed parse.
  ///
  /// The text may start with the UTF-8 byte-order mark; every byte from 0 to
  /// 32 counts as a blank. Numbers become the nearest 80-bit extended value
  /// (a number out of the extended range fails the parse); strings are
  /// decoded from UTF-8, and a string with malformed UTF-8 becomes empty.
  /// Text nested deeper than `kMaxDepth` arrays and objects yields null.
  /// Nesting is read by a loop, not by recursion, so no text can exhaust the
  /// call stack; positions are full-width, so texts of 2 GiB and more parse.
  /// The cost is linear in the length of the text, plus the name index's
  /// logarithmic insertion per member.
  [[nodiscard]] static std::unique_ptr<TzuJSONbase> FromText(
      std::string_view text) noexcept;
};

}  // namespace zu

#endif  // UZUJSON_JSON_H_
