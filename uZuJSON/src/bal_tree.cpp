// bal_tree.cpp - the AA tree behind every object's name index.
#include "uZuJSON/bal_tree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>

#include "node_pool.h"
#include "zu/text.h"

namespace zu {
namespace {

// Ordinal order of UTF-16 names: code units compared as unsigned numbers, the
// first difference deciding, a proper prefix first. Four units are compared
// at a time; the first differing unit, taken from the two words already
// loaded, then decides as in the plain loop.
//
// Inlined into both loops: a call there keeps the processor from running
// ahead into the next node while this one's comparison is still open.
[[gnu::always_inline]] inline int CompareNames(std::u16string_view a,
                                               std::u16string_view b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= common; i += 4) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a.data() + i, sizeof x);
      std::memcpy(&y, b.data() + i, sizeof y);
      if (x != y) {
        const int shift = std::countr_zero(x ^ y) & ~15;
        return ((x >> shift) & 0xFFFF) < ((y >> shift) & 0xFFFF) ? -1 : 1;
      }
    }
  }
  for (; i < common; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The units of a node's name: the tree stores them right behind the node's
// record (every node is carved by NewNode), so their address follows from the
// node's without a load of `Name.data()`, and a step's chain of loads is the
// node's line and then the units.
[[gnu::always_inline]] inline std::u16string_view NameOf(
    const TzuBalNode* node) noexcept {
  const auto* units = reinterpret_cast<const char16_t*>(node + 1);
  assert(node->Name.data() == units);
  return {units, node->Name.size()};
}

// An AA tree of 2^31 names is at most 62 levels high; the path of one
// insertion never holds more links than this.
constexpr std::size_t kMaxPath = 128;
// The first block holds exactly the first node and its name: an object of
// one member, which a hostile text can repeat millions of times, keeps no
// room it never uses. Each later block has at least half the room of all the
// blocks before it, up to a cap: the room grows by half at each step, so at
// most about a third of it waits unused, where doubling would leave up to
// half (objects of 8 one-letter names held some 41 heap bytes per byte of
// their text that way, at most 36 with this).
constexpr std::size_t kMaxBlockSize = std::size_t{64} * 1024;

// Asks for both children of `node` and their names before the comparison
// decides between them. Nodes lie wherever the names of an object put them, so
// each step of an insertion into a large tree is a cache miss; fetching the
// two candidates (and the line after each, where a name runs on) while
// comparing takes part of the wait away. Reads nothing itself. `Find` does the
// same: repeated searches find the upper levels in the cache, but a core's
// L2 of 512 KiB holds some 8,000 entries, and below those every step misses
// too (1,001 searches of a 100,002-name tree took 13% less time with it).
inline void PrefetchChildren(const TzuBalNode* node) noexcept {
#if defined(__GNUC__)
  __builtin_prefetch(node->Left);
  __builtin_prefetch(node->Right);
  __builtin_prefetch(reinterpret_cast<const char*>(node->Left) + 64);
  __builtin_prefetch(reinterpret_cast<const char*>(node->Right) + 64);
#else
  (void)node;
#endif
}

// Blocks of the node pool's sizes come from the pool (detail::AllocateStorage):
// most indexes are a few small blocks, made and freed with their object, and
// the pool serves them from a per-thread list where the heap would search for
// each. A block too large for the 32-bit size (Size 0) is far beyond the
// pool's sizes.
constexpr std::size_t kMaxPooledBlock = detail::kMaxNodeBlock;
using detail::AllocateStorage;
using detail::FreeStorage;

}  // namespace

