// node_pool.h - the allocator behind every node, as one unit: the node
// classes' operator new and delete forward to it, and the name index takes
// its blocks of up to 128 bytes from it too (bal_tree.cpp).
//
// A document is made of many small nodes, built and freed together: with the
// general heap, each costs a call that finds a block of its size, and freeing
// a large tree leaves the heap a deferred merge of every block, paid by the
// next large request. The pool serves blocks of up to 128 bytes in eight
// sizes (16, 32, ... 128 bytes), each carved from 64 KiB slabs aligned to
// their size, so that a block's slab is its address rounded down. A larger
// block comes from the global operator new.
//
// Thread safety: every function here may be called from any thread, and a
// block may be freed on another thread than the one that took it. Each
// thread keeps, per size, a list of freed blocks and a range of fresh ones
// (the part of a slab never handed out, served by moving a pointer), both
// used without any lock; the slabs of each size are held by a depot under a
// lock of its own, taken once per batch of freed blocks or per fresh range.
// A fork() leaves the child a pool it can use: every lock is taken around it.
//
// What it keeps: a thread holds at most 512 freed blocks of each size for
// reuse, and one range of fresh blocks; it hands both back to the depot when
// it ends (a block freed after that, in the thread's last destructors, goes
// straight to the depot). A slab goes as soon as all the blocks handed out
// from it are back and no thread holds a range of it (the blocks of a range
// handed back count as never handed out): up to 128 such empty slabs (8 MiB)
// stay for the next tree, of any size, and the rest go back to the heap.
// TrimNodePool (the public zu::TrimNodeCache) hands the calling thread's
// blocks and ranges back at once and gives the kept empty slabs to the heap.
//
// Only blocks the pool handed out may come back to it: a node made with
// ::new, on the stack or in the caller's storage and handed to a tree would
// be taken into a free list when the tree frees it, and the pool's lists
// would be corrupt. A debug build, and one under either sanitizer
// (config.h's UZUJSON_FOREIGN_NODE_CHECK), checks each block given back
// before it touches anything: the pool notes the 64 KiB slabs it holds in a
// lock-free table of one bit per slab, and a block must lie in one of them,
// at a block boundary of its size; any other block is reported on stderr
// ("uZuJSON: ...") and the program aborts. The check never reads memory at
// the rounded-down address of a slab it does not hold. A release build
// checks nothing, and blocks above 128 bytes, which the global heap gives,
// are not checked either.
//
// Under AddressSanitizer, every block the pool holds and has not handed out
// (a thread's fresh range included) is poisoned, so that a node used after it
// is freed, or freed twice, is reported as a use after poison; the pool opens
// just the link it reads or writes in a free block, around that access. The
// pool hides one thing from the leak checker: a leaked node keeps its slab,
// which the pool still points to. A build with the CMake option
// UZUJSON_NODE_POOL off (config.h's UZUJSON_NODE_POOL 0) takes every block from
// the global operator new, for checkers that see only the slabs here: the leak
// checker, valgrind, and redzones between nodes.
#ifndef UZUJSON_SRC_NODE_POOL_H_
#define UZUJSON_SRC_NODE_POOL_H_

#include <cstddef>
#include <new>

// The functions are the library's own, hidden from other modules in a shared
// build: the library's calls to them are direct, with no lookup through the
// procedure linkage table, and may be inlined.
namespace zu::detail {

/// The bytes of a slab, which is aligned to its size, and of its head: a
/// slab's blocks lie from `kNodeSlabHeader` to its end, at multiples of their
/// size.
inline constexpr std::size_t kNodeSlabSize = std::size_t{64} * 1024;
inline constexpr std::size_t kNodeSlabHeader = 64;

/// The pool's block sizes: the multiples of `kNodeBlockStep` up to
/// `kMaxNodeBlock`, a request rounded up to the next; a larger request goes
/// to the global operator new. A caller that sizes its blocks to use them
/// whole reads these.
inline constexpr std::size_t kNodeBlockStep = 16;
inline constexpr std::size_t kMaxNodeBlock = 128;

/// Returns a block of `size` bytes, aligned for any scalar type, for a node.
/// Throws `std::bad_alloc` when memory runs out.
[[nodiscard, gnu::visibility("hidden")]] void* AllocateNode(std::size_t size);

/// As `AllocateNode`, but returns null when memory runs out.
[[nodiscard, gnu::visibility("hidden")]] void* TryAllocateNode(
    std::size_t size) noexcept;

/// Gives back a block that `AllocateNode` or `TryAllocateNode` returned for
/// the same `size`; null is ignored.
[[gnu::visibility("hidden")]] void FreeNode(void* block,
                                            std::size_t size) noexcept;

/// Returns a block of `size` bytes for a caller's own storage (the index's
/// blocks, a string's units): from the pool for the pool's sizes, which its
/// per-thread lists serve without a search, from the global operator new
/// beyond. Throws `std::bad_alloc` when memory runs out.
[[nodiscard]] inline void* AllocateStorage(std::size_t size) {
  return size <= kMaxNodeBlock ? AllocateNode(size) : ::operator new(size);
}

/// Gives back a block that `AllocateStorage` returned for the same `size`; a
/// `size` of 0 stands for a block known only to be beyond the pool's sizes.
inline void FreeStorage(void* block, std::size_t size) noexcept {
  if (size != 0 && size <= kMaxNodeBlock) {
    FreeNode(block, size);
  } else {
    ::operator delete(block);
  }
}

/// `size` rounded up to the pool's block size that serves it, for a caller
/// that uses its blocks whole; a size beyond the pool's stays as it is.
[[nodiscard]] constexpr std::size_t PoolBlockSize(std::size_t size) noexcept {
  return size <= kMaxNodeBlock
             ? (size + kNodeBlockStep - 1) / kNodeBlockStep * kNodeBlockStep
             : size;
}

/// Hands the blocks the calling thread keeps back to the depots, and the kept
/// empty slabs back to the heap.
[[gnu::visibility("hidden")]] void TrimNodePool() noexcept;

}  // namespace zu::detail

#endif  // UZUJSON_SRC_NODE_POOL_H_
