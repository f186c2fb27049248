// node_class.h - the one way the library tells a node's class: its own
// classes by the address of a node's type_info, without a dynamic_cast on the
// common paths (freeing a tree, searching by name, writing text), and a class
// of the caller's by checked casts in one order, with the kind name of each.
#ifndef UZUJSON_SRC_NODE_CLASS_H_
#define UZUJSON_SRC_NODE_CLASS_H_

#include <cstdint>
#include <string_view>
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

// A library class: the exact class of a node, or the one a class of the
// caller's derives from.
enum class NodeClass : std::uint8_t {
  kOther,  // not exactly one of these (only `ExactClassByKind` gives it)
  kBase,
  kNumber,
  kString,
  kBoolean,
  kNull,
  kList,
  kObject,
  kMember,
  kCustomList,
};

// The class of each library class that a read can ask for.
template <typename T>
inline constexpr NodeClass kClassOf = NodeClass::kOther;
template <>
inline constexpr NodeClass kClassOf<TzuJSONnumber> = NodeClass::kNumber;
template <>
inline constexpr NodeClass kClassOf<TzuJSONstring> = NodeClass::kString;
template <>
inline constexpr NodeClass kClassOf<TzuJSONboolean> = NodeClass::kBoolean;
template <>
inline constexpr NodeClass kClassOf<TzuJSONnull> = NodeClass::kNull;
template <>
inline constexpr NodeClass kClassOf<TzuJSONlist> = NodeClass::kList;
template <>
inline constexpr NodeClass kClassOf<TzuJSONobject> = NodeClass::kObject;

// The name of the kind code of a class, as its `KindName` spells it: the
// custom list and the member node have the base's.
[[nodiscard]] constexpr std::string_view KindNameOf(NodeClass node_class) {
  switch (node_class) {
    case NodeClass::kNumber:
      return "jsNumber";
    case NodeClass::kString:
      return "jsString";
    case NodeClass::kBoolean:
      return "jsBoolean";
    case NodeClass::kNull:
      return "jsNull";
    case NodeClass::kList:
      return "jsList";
    case NodeClass::kObject:
      return "jsObject";
    case NodeClass::kOther:
    case NodeClass::kBase:
    case NodeClass::kCustomList:
    case NodeClass::kMember:
      break;
  }
  return "jsBase";
}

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

// A node's class and whether the node is exactly of that class.
struct Classified {
  NodeClass Class;
  // True when the node is exactly that library class, so a static_cast
  // reaches it and a list's entries are read from FItems; otherwise it is
  // reached by dynamic_cast and its entries through ChildCount and ChildAt,
  // which a subclass may override.
  bool Exact;
};

// The library class that `node` is or derives from, by checked casts in one
// order: number, string, boolean, null, list, member, object, custom list;
// kBase for any other class. The order only matters for a class that derives
// from two of them, which takes the first. Exact only for the custom list,
// which has no kind code of its own for `ExactClassByKind` to suggest it. Out
// of line: only a class of the caller's comes here, and the fast paths that
// fall back on it stay small.
[[nodiscard]] Classified ClassifyByCasts(const TzuJSONbase& node) noexcept;

// The class of `node`, never kOther. The classes a tree is made of are each
// told by one load and a comparison, the most frequent first, each returning
// its class as a constant so that a caller's switch on the class folds into
// these tests; any other address takes the kind code, and a class that is
// none of the library's goes through `ClassifyByCasts`, so a derived class with
// its own kind code is still taken for its library class. Always inlined: it
// has several callers, and the folding needs it inside each.
[[gnu::always_inline]] inline Classified Classify(const TzuJSONbase& node) {
  if (IsExactly<TzuJSONobjectmethod>(node)) return {NodeClass::kMember, true};
  if (IsExactly<TzuJSONstring>(node)) return {NodeClass::kString, true};
  if (IsExactly<TzuJSONnumber>(node)) return {NodeClass::kNumber, true};
  if (IsExactly<TzuJSONobject>(node)) return {NodeClass::kObject, true};
  if (IsExactly<TzuJSONlist>(node)) return {NodeClass::kList, true};
  if (IsExactly<TzuJSONboolean>(node)) return {NodeClass::kBoolean, true};
  if (IsExactly<TzuJSONnull>(node)) return {NodeClass::kNull, true};
  const NodeClass exact = ExactClassByKind(node);
  if (exact != NodeClass::kOther) return {exact, true};
  return ClassifyByCasts(node);
}

// `node` as the `T` that `Classify` named, by static_cast when it is exactly
// a `T`.
template <typename T>
[[nodiscard]] const T& Reach(const TzuJSONbase& node, bool exact) {
  return exact ? static_cast<const T&>(node) : dynamic_cast<const T&>(node);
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