// A block's size and the bytes taken from it (header included) are 32-bit,
// so that the header, and the first block of a one-member object, stays
// small. A block too large for them, made for one huge name, says 0 and 0:
// full, and the next block is sized as if after a small one.
namespace detail {

struct BalTreeBlock {
  BalTreeBlock* Next;
  std::uint32_t Size;
  std::uint32_t Used;
};

// Removals whose move of the positions after them waits in the ledger: one
// pass over the nodes then applies them all, with the next move.
constexpr std::uint32_t kMaxPendingShifts = 20;

// The ledger of a tree that has removed names or moved positions: the bytes
// carved from its blocks, how many of them are dead nodes, and the position
// moves not yet applied to the nodes. It is one pool block at the head of the
// block list, told from a block of nodes by its `Used`, which no such block
// reaches (their sizes are multiples of 8); only trees that are edited pay
// for it.
//
// The moves are those of ShiftPositions(p, -1): each removes one position.
// They are kept as positions in the stored numbering, `Pending`: a node's
// current position is its stored one less the pending positions at or below
// it. Each new move's p is turned into the stored numbering when it comes;
// as a function of the stored position, the whole sequence of moves is then
// one subtraction of a count.
struct BalTreeLedger {
  BalTreeBlock Header;  // Size: the ledger's own bytes; Used: kLedgerMark
  std::uint64_t DeadBytes;
  std::uint64_t CarvedBytes;
  // After a compaction that ran out of memory: the dead bytes to wait for
  // before the next try.
  std::uint64_t RetryAt;
  std::uint32_t PendingCount;
  std::int32_t Pending[kMaxPendingShifts];
  // The entries the tree was told of since its last recount (every Insert,
  // and CountEntries), or kUncounted: only a count made by a recount vouches
  // for the Repeated marks. In the padding at the end.
  std::int32_t Entries;
};

// The ledger stays one block of the node pool's largest size class.
static_assert(sizeof(BalTreeLedger) <= 128);

}  // namespace detail

namespace {

constexpr std::uint32_t kLedgerMark = std::numeric_limits<std::uint32_t>::max();
// A ledger's Entries before its first recount.
constexpr std::int32_t kUncounted = -1;

// The pending moves at or below a stored position.
std::int32_t MovesBelow(const detail::BalTreeLedger& ledger,
                        std::int32_t stored) noexcept {
  std::int32_t count = 0;
  for (std::uint32_t i = 0; i < ledger.PendingCount; ++i) {
    count += ledger.Pending[i] <= stored ? 1 : 0;
  }
  return count;
}

// The current position of a stored one.
std::int32_t CurrentPosition(const detail::BalTreeLedger& ledger,
                             std::int32_t stored) noexcept {
  return stored - MovesBelow(ledger, stored);
}

// The least stored position whose current one is at least `current`: the
// position to store for `current`, and the stored form of a new move from
// `current`. The current position grows by at most one per stored one, so
// the least fixed point of s = current + MovesBelow(s) is it, and the
// iteration from `current` up reaches it in at most PendingCount steps.
std::int32_t StoredPosition(const detail::BalTreeLedger& ledger,
                            std::int32_t current) noexcept {
  std::int32_t stored = current;
  while (true) {
    const std::int32_t next = current + MovesBelow(ledger, stored);
    if (next == stored) return stored;
    stored = next;
  }
}
// Dead bytes up to this many never start a compaction: a small object whose
// one member is renamed over and over moves its node every few renames, not
// at each.
constexpr std::uint64_t kMinDeadBytes = 512;

}  // namespace

namespace {

constexpr std::size_t kNodeAlign = alignof(TzuBalNode);

// The bytes a node and its name take in a block, the node record rounded up
// with its name so that the next node is aligned.
constexpr std::size_t NodeBytes(std::size_t units) noexcept {
  return (sizeof(TzuBalNode) + units * sizeof(char16_t) + kNodeAlign - 1) /
         kNodeAlign * kNodeAlign;
}

}  // namespace

