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

// Blocks of the node pool's sizes come from the pool: most indexes are a few
// small blocks, made and freed with their object, and the pool serves them
// from a per-thread list where the heap would search for each. A block too
// large for the 32-bit size (Size 0) is far beyond the pool's sizes.
constexpr std::size_t kMaxPooledBlock = 128;

void* AllocateBlock(std::size_t size) {
  return size <= kMaxPooledBlock ? detail::AllocateNode(size)
                                 : ::operator new(size);
}

void FreeBlock(void* block, std::size_t size) noexcept {
  if (size != 0 && size <= kMaxPooledBlock) {
    detail::FreeNode(block, size);
  } else {
    ::operator delete(block);
  }
}

}  // namespace

// A block's size and the bytes taken from it (header included) are 32-bit,
// so that the header, and the first block of a one-member object, stays
// small. A block too large for them, made for one huge name, says 0 and 0:
// full, and the next block is sized as if after a small one.
struct TzuBalTree::Block {
  Block* Next;
  std::uint32_t Size;
  std::uint32_t Used;
};

// Constant-initialized, in read-only memory: a write through a link would
// fault rather than change every tree. constinit rather than constexpr, which
// would make it an inline variable here alone, where the header declares a
// plain one.
constinit const TzuBalNode TzuBalTree::kSentinel{
    const_cast<TzuBalNode*>(&TzuBalTree::kSentinel),
    const_cast<TzuBalNode*>(&TzuBalTree::kSentinel),
    0,
    0,
    {}};

TzuBalTree::~TzuBalTree() { DisposeAll(); }

TzuBalNode* TzuBalTree::NewNode(std::u16string_view name,
                                std::int32_t position) {
  constexpr std::size_t kAlign = alignof(TzuBalNode);
  constexpr std::size_t kHeader =
      (sizeof(Block) + kAlign - 1) / kAlign * kAlign;
  const std::size_t name_bytes = name.size() * sizeof(char16_t);
  const std::size_t need =
      (sizeof(TzuBalNode) + name_bytes + kAlign - 1) / kAlign * kAlign;
  const auto place_at = [&](std::byte* place) {
    auto* units = reinterpret_cast<char16_t*>(place + sizeof(TzuBalNode));
    if (!name.empty()) std::memcpy(units, name.data(), name_bytes);
    return new (place) TzuBalNode{Empty(), Empty(), 1, position,
                                  std::u16string_view(units, name.size())};
  };
  const std::size_t room =
      FBlocks == nullptr ? 0 : FBlocks->Size - FBlocks->Used;
  if (need > room) {
    // The room of the blocks so far, counted until the cap decides. The
    // second and third blocks match all the room before them, as far as a
    // block of the node pool goes, so that the few names of a small object
    // do not each take a block and its header; later blocks add half the
    // room so far.
    std::size_t room_so_far = 0;
    int blocks = 0;
    for (const Block* block = FBlocks;
         block != nullptr && room_so_far < 2 * kMaxBlockSize;
         block = block->Next) {
      room_so_far += block->Size == 0 ? kMaxBlockSize : block->Size - kHeader;
      ++blocks;
    }
    const std::size_t added =
        blocks < 3 ? std::min(room_so_far, kMaxPooledBlock - kHeader)
                   : room_so_far / 2;
    const std::size_t grown =
        kHeader + std::min(added, kMaxBlockSize - kHeader);
    std::size_t size = std::max(grown, kHeader + need);
    // A pool block is a multiple of 16 bytes: use all of it.
    if (size <= kMaxPooledBlock) size = (size + 15) / 16 * 16;
    auto* raw = static_cast<std::byte*>(AllocateBlock(size));
    if (size > std::numeric_limits<std::uint32_t>::max()) {
      FBlocks = new (raw) Block{FBlocks, 0, 0};  // holds this node alone
      return place_at(raw + kHeader);
    }
    FBlocks = new (raw) Block{FBlocks, static_cast<std::uint32_t>(size),
                              static_cast<std::uint32_t>(kHeader)};
  }
  std::byte* place = reinterpret_cast<std::byte*>(FBlocks) + FBlocks->Used;
  FBlocks->Used += static_cast<std::uint32_t>(need);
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
bool TzuBalTree::Insert(std::u16string_view name, std::int32_t position) {
  std::array<TzuBalNode**, kMaxPath> path;
  std::array<bool, kMaxPath> went_left;
  std::size_t depth = 0;
  TzuBalNode** link = &FRoot;
  while (*link != &kSentinel) {
    PrefetchChildren(*link);
    const int order = CompareNames(name, (*link)->Name);
    if (order == 0) return false;
    assert(depth < kMaxPath);
    went_left[depth] = order < 0;
    path[depth++] = link;
    link = order < 0 ? &(*link)->Left : &(*link)->Right;
  }
  // The node is complete before it is linked, so a failed allocation leaves
  // the tree as it was.
  *link = NewNode(name, position);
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
    const int order = CompareNames(name, cur->Name);
    if (order == 0) return cur->Position;
    cur = order < 0 ? cur->Left : cur->Right;
  }
  return -1;
}

void TzuBalTree::DisposeAll() noexcept {
  // Nodes hold nothing that needs freeing on its own (the names live in the
  // blocks too), so releasing the blocks frees every node at once.
  while (FBlocks != nullptr) {
    Block* next = FBlocks->Next;
    FreeBlock(FBlocks, FBlocks->Size);
    FBlocks = next;
  }
  FRoot = Empty();
}

std::string TzuBalTree::Report() const {
  return "Balanced tree root node level is " + IntToStr(FRoot->Level);
}

}  // namespace zu
