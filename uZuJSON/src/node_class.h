// node_class.h - telling the library's own node classes apart without a
// dynamic_cast on the common paths (freeing a tree, searching by name).
#ifndef UZUJSON_SRC_NODE_CLASS_H_
#define UZUJSON_SRC_NODE_CLASS_H_

#include <typeinfo>

#include "uZuJSON/nodes.h"

namespace zu::detail {

// True when `node` is exactly a `T`, told by the address of its type_info: a
// load and a compare. A false answer proves nothing (a subclass of `T`, or a
// type_info duplicated by a shared library, also gives false), so callers
// fall back on the checked cast, which then gives the answer.
template <typename T>
[[nodiscard]] inline bool IsExactly(const TzuJSONbase& node) noexcept {
  return &typeid(node) == &typeid(T);
}

// True when `node` is exactly one of the value classes that own nothing:
// number, string, boolean or null.
[[nodiscard]] inline bool IsPlainScalar(const TzuJSONbase& node) noexcept {
  const std::type_info* type = &typeid(node);
  return type == &typeid(TzuJSONnumber) || type == &typeid(TzuJSONstring) ||
         type == &typeid(TzuJSONboolean) || type == &typeid(TzuJSONnull);
}

// Returns `node` as a member node, or null for null and for any other class;
// the same answer as dynamic_cast, faster for the library's own classes.
[[nodiscard]] inline TzuJSONobjectmethod* AsMember(TzuJSONbase* node) noexcept {
  if (node == nullptr) return nullptr;
  if (IsExactly<TzuJSONobjectmethod>(*node)) {
    return static_cast<TzuJSONobjectmethod*>(node);
  }
  if (IsPlainScalar(*node)) return nullptr;
  return dynamic_cast<TzuJSONobjectmethod*>(node);
}
[[nodiscard]] inline const TzuJSONobjectmethod* AsMember(
    const TzuJSONbase* node) noexcept {
  return AsMember(const_cast<TzuJSONbase*>(node));
}

// What freeing needs to know of a node: whether it is a list or object, or a
// member, or neither.
struct NodeParts {
  TzuJSONcustomlist* List = nullptr;
  TzuJSONobjectmethod* Member = nullptr;
};

// Classifies a node with one look at its type_info for the library's own
// classes; anything else takes the checked casts, the list first (a class
// that is both can only be a user's, and is freed as a list).
[[nodiscard]] inline NodeParts PartsOf(TzuJSONbase& node) noexcept {
  const std::type_info* type = &typeid(node);
  if (type == &typeid(TzuJSONobjectmethod)) {
    return {nullptr, static_cast<TzuJSONobjectmethod*>(&node)};
  }
  if (type == &typeid(TzuJSONlist) || type == &typeid(TzuJSONobject)) {
    return {static_cast<TzuJSONcustomlist*>(&node), nullptr};
  }
  if (type == &typeid(TzuJSONnumber) || type == &typeid(TzuJSONstring) ||
      type == &typeid(TzuJSONboolean) || type == &typeid(TzuJSONnull)) {
    return {};
  }
  if (auto* list = dynamic_cast<TzuJSONcustomlist*>(&node)) {
    return {list, nullptr};
  }
  return {nullptr, dynamic_cast<TzuJSONobjectmethod*>(&node)};
}

}  // namespace zu::detail

#endif  // UZUJSON_SRC_NODE_CLASS_H_