namespace {

using detail::BalTreeBlock;
using detail::BalTreeLedger;

// A block's header rounded up to the nodes' alignment: the first node
// starts there.
constexpr std::size_t kBlockHeader =
    (sizeof(BalTreeBlock) + kNodeAlign - 1) / kNodeAlign * kNodeAlign;

// Calls `visit` on each node carved from the blocks from `newest` on, in
// memory order within each block: a block is its header and then nodes
// packed one after the other, each followed by its name; a block too large
// for the 32-bit size holds one node alone.
template <typename Visit>
void ForEachCarved(BalTreeBlock* newest, Visit&& visit) noexcept {
  for (BalTreeBlock* block = newest; block != nullptr; block = block->Next) {
    auto* base = reinterpret_cast<std::byte*>(block);
    if (block->Size == 0) {
      visit(reinterpret_cast<TzuBalNode*>(base + kBlockHeader));
      continue;
    }
    for (std::size_t at = kBlockHeader; at < block->Used;) {
      auto* node = reinterpret_cast<TzuBalNode*>(base + at);
      at += NodeBytes(node->Name.size());
      visit(node);
    }
  }
}

}  // namespace

// Constant-initialized, in read-only memory: a write through a link would
// fault rather than change every tree. constinit rather than constexpr, which
// would make it an inline variable here alone, where the header declares a
// plain one.
constinit const TzuBalNode TzuBalTree::kSentinel{
    const_cast<TzuBalNode*>(&TzuBalTree::kSentinel),
    const_cast<TzuBalNode*>(&TzuBalTree::kSentinel),
    0,
    0,
    0,
    {}};

TzuBalTree::~TzuBalTree() { DisposeAll(); }

TzuBalNode* TzuBalTree::NewNode(std::u16string_view name,
                                std::int32_t position) {
  constexpr std::size_t kHeader = kBlockHeader;
  const std::size_t name_bytes = name.size() * sizeof(char16_t);
  const std::size_t need = NodeBytes(name.size());
  const auto place_at = [&](std::byte* place) {
    auto* units = reinterpret_cast<char16_t*>(place + sizeof(TzuBalNode));
    if (!name.empty()) std::memcpy(units, name.data(), name_bytes);
    return new (place)
        TzuBalNode{Empty(), Empty(),  1,
                   0,       position, std::u16string_view(units, name.size())};
  };
  // Nodes go to the newest block of nodes, behind the ledger if there is one.
  Ledger* ledger = FindLedger();
  Block*& blocks = ledger != nullptr ? ledger->Header.Next : FBlocks;
  if (ledger != nullptr && ledger->PendingCount != 0) {
    position = StoredPosition(*ledger, position);
  }
  // Counted once the node has its bytes: a failed allocation leaves the
  // ledger as it was too.
  const auto carve = [ledger, need] {
    if (ledger != nullptr) ledger->CarvedBytes += need;
  };
  const std::size_t room = blocks == nullptr ? 0 : blocks->Size - blocks->Used;
  if (need > room) {
    // The room of the blocks so far, counted until the cap decides. The
    // second and third blocks match all the room before them, as far as a
    // block of the node pool goes, so that the few names of a small object
    // do not each take a block and its header; later blocks add half the
    // room so far.
    std::size_t room_so_far = 0;
    int count = 0;
    for (const Block* block = blocks;
         block != nullptr && room_so_far < 2 * kMaxBlockSize;
         block = block->Next) {
      room_so_far += block->Size == 0 ? kMaxBlockSize : block->Size - kHeader;
      ++count;
    }
    const std::size_t added =
        count < 3 ? std::min(room_so_far, kMaxPooledBlock - kHeader)
                  : room_so_far / 2;
    const std::size_t grown =
        kHeader + std::min(added, kMaxBlockSize - kHeader);
    std::size_t size = std::max(grown, kHeader + need);
    // A pool block is a multiple of its step: use all of it.
    size = detail::PoolBlockSize(size);
    auto* raw = static_cast<std::byte*>(AllocateStorage(size));
    carve();
    if (size > std::numeric_limits<std::uint32_t>::max()) {
      blocks = new (raw) Block{blocks, 0, 0};  // holds this node alone
      return place_at(raw + kHeader);
    }
    blocks = new (raw) Block{blocks, static_cast<std::uint32_t>(size),
                             static_cast<std::uint32_t>(kHeader)};
  } else {
    carve();
  }
  std::byte* place = reinterpret_cast<std::byte*>(blocks) + blocks->Used;
  blocks->Used += static_cast<std::uint32_t>(need);
  return place_at(place);
}

