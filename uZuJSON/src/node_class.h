// node_class.h - the one way the library tells its own node classes apart:
// by the address of a node's type_info, without a dynamic_cast on the common
// paths (freeing a tree, searching by name, writing text).
#ifndef UZUJSON_SRC_NODE_CLASS_H_
#define UZUJSON_SRC_NODE_CLASS_H_

#include <cstdint>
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
  return IsExactly<TzuJSONnumber>(node) || IsExactly<TzuJSONstring>(node) ||
         IsExactly<TzuJSONboolean>(node) || IsExactly<TzuJSONnull>(node);
}

// The exact class of a node, when it is one of the library's own.
enum class NodeClass : std::uint8_t {
  kOther,  // any other class: a subclass of one of these, or a user's class
  kBase,
  kNumber,
  kString,
  kBoolean,
  kNull,
  kList,
  kObject,
  kMember,
};

// The exact class of `node` by its kind code, for a node whose type_info
// address matched none of the classes a caller tests with `IsExactly`: the kind
// code only suggests the class, and the type_info of that one class is then
// compared by equality, which also matches a duplicate from a shared library. A
// subclass with a kind code of its own, misleading or not, stays kOther.
[[nodiscard]] inline NodeClass ExactClassByKind(
    const TzuJSONbase& node) noexcept {
  const std::type_info& type = typeid(node);
  switch (node.Kind()) {
    case TzuJSONkind::jsNumber:
      if (type == typeid(TzuJSONnumber)) return NodeClass::kNumber;
      break;
    case TzuJSONkind::jsString:
      if (type == typeid(TzuJSONstring)) return NodeClass::kString;
      break;
    case TzuJSONkind::jsBoolean:
      if (type == typeid(TzuJSONboolean)) return NodeClass::kBoolean;
      break;
    case TzuJSONkind::jsNull:
      if (type == typeid(TzuJSONnull)) return NodeClass::kNull;
      break;
    case TzuJSONkind::jsList:
      if (type == typeid(TzuJSONlist)) return NodeClass::kList;
      break;
    case TzuJSONkind::jsObject:
      if (type == typeid(TzuJSONobject)) return NodeClass::kObject;
      break;
    case TzuJSONkind::jsBase:
      if (type == typeid(TzuJSONobjectmethod)) return NodeClass::kMember;
      if (type == typeid(TzuJSONbase)) return NodeClass::kBase;
      break;
  }
  return NodeClass::kOther;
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
  if (IsExactly<TzuJSONobjectmethod>(node)) {
    return {nullptr, static_cast<TzuJSONobjectmethod*>(&node)};
  }
  if (IsExactly<TzuJSONlist>(node) || IsExactly<TzuJSONobject>(node)) {
    return {static_cast<TzuJSONcustomlist*>(&node), nullptr};
  }
  if (IsPlainScalar(node)) return {};
  if (auto* list = dynamic_cast<TzuJSONcustomlist*>(&node)) {
    return {list, nullptr};
  }
  return {nullptr, dynamic_cast<TzuJSONobjectmethod*>(&node)};
}

}  // namespace zu::detail

#endif  // UZUJSON_SRC_NODE_CLASS_H_
