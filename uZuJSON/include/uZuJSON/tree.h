// tree.h - whole-tree operations: equality and deep copies.
//
// ```cpp
// auto copy = zu::Clone(root.get());           // a deep copy, owned
// bool same = zu::Equal(root.get(), copy.get());  // true
// ```
#ifndef UZUJSON_TREE_H_
#define UZUJSON_TREE_H_

#include <memory>

#include "uZuJSON/nodes.h"

namespace zu {

/// How `Equal` compares numbers.
struct TzuJSONequalOptions {
  /// false: numbers are equal when their 80-bit encodings are (so 0 and -0
  /// differ, and a NaN equals the same NaN). true: when their values are
  /// (0 equals -0, a NaN equals nothing, an encoding the FPU never makes
  /// equals the value its bits stand for).
  bool NumbersByValue = false;
};

/// Returns whether the trees below `a` and `b` hold the same document: nodes
/// of the same class at every place, numbers as `options` say, the same
/// texts (UTF-16 units), booleans both true or both false, the same entries
/// in the same order, members with the same names and values, absent
/// entries and members without value where the other has them too. Two
/// nulls are equal; a null and a node are not. Whether an object is
/// indexed, and the state of its index, are not compared.
///
/// The classes compared are the library's own, `TzuJSONbase` and
/// `TzuJSONcustomlist` among them: a member node compares as a member
/// wherever it stands, and a child of an object that is not a member as what
/// it is. Nodes of a class of the caller's compare as the library class they
/// derive from, their entries read through `ChildCount` and `ChildAt`.
/// Linear in the size of the trees, stopping at the first difference, with
/// no recursion on the call stack: trees a million levels deep compare, with
/// a few dozen bytes of heap per level open. Only reads the trees. Throws
/// only `std::bad_alloc`.
[[nodiscard]] bool Equal(const TzuJSONbase* a, const TzuJSONbase* b,
                         const TzuJSONequalOptions& options = {});

/// Returns a deep copy of the tree below `node`, which the caller owns (null
/// for null): every node of the same library class with the same value,
/// bit for bit (a number's whole `long double`, a boolean's `FFlag` byte),
/// absent entries and members without value kept, and each object indexed
/// as its source is, with its index built as the members are added (so it
/// is current even where the source's is stale). Each list's and object's
/// entries take exactly the room they need. `Equal(node,
/// Clone(node).get())` holds. A node of a class of the caller's is copied as
/// the library class it derives from, its entries read through `ChildCount`
/// and `ChildAt`. Linear in the size of the tree, with no recursion on the
/// call stack: trees a million levels deep copy. Only reads the source.
/// Throws only `std::bad_alloc`; nothing is left behind then.
[[nodiscard]] std::unique_ptr<TzuJSONbase> Clone(const TzuJSONbase* node);

}  // namespace zu

#endif  // UZUJSON_TREE_H_