// The insertion descends from the root, keeping the links it passes and the
// way it took at each; a new node goes into the empty link at the end, and on
// the way back up each link on the path gets a skew and then a split. A
// refused name changes nothing, so no rotation would find anything to do and
// none is tried.
//
// The way back up leaves out the checks whose answer the tree already gives.
// Before the insertion every node met the AA rules, and a node's level only
// changes when a split lifts it into the link being split, so:
// - after a step to the right no skew is possible: the left child was not
//   touched and is one level below;
// - after a step to the left without a skew no split is possible: the right
//   child and its right child were not touched, and that grandchild is below;
// - after a step to the right into a link that kept its node, whose own step
//   went left, no split is possible either, for the same reason;
// - once two links in a row have kept their nodes, no link above them can
//   change, and the climb stops.
// Each check left out would have read a node off the path, a cache miss in a
// large tree; the rotations done, and so the tree, are exactly those of a
// skew and a split at every link.
// A tree never edited (a parsed object's) has no ledger and no count: the
// check reads the header of the block the insertion has at hand anyway.
inline void TzuBalTree::CountInsert() noexcept {
  if (FBlocks->Used == kLedgerMark) CountEntries(1);
}

bool TzuBalTree::Insert(std::u16string_view name, std::int32_t position) {
  std::array<TzuBalNode**, kMaxPath> path;
  std::array<bool, kMaxPath> went_left;
  std::size_t depth = 0;
  TzuBalNode** link = &FRoot;
  while (*link != &kSentinel) {
    PrefetchChildren(*link);
    const int order = CompareNames(name, NameOf(*link));
    if (order == 0) {
      (*link)->Refused = 1;  // a later entry may carry the name too
      CountInsert();
      return false;
    }
    assert(depth < kMaxPath);
    went_left[depth] = order < 0;
    path[depth++] = link;
    link = order < 0 ? &(*link)->Left : &(*link)->Right;
  }
  // The node is complete before it is linked, so a failed allocation leaves
  // the tree as it was.
  *link = NewNode(name, position);
  CountInsert();
  bool changed_below = true;  // the new node took the sentinel's place
  bool left_below = false;
  while (depth > 0) {
    --depth;
    TzuBalNode*& up = *path[depth];
    const bool left = went_left[depth];
    bool rotated = left && Skew(up);
    if (rotated || (!left && (changed_below || !left_below))) {
      rotated = Split(up) || rotated;
    }
    if (!rotated && !changed_below) break;
    changed_below = rotated;
    left_below = left;
  }
  return true;
}

bool TzuBalTree::Skew(TzuBalNode*& link) noexcept {
  TzuBalNode* node = link;
  if (node->Left->Level != node->Level) return false;
  TzuBalNode* left = node->Left;
  node->Left = left->Right;
  left->Right = node;
  link = left;
  return true;
}

bool TzuBalTree::Split(TzuBalNode*& link) noexcept {
  TzuBalNode* node = link;
  if (node->Right->Right->Level != node->Level) return false;
  TzuBalNode* right = node->Right;
  node->Right = right->Left;
  right->Left = node;
  ++right->Level;
  link = right;
  return true;
}

std::int32_t TzuBalTree::Find(std::u16string_view name) const noexcept {
  const TzuBalNode* cur = FRoot;
  while (cur != &kSentinel) {
    PrefetchChildren(cur);
    const int order = CompareNames(name, NameOf(cur));
    if (order == 0) {
      // A tree with nodes has blocks; the head one is a ledger only in a
      // tree that was edited.
      if (FBlocks->Used != kLedgerMark) return cur->Position;
      return CurrentPosition(*reinterpret_cast<const Ledger*>(FBlocks),
                             cur->Position);
    }
    cur = order < 0 ? cur->Left : cur->Right;
  }
  return -1;
}

