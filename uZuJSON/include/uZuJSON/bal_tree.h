// bal_tree.h - the name index: an AA tree from member names to positions.
#ifndef UZUJSON_BAL_TREE_H_
#define UZUJSON_BAL_TREE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zu {

namespace detail {
// The storage of a tree's nodes (bal_tree.cpp).
struct BalTreeBlock;
struct BalTreeLedger;
}  // namespace detail

/// One node of a `TzuBalTree`. Every link that leads to no node refers to
/// the sentinel, never to null.
struct TzuBalNode {
  TzuBalNode* Left;    ///< names that sort before `Name`
  TzuBalNode* Right;   ///< names that sort after `Name`
  std::uint8_t Level;  ///< 1 for a new node; 0 only for the sentinel
  /// 1 once `Insert` has refused the name, or a recount met it at an entry
  /// after its first: an entry after the first may carry it too
  /// (`TzuBalTree::Repeated`). In the padding after `Level`: the record keeps
  /// its size and the places of its other fields.
  std::uint8_t Refused;
  /// The position passed to `Insert`, or to `SetPosition`, as the tree
  /// stores it. After `ShiftPositions` the tree may keep a few of the moves
  /// aside, to apply them all in one pass later: `Find` gives the current
  /// position, this field may lag behind it until then.
  std::int32_t Position;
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
  /// nothing but noting that the name is `Repeated`, when the name is
  /// already present (the first position stays).
  /// Throws `std::bad_alloc` when memory runs out; the tree is then as it was.
  bool Insert(std::u16string_view name, std::int32_t position);

  /// Returns the position stored with `name`, or -1 when it is not present.
  /// A loop without recursion or allocation.
  [[nodiscard]] std::int32_t Find(std::u16string_view name) const noexcept;

  /// Removes `name` and returns true; returns false, changing nothing, when
  /// it is not present. The AA deletion: a loop down and back up the one
  /// path, logarithmic, with no recursion, keeping every AA rule.
  ///
  /// A removed node's memory stays in its block until the dead bytes pass
  /// the live ones (and a few hundred bytes); the next removal then moves
  /// the live nodes into fresh blocks, in the same shape. So the carved
  /// bytes stay below twice the live ones (plus those few hundred), and the
  /// blocks add their unused room on top, up to half again as much: a tree
  /// that names come and go from holds at most about three times the bytes
  /// of its live nodes, never more however long it runs (10^6 random
  /// insertions and removals on 1,000 names peaked at 2.8 times, and ended
  /// at 1.9).
  /// That move is linear in the nodes, and so a removal costs amortized
  /// logarithmic time; should memory for it run out, the tree keeps the dead
  /// bytes and tries again later. Either way the node records, and so the
  /// pointers `Root` led to, may all have moved.
  bool Remove(std::u16string_view name) noexcept;

  /// Returns whether `Insert` has refused `name` since the tree took it (or
  /// a recount met it after its first entry), that is whether entries after
  /// the first may carry the name too; false for a name not present.
  /// Logarithmic, as `Find`.
  ///
  /// The mark only knows the entries it was told of: an entry added without
  /// `Insert` (as `AppendChild` adds a member whose name an earlier member
  /// has, leaving the index exact) leaves it unset. So the tree counts the
  /// entries it is told of since its last recount, and a false answer is to
  /// be trusted only while `Accounts` confirms that count; otherwise recount
  /// first. The name index does so, and looks for the next member of a name
  /// only when there may be one.
  [[nodiscard]] bool Repeated(std::u16string_view name) const noexcept;

  /// Returns whether the tree has been told of exactly `entries` entries
  /// since its last recount: each `Insert` since then (a name added or
  /// refused) counts one, `CountEntries` adds its own. False when the tree
  /// was never recounted, or the count was lost (`DisposeAll`, or memory for
  /// it ran out). Constant time.
  [[nodiscard]] bool Accounts(std::int32_t entries) const noexcept;

  /// Adds `delta` to the count of entries since the last recount: +1 for an
  /// entry that came in without `Insert`, -1 for each that left. Does
  /// nothing without a count; one that would leave the 32-bit range, or go
  /// below 0, is dropped, so that `Accounts` is false until a recount.
  void CountEntries(std::int32_t delta) noexcept;

  /// Starts a recount: clears every name's `Repeated` mark and sets the count
  /// to 0; then `RecountEntry` (or `CountEntries(1)` for an entry without a
  /// name) for each entry in order sets the marks and the count right.
  /// Linear in the nodes, allocating nothing but the tree's small ledger;
  /// returns false, changing nothing, when memory for it runs out.
  bool BeginRecount() noexcept;

  /// Counts one entry of a recount, named `name`, at `position`: when `name`
  /// is present with another position, marks it `Repeated` (an entry after
  /// its first has it). A name not present is counted and changes nothing.
  /// Logarithmic, as `Find`.
  void RecountEntry(std::u16string_view name, std::int32_t position) noexcept;

  /// Stores `position` with `name` and returns true; returns false when
  /// `name` is not present. Logarithmic, as `Find`.
  bool SetPosition(std::u16string_view name, std::int32_t position) noexcept;

  /// Adds `delta` to every stored position from `from` up (after an entry
  /// was inserted or removed at `from`); a result beyond the 32-bit range is
  /// the caller's fault. Linear in the nodes: a pass over the blocks in
  /// memory order, not a walk along the links. A move of -1 (a removal) is
  /// kept aside instead while fewer than 20 are, and applied with the next
  /// pass: `Find` and `SetPosition` see it at once, and removals one after
  /// another cost a pass per 20 of them.
  void ShiftPositions(std::int32_t from, std::int32_t delta) noexcept;

  /// Returns the bytes of the blocks the tree holds, dead nodes and unused
  /// room included (0 for an empty tree).
  [[nodiscard]] std::size_t BlockBytes() const noexcept;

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
  using Block = detail::BalTreeBlock;
  using Ledger = detail::BalTreeLedger;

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
  // The deletion's repair of one link on the way back up.
  static void Rebalance(TzuBalNode*& link) noexcept;
  // Counts a removed node's bytes as dead and moves the live nodes into
  // fresh blocks once the dead ones pass them.
  void Bury(const TzuBalNode* node) noexcept;
  [[nodiscard]] TzuBalNode* FindNode(std::u16string_view name) const noexcept;
  // Counts an entry that Insert was told of, in a tree that has a count.
  void CountInsert() noexcept;
  void Compact();
  // The tree's ledger, made on first need; null when memory runs out.
  Ledger* EnsureLedger() noexcept;
  [[nodiscard]] Ledger* FindLedger() const noexcept;
  [[nodiscard]] Block* NewestBlock() const noexcept;

  static const TzuBalNode kSentinel;

  TzuBalNode* FRoot = Empty();
  // Nodes and their names are carved from blocks that the tree owns, newest
  // first, each header saying how much of it is taken; no node is ever freed
  // alone, so the blocks go all at once. A tree that has removed a name
  // keeps, ahead of them, a small ledger of its dead bytes.
  Block* FBlocks = nullptr;
};

}  // namespace zu

#endif  // UZUJSON_BAL_TREE_H_
