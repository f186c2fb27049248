// json.h - reading and writing JSON text.
#ifndef UZUJSON_JSON_H_
#define UZUJSON_JSON_H_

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

  /// Parses JSON text into a new tree and returns its root, or null when the
  /// text holds no value the parser accepts.
  ///
  /// Accepts a little more than strict JSON: commas between elements are
  /// optional, one trailing comma is allowed, a literal needs no delimiter,
  /// and text after the first value is ignored. Every object in the result is
  /// indexed. The caller owns the tree; nothing survives a failed parse.
  [[nodiscard]] static std::unique_ptr<TzuJSONbase> FromText(
      std::string_view text) noexcept;
};

}  // namespace zu

#endif  // UZUJSON_JSON_H_