// The deletion of the classic recursive AA tree, as a loop: the way down
// keeps the links it passes, a node with children gives its place to its
// neighbour in name order (the successor when it has no left child, else the
// predecessor: always a node of level 1, taken out of its own link), and on
// the way back up every link on the path is repaired as the recursive form
// repairs it on its return. The neighbour moves, rather than its name into
// the removed node, because a node's name lives in the node's own bytes.
bool TzuBalTree::Remove(std::u16string_view name) noexcept {
  std::array<TzuBalNode**, kMaxPath> path;
  std::size_t depth = 0;
  TzuBalNode** link = &FRoot;
  while (true) {
    if (*link == &kSentinel) return false;
    const int order = CompareNames(name, NameOf(*link));
    if (order == 0) break;
    assert(depth < kMaxPath);
    path[depth++] = link;
    link = order < 0 ? &(*link)->Left : &(*link)->Right;
  }
  TzuBalNode* target = *link;
  const std::size_t at = depth;
  path[depth++] = link;
  if (target->Left == &kSentinel && target->Right == &kSentinel) {
    *link = Empty();
    --depth;  // the removed link itself needs no repair
  } else {
    const bool successor = target->Left == &kSentinel;
    TzuBalNode** next = successor ? &target->Right : &target->Left;
    while (true) {
      assert(depth < kMaxPath);
      path[depth++] = next;
      TzuBalNode** further = successor ? &(*next)->Left : &(*next)->Right;
      if (*further == &kSentinel) break;
      next = further;
    }
    TzuBalNode* neighbour = *next;
    *next = successor ? neighbour->Right : neighbour->Left;
    --depth;  // the neighbour's old link holds a leaf or nothing now
    neighbour->Left = target->Left;
    neighbour->Right = target->Right;
    neighbour->Level = target->Level;
    *path[at] = neighbour;
    // The path below ran through the target's links: they are now the
    // neighbour's.
    if (depth > at + 1) {
      path[at + 1] = successor ? &neighbour->Right : &neighbour->Left;
    }
  }
  while (depth > 0) Rebalance(*path[--depth]);
  target->Level = 0;  // dead: the pass over the blocks skips it
  Bury(target);
  return true;
}

void TzuBalTree::Rebalance(TzuBalNode*& link) noexcept {
  TzuBalNode* node = link;
  const auto should = static_cast<std::uint8_t>(
      std::min(node->Left->Level, node->Right->Level) + 1);
  if (should < node->Level) {
    node->Level = should;
    if (should < node->Right->Level) node->Right->Level = should;
  }
  // Skew and split never rotate at the sentinel, but Skew would take it for
  // a node whose left child has its level: only real nodes go in.
  Skew(link);
  if (link->Right != &kSentinel) {
    Skew(link->Right);
    if (link->Right->Right != &kSentinel) Skew(link->Right->Right);
  }
  Split(link);
  if (link->Right != &kSentinel) Split(link->Right);
}

TzuBalTree::Ledger* TzuBalTree::FindLedger() const noexcept {
  if (FBlocks == nullptr || FBlocks->Used != kLedgerMark) return nullptr;
  return reinterpret_cast<Ledger*>(FBlocks);
}

TzuBalTree::Block* TzuBalTree::NewestBlock() const noexcept {
  return FindLedger() != nullptr ? FBlocks->Next : FBlocks;
}

namespace {

// The bytes carved from the blocks from `newest` on, live and dead nodes,
// and those of the dead ones alone: a node removed while the tree had no
// ledger (memory for it ran out) is counted as dead all the same.
struct CarvedCount {
  std::uint64_t Carved = 0;
  std::uint64_t Dead = 0;
};

CarvedCount CountCarved(BalTreeBlock* newest) noexcept {
  CarvedCount count;
  ForEachCarved(newest, [&count](const TzuBalNode* node) {
    const std::uint64_t bytes = NodeBytes(node->Name.size());
    count.Carved += bytes;
    if (node->Level == 0) count.Dead += bytes;
  });
  return count;
}

}  // namespace

