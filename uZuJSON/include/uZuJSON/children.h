// children.h - range-based for over the children of a list or object.
#ifndef UZUJSON_CHILDREN_H_
#define UZUJSON_CHILDREN_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "uZuJSON/nodes.h"

namespace zu {

/// A forward iterator over the children of one node, by position: it yields
/// what `ChildAt` gives, a borrowed node or null for an absent entry.
///
/// Each step reads the node through its virtual `ChildCount` and `ChildAt`,
/// so the iterator never reads past the end, whatever the loop does to the
/// node. A child appended during the loop is visited too; `RemoveChild` of
/// the current child moves the last child into its place, which the loop then
/// skips.
class TzuJSONchildIterator {
 public:
  using value_type = TzuJSONbase*;
  using difference_type = std::ptrdiff_t;
  using iterator_concept = std::forward_iterator_tag;

  /// Makes an iterator over nothing; it compares equal to the end.
  TzuJSONchildIterator() = default;
  /// Makes an iterator at `position` among the children of `node` (null: no
  /// children).
  TzuJSONchildIterator(const TzuJSONbase* node, std::int32_t position) noexcept
      : FNode(node), FPosition(position) {}

  /// Returns the child at the current position, or null for an absent entry.
  /// Borrowed: the tree keeps ownership.
  [[nodiscard]] TzuJSONbase* operator*() const noexcept {
    return FNode->ChildAt(FPosition);
  }
  /// Moves to the next position.
  TzuJSONchildIterator& operator++() noexcept {
    ++FPosition;
    return *this;
  }
  TzuJSONchildIterator operator++(int) noexcept {
    TzuJSONchildIterator before = *this;
    ++FPosition;
    return before;
  }

  /// Returns the current position, the one `ChildAt` is asked for.
  [[nodiscard]] std::int32_t Position() const noexcept { return FPosition; }

  /// True when both stand at the same position of the same node.
  [[nodiscard]] bool operator==(const TzuJSONchildIterator&) const = default;
  /// True once the position has reached the node's current `ChildCount`.
  [[nodiscard]] bool operator==(std::default_sentinel_t) const noexcept {
    return FNode == nullptr || FPosition >= FNode->ChildCount();
  }

 private:
  const TzuJSONbase* FNode = nullptr;
  std::int32_t FPosition = 0;
};

/// The children of one node as a range: `for (TzuJSONbase* child :
/// Children(list))`. A view: it owns nothing and copies in constant time.
class TzuJSONchildRange {
 public:
  /// Makes the range of the children of `node`; null gives an empty range.
  explicit TzuJSONchildRange(const TzuJSONbase* node) noexcept : FNode(node) {}

  /// Returns an iterator at position 0; the end is reached when the
  /// position meets the node's `ChildCount`.
  [[nodiscard]] TzuJSONchildIterator begin() const noexcept {
    return {FNode, 0};
  }
  [[nodiscard]] std::default_sentinel_t end() const noexcept { return {}; }
  /// Returns the node's `ChildCount` now (0 for null).
  [[nodiscard]] std::size_t size() const noexcept {
    return FNode == nullptr ? 0 : static_cast<std::size_t>(FNode->ChildCount());
  }

 private:
  const TzuJSONbase* FNode;
};

/// Returns the children of `node` in order, as `ChildAt` gives them: the
/// elements of a list, the member nodes of an object, nothing for a scalar,
/// a member node or null.
///
/// ```cpp
/// for (zu::TzuJSONbase* element : zu::Children(list)) {
///   if (element != nullptr) std::cout << element->KindName() << '\n';
/// }
/// ```
[[nodiscard]] inline TzuJSONchildRange Children(
    const TzuJSONbase* node) noexcept {
  return TzuJSONchildRange(node);
}
/// Returns the children of `node`; see `Children(const TzuJSONbase*)`.
[[nodiscard]] inline TzuJSONchildRange Children(
    const TzuJSONbase& node) noexcept {
  return TzuJSONchildRange(&node);
}

/// One member of an object, as `Members` yields it. Both parts are borrowed
/// from the member node and valid while it lives.
struct TzuJSONmember {
  std::u16string_view Name;  ///< the member's name
  TzuJSONbase* Value;        ///< the member's own value; null when it has none
};

/// A forward iterator over the members of an object, by position.
///
/// It yields each member's own name and value: for a repeated name, the value
/// of that very member, where `FieldAt` finds the first member of the name.
/// An absent entry gives an empty name and a null value; a child that is not
/// a member node throws `EInvalidCast` ("Invalid class typecast"), as
/// `NameAt` does. Moves along as `TzuJSONchildIterator` does.
class TzuJSONmemberIterator {
 public:
  using value_type = TzuJSONmember;
  using difference_type = std::ptrdiff_t;
  using iterator_concept = std::forward_iterator_tag;

  /// Makes an iterator over nothing; it compares equal to the end.
  TzuJSONmemberIterator() = default;
  /// Makes an iterator at `position` among the members of `object`.
  TzuJSONmemberIterator(const TzuJSONobject* object,
                        std::int32_t position) noexcept
      : FChild(object, position) {}

  /// Returns the name and value of the member at the current position.
  /// Throws `EInvalidCast` when the child there is not a member node.
  [[nodiscard]] TzuJSONmember operator*() const {
    const auto* member = As<TzuJSONobjectmethod>(*FChild);
    if (member == nullptr) return {std::u16string_view(), nullptr};
    return {member->FMemberName, member->FMemberValue.get()};
  }
  /// Moves to the next position.
  TzuJSONmemberIterator& operator++() noexcept {
    ++FChild;
    return *this;
  }
  TzuJSONmemberIterator operator++(int) noexcept {
    TzuJSONmemberIterator before = *this;
    ++FChild;
    return before;
  }

  /// Returns the current position in the object's member list.
  [[nodiscard]] std::int32_t Position() const noexcept {
    return FChild.Position();
  }

  /// True when both stand at the same position of the same object.
  [[nodiscard]] bool operator==(const TzuJSONmemberIterator&) const = default;
  /// True once the position has reached the object's current `ChildCount`.
  [[nodiscard]] bool operator==(std::default_sentinel_t end) const noexcept {
    return FChild == end;
  }

 private:
  TzuJSONchildIterator FChild;
};

/// The members of an object as a range: `for (auto [name, value] :
/// Members(object))`. A view: it owns nothing and copies in constant time.
class TzuJSONmemberRange {
 public:
  /// Makes the range of the members of `object`.
  explicit TzuJSONmemberRange(const TzuJSONobject& object) noexcept
      : FObject(&object) {}

  /// Returns an iterator at position 0; the end is reached when the
  /// position meets the object's `ChildCount`.
  [[nodiscard]] TzuJSONmemberIterator begin() const noexcept {
    return {FObject, 0};
  }
  [[nodiscard]] std::default_sentinel_t end() const noexcept { return {}; }
  /// Returns the object's `ChildCount` now.
  [[nodiscard]] std::size_t size() const noexcept {
    return static_cast<std::size_t>(FObject->ChildCount());
  }

 private:
  const TzuJSONobject* FObject;
};

/// Returns the members of `object` in list order, each as its own name and
/// value (see `TzuJSONmemberIterator`).
///
/// ```cpp
/// for (auto [name, value] : zu::Members(object)) {
///   std::cout << zu::Utf16ToUtf8(name) << ": " << value->KindName() << '\n';
/// }
/// ```
[[nodiscard]] inline TzuJSONmemberRange Members(
    const TzuJSONobject& object) noexcept {
  return TzuJSONmemberRange(object);
}

}  // namespace zu

#endif  // UZUJSON_CHILDREN_H_
