// bal_tree.h - the name index: an AA tree from member names to positions.
#ifndef UZUJSON_BAL_TREE_H_
#define UZUJSON_BAL_TREE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zu {

/// One node of a `TzuBalTree`. Every link that leads to no node refers to
/// the sentinel, never to null.
struct TzuBalNode {
  TzuBalNode* Left;       ///< names that sort before `Name`
  TzuBalNode* Right;      ///< names that sort after `Name`
  std::uint8_t Level;     ///< 1 for a new node; 0 only for the sentinel
  std::int32_t Position;  ///< the position passed to `Insert`
  /// The tree's own copy of the name, stored by the tree right behind the
  /// node; valid as long as the node.
  std::u16string_view Name;
};

/// The name index of an object: an AA tree that maps each member name to the
/// position of its first member.
///
/// Names are ordered by their UTF-16 code units compared as unsigned 16-bit
/// numbers, a proper prefix first; there is no case folding and no locale.
/// `Insert` and `Find` take time logarithmic in the number of names. The tree
/// is neither copyable nor movable. An empty tree is two pointers and
/// allocates nothing: every tree's empty links refer to one shared sentinel,
/// which is never written.
class TzuBalTree {
 public:
  /// Makes an empty tree; allocates nothing.
  TzuBalTree() noexcept = default;
  TzuBalTree(const TzuBalTree&) = delete;
  TzuBalTree& operator=(const TzuBalTree&) = delete;
  /// Frees every node.
  ~TzuBalTree();

  /// Adds `name` with `position` and returns true; returns false, changing
  /// nothing, when the name is already present (the first position stays).
  /// Throws `std::bad_alloc` when memory runs out; the tree is then as it was.
  bool Insert(std::u16string_view name, std::int32_t position);

  /// Returns the position stored with `name`, or -1 when it is not present.
  /// A loop without recursion or allocation.
  [[nodiscard]] std::int32_t Find(std::u16string_view name) const noexcept;

  /// Frees every node; afterwards the tree is empty and can be filled again.
  void DisposeAll() noexcept;

  /// Returns "Balanced tree root node level is %d" with the root's level in
  /// place of %d (0 for an empty tree).
  [[nodiscard]] std::string Report() const;

  /// Returns the root node, or the sentinel when the tree is empty.
  [[nodiscard]] const TzuBalNode* Root() const noexcept { return FRoot; }
  /// Returns the sentinel, which stands for every empty subtree: one node of
  /// level 0, shared by all trees, whose links refer to itself. Never
  /// written; read-only memory.
  [[nodiscard]] const TzuBalNode* Sentinel() const noexcept {
    return &kSentinel;
  }

 private:
  struct Block;

  // The sentinel as a link. No code path writes through it: a new node
  // replaces it in a link, and skew and split only rotate at nodes of level
  // 1 or more, which the sentinel (level 0) never matches.
  static TzuBalNode* Empty() noexcept {
    return const_cast<TzuBalNode*>(&kSentinel);
  }
  TzuBalNode* NewNode(std::u16string_view name, std::int32_t position);
  // Each returns whether it rotated.
  static bool Skew(TzuBalNode*& link) noexcept;
  static bool Split(TzuBalNode*& link) noexcept;

  static const TzuBalNode kSentinel;

  TzuBalNode* FRoot = Empty();
  // Nodes and their names are carved from blocks that the tree owns, newest
  // first, each header saying how much of it is taken; no node is ever freed
  // alone, so the blocks go all at once.
  Block* FBlocks = nullptr;
};

}  // namespace zu

#endif  // UZUJSON_BAL_TREE_H_