TzuBalTree::Ledger* TzuBalTree::EnsureLedger() noexcept {
  if (Ledger* ledger = FindLedger()) return ledger;
  // The first edit: the tree starts its ledger with the bytes carved so far
  // and the dead ones among them (a walk over the nodes, once).
  void* raw = detail::TryAllocateNode(sizeof(Ledger));
  if (raw == nullptr) return nullptr;
  const CarvedCount carved = CountCarved(FBlocks);
  auto* ledger = new (raw)
      Ledger{{FBlocks, static_cast<std::uint32_t>(sizeof(Ledger)), kLedgerMark},
             carved.Dead,
             carved.Carved,
             0,
             0,
             {},
             kUncounted};
  FBlocks = &ledger->Header;
  return ledger;
}

void TzuBalTree::Bury(const TzuBalNode* node) noexcept {
  Ledger* ledger = FindLedger();
  if (ledger != nullptr) {
    ledger->DeadBytes += NodeBytes(node->Name.size());
  } else {
    // A new ledger counts the node, dead already, with the others; without
    // memory for one, the ledger made later does.
    ledger = EnsureLedger();
    if (ledger == nullptr) return;
  }
  const std::uint64_t live = ledger->CarvedBytes - ledger->DeadBytes;
  if (ledger->DeadBytes <= std::max(live, kMinDeadBytes) ||
      ledger->DeadBytes <= ledger->RetryAt) {
    return;
  }
  try {
    Compact();
    ledger->DeadBytes = 0;
    ledger->CarvedBytes = live;
    ledger->RetryAt = 0;
  } catch (const std::bad_alloc&) {
    // The tree keeps its dead bytes until as many again have died.
    ledger->RetryAt = 2 * ledger->DeadBytes;
  }
}

// Copies the live tree, shape, levels and positions, into the blocks of a
// fresh tree, then frees the old blocks and takes the new ones. A copy in
// preorder with a stack of pending subtrees: it holds at most one subtree for
// each level of the path, far fewer than kMaxPath. On std::bad_alloc the
// fresh tree frees what it made and this one is untouched.
void TzuBalTree::Compact() {
  struct Pending {
    const TzuBalNode* From;
    TzuBalNode** Into;
  };
  // The copies take their current positions: the pending moves end here.
  Ledger* ledger = FindLedger();
  TzuBalTree fresh;
  std::array<Pending, kMaxPath> stack;
  std::size_t pending = 0;
  if (FRoot != &kSentinel) stack[pending++] = {FRoot, &fresh.FRoot};
  while (pending > 0) {
    const Pending next = stack[--pending];
    const std::int32_t position =
        ledger != nullptr ? CurrentPosition(*ledger, next.From->Position)
                          : next.From->Position;
    TzuBalNode* copy = fresh.NewNode(next.From->Name, position);
    copy->Level = next.From->Level;
    copy->Refused = next.From->Refused;
    *next.Into = copy;
    assert(pending + 2 <= kMaxPath);
    if (next.From->Right != &kSentinel) {
      stack[pending++] = {next.From->Right, &copy->Right};
    }
    if (next.From->Left != &kSentinel) {
      stack[pending++] = {next.From->Left, &copy->Left};
    }
  }
  for (Block* block = NewestBlock(); block != nullptr;) {
    Block* next = block->Next;
    FreeStorage(block, block->Size);
    block = next;
  }
  FRoot = fresh.FRoot;
  if (ledger != nullptr) {
    ledger->Header.Next = fresh.FBlocks;
    ledger->PendingCount = 0;
  } else {
    FBlocks = fresh.FBlocks;
  }
  fresh.FRoot = Empty();
  fresh.FBlocks = nullptr;
}

TzuBalNode* TzuBalTree::FindNode(std::u16string_view name) const noexcept {
  TzuBalNode* cur = FRoot;
  while (cur != &kSentinel) {
    const int order = CompareNames(name, NameOf(cur));
    if (order == 0) return cur;
    cur = order < 0 ? cur->Left : cur->Right;
  }
  return nullptr;
}

bool TzuBalTree::Repeated(std::u16string_view name) const noexcept {
  const TzuBalNode* node = FindNode(name);
  return node != nullptr && node->Refused != 0;
}

bool TzuBalTree::Accounts(std::int32_t entries) const noexcept {
  const Ledger* ledger = FindLedger();
  return ledger != nullptr && ledger->Entries != kUncounted &&
         ledger->Entries == entries;
}

void TzuBalTree::CountEntries(std::int32_t delta) noexcept {
  Ledger* ledger = FindLedger();
  if (ledger == nullptr || ledger->Entries == kUncounted) return;
  const std::int64_t entries = std::int64_t{ledger->Entries} + delta;
  ledger->Entries =
      entries < 0 || entries > std::numeric_limits<std::int32_t>::max()
          ? kUncounted
          : static_cast<std::int32_t>(entries);
}

bool TzuBalTree::BeginRecount() noexcept {
  Ledger* ledger = EnsureLedger();
  if (ledger == nullptr) return false;
  ForEachCarved(NewestBlock(), [](TzuBalNode* node) { node->Refused = 0; });
  ledger->Entries = 0;
  return true;
}

void TzuBalTree::RecountEntry(std::u16string_view name,
                              std::int32_t position) noexcept {
  TzuBalNode* node = FindNode(name);
  if (node != nullptr) {
    const Ledger* ledger = FindLedger();
    const std::int32_t first = ledger != nullptr
                                   ? CurrentPosition(*ledger, node->Position)
                                   : node->Position;
    if (first != position) node->Refused = 1;
  }
  CountEntries(1);
}

bool TzuBalTree::SetPosition(std::u16string_view name,
                             std::int32_t position) noexcept {
  TzuBalNode* cur = FRoot;
  while (cur != &kSentinel) {
    const int order = CompareNames(name, NameOf(cur));
    if (order == 0) {
      const Ledger* ledger = FindLedger();
      cur->Position = ledger != nullptr && ledger->PendingCount != 0
                          ? StoredPosition(*ledger, position)
                          : position;
      return true;
    }
    cur = order < 0 ? cur->Left : cur->Right;
  }
  return false;
}

void TzuBalTree::ShiftPositions(std::int32_t from,
                                std::int32_t delta) noexcept {
  if (delta == 0 || FRoot == &kSentinel) return;
  // A removal's move waits in the ledger while there is room: removing
  // members one after another then passes over the nodes once per
  // kMaxPendingShifts removals, not at each.
  Ledger* ledger = delta == -1 ? EnsureLedger() : FindLedger();
  if (delta == -1 && ledger != nullptr &&
      ledger->PendingCount < detail::kMaxPendingShifts) {
    ledger->Pending[ledger->PendingCount++] = StoredPosition(*ledger, from);
    return;
  }
  // One pass applies the pending moves and this one. The dead nodes are
  // skipped: their positions mean nothing any more.
  const Ledger none{};
  const Ledger& moves = ledger != nullptr ? *ledger : none;
  ForEachCarved(NewestBlock(), [from, delta, &moves](TzuBalNode* node) {
    if (node->Level == 0) return;
    std::int32_t position = CurrentPosition(moves, node->Position);
    if (position >= from) position += delta;
    node->Position = position;
  });
  if (ledger != nullptr) ledger->PendingCount = 0;
}

std::size_t TzuBalTree::BlockBytes() const noexcept {
  std::size_t bytes = 0;
  for (const Block* block = FBlocks; block != nullptr; block = block->Next) {
    if (block->Size == 0) {
      const auto* node = reinterpret_cast<const TzuBalNode*>(
          reinterpret_cast<const std::byte*>(block) + kBlockHeader);
      bytes += kBlockHeader + NodeBytes(node->Name.size());
    } else {
      bytes += block->Size;
    }
  }
  return bytes;
}

void TzuBalTree::DisposeAll() noexcept {
  // Nodes hold nothing that needs freeing on its own (the names live in the
  // blocks too), so releasing the blocks frees every node at once.
  while (FBlocks != nullptr) {
    Block* next = FBlocks->Next;
    FreeStorage(FBlocks, FBlocks->Size);
    FBlocks = next;
  }
  FRoot = Empty();
}

std::string TzuBalTree::Report() const {
  return "Balanced tree root node level is " + IntToStr(FRoot->Level);
}

}  // namespace zu
