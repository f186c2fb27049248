// node_pool.cpp - the node pool (node_pool.h says what it does and keeps),
// and the node classes' operator new and delete, which forward to it.
#include "node_pool.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__unix__)
#include <pthread.h>
#include <sys/mman.h>
#endif

#include "config.h"
#include "uZuJSON/nodes.h"

#if UZUJSON_NODE_POOL && UZUJSON_ASAN
#include <sanitizer/asan_interface.h>
#endif

#if UZUJSON_FOREIGN_NODE_CHECK
#include <atomic>
#include <cstdio>
#include <cstdlib>
#endif

namespace zu {

#if !UZUJSON_NODE_POOL

void* detail::AllocateNode(std::size_t size) { return ::operator new(size); }

void* detail::TryAllocateNode(std::size_t size) noexcept {
  return ::operator new(size, std::nothrow);
}

void detail::FreeNode(void* block, std::size_t /*size*/) noexcept {
  ::operator delete(block);
}

void detail::TrimNodePool() noexcept {}

#else

namespace {

constexpr std::size_t kGranule = detail::kNodeBlockStep;
constexpr std::size_t kMaxPooled = detail::kMaxNodeBlock;
constexpr std::size_t kSizes = kMaxPooled / kGranule;  // 16 to 128 bytes
constexpr std::size_t kSlabSize = detail::kNodeSlabSize;
constexpr std::size_t kSlabHeader = detail::kNodeSlabHeader;
constexpr std::uint32_t kBatch = 256;
constexpr std::size_t kMaxSpares = 128;  // 8 MiB

static_assert(kGranule % alignof(std::max_align_t) == 0);
static_assert(kMaxPooled % kGranule == 0);

struct FreeBlock {
  FreeBlock* Next;
};

// Under AddressSanitizer the blocks the pool holds are poisoned, and these
// open the few bytes the pool itself touches; elsewhere they cost nothing.
#if UZUJSON_ASAN
inline void Poison(void* bytes, std::size_t size) noexcept {
  ASAN_POISON_MEMORY_REGION(bytes, size);
}
inline void Unpoison(void* bytes, std::size_t size) noexcept {
  ASAN_UNPOISON_MEMORY_REGION(bytes, size);
}
#else
inline void Poison(void* /*bytes*/, std::size_t /*size*/) noexcept {}
inline void Unpoison(void* /*bytes*/, std::size_t /*size*/) noexcept {}
#endif

// Reads the link of a free block.
inline FreeBlock* NextOf(FreeBlock* block) noexcept {
  Unpoison(block, sizeof(FreeBlock));
  FreeBlock* next = block->Next;
  Poison(block, sizeof(FreeBlock));
  return next;
}

// Sets the link of a free block, or of one never handed out.
inline void SetNext(void* block, FreeBlock* next) noexcept {
  Unpoison(block, sizeof(FreeBlock));
  ::new (block) FreeBlock{next};
  Poison(block, sizeof(FreeBlock));
}

// Makes the `block_size` bytes a node has just left a free block linked to
// `next`. The link is written before the block is poisoned, so that a block
// freed a second time, poisoned already, is reported right here.
inline FreeBlock* MakeFree(void* block, std::size_t block_size,
                           FreeBlock* next) noexcept {
  auto* made = ::new (block) FreeBlock{next};
  Poison(block, block_size);
  return made;
}

// Opens a block taken from a free list to the node of `size` bytes that gets
// it; the rest of the block stays poisoned.
inline void* HandOut(FreeBlock* block, std::size_t size) noexcept {
  Unpoison(block, size < sizeof(FreeBlock) ? sizeof(FreeBlock) : size);
  return block;
}

// Which list of its depot a slab is in.
enum class SlabList : std::uint8_t { kNone, kGiving, kFull };

// The head of a slab; its blocks follow from kSlabHeader on.
struct Slab {
  Slab* Next;  // in one of its depot's lists, or among the empty slabs on
               // their way to `Spares` or kept there
  Slab* Prev;
  FreeBlock* Free;    // blocks given back
  std::byte* Fresh;   // the first block never handed out
  std::byte* End;     // the end of the last whole block
  std::uint32_t Out;  // blocks handed out and not yet back
  SlabList In;
  std::uint32_t BlockSize;  // read only by the check of a block given back
};
static_assert(sizeof(Slab) <= kSlabHeader);

Slab* SlabOf(void* block) noexcept {
  const std::size_t offset =
      reinterpret_cast<std::uintptr_t>(block) & (kSlabSize - 1);
  return reinterpret_cast<Slab*>(static_cast<std::byte*>(block) - offset);
}

#if UZUJSON_FOREIGN_NODE_CHECK
// The slabs the pool holds, so that a block given back can be checked before
// anything at its slab's address is read: one bit per 64 KiB of the address
// space, in leaves of 4 GiB each (8 KiB of bits), made on first use and
// kept for good, below a root of 512 KiB of zeroed static storage of which
// only the entries used are ever touched. Lock-free, so that checking costs
// two loads and a slab's coming and going one atomic operation.
class SlabRegistry {
 public:
  // Notes `slab` as the pool's; false when no leaf could be had.
  bool Add(const void* slab) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(slab);
    if ((address >> kAddressBits) != 0) {
      // Beyond the addresses the table covers: stop checking rather than
      // refuse a block of the pool's own.
      FUncovered.store(true, std::memory_order_relaxed);
      return true;
    }
    Leaf* leaf = LeafOf(address, true);
    if (leaf == nullptr) return false;
    const std::uintptr_t bit = (address >> kSlabBits) & (kLeafSlabs - 1);
    leaf->Words[bit / 64].fetch_or(std::uint64_t{1} << (bit % 64),
                                   std::memory_order_release);
    return true;
  }

  // Forgets `slab`, before its memory goes back to the heap.
  void Remove(const void* slab) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(slab);
    if ((address >> kAddressBits) != 0) return;
    Leaf* leaf = LeafOf(address, false);
    if (leaf == nullptr) return;
    const std::uintptr_t bit = (address >> kSlabBits) & (kLeafSlabs - 1);
    leaf->Words[bit / 64].fetch_and(~(std::uint64_t{1} << (bit % 64)),
                                    std::memory_order_release);
  }

  // Whether the 64 KiB slab holding `address` is one the pool holds. Reads
  // nothing at `address`.
  bool Holds(const void* address) const noexcept {
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    if ((value >> kAddressBits) != 0) {
      return FUncovered.load(std::memory_order_relaxed);
    }
    const Leaf* leaf =
        FLeaves[value >> kLeafBits].load(std::memory_order_acquire);
    if (leaf == nullptr) return false;
    const std::uintptr_t bit = (value >> kSlabBits) & (kLeafSlabs - 1);
    return (leaf->Words[bit / 64].load(std::memory_order_acquire) >>
                (bit % 64) &
            1) != 0;
  }

 private:
  static constexpr unsigned kSlabBits = 16;  // 64 KiB
  static constexpr unsigned kLeafBits = 32;  // 4 GiB a leaf
  static constexpr unsigned kAddressBits = 48;
  static constexpr std::size_t kLeafSlabs = std::size_t{1}
                                            << (kLeafBits - kSlabBits);
  static_assert(kSlabSize == std::size_t{1} << kSlabBits);

  struct Leaf {
    std::atomic<std::uint64_t> Words[kLeafSlabs / 64];
  };

  Leaf* LeafOf(std::uintptr_t address, bool make) noexcept {
    std::atomic<Leaf*>& slot = FLeaves[address >> kLeafBits];
    Leaf* leaf = slot.load(std::memory_order_acquire);
    if (leaf != nullptr || !make) return leaf;
    // A leaf of clear bits, its atomics made in place. Another thread may
    // make the same leaf at once: the first one stored stays.
    void* memory = std::calloc(1, sizeof(Leaf));
    if (memory == nullptr) return nullptr;
    auto* made = ::new (memory) Leaf();
    if (slot.compare_exchange_strong(leaf, made, std::memory_order_acq_rel)) {
      return made;
    }
    std::free(made);
    return leaf;
  }

  std::atomic<Leaf*> FLeaves[std::size_t{1} << (kAddressBits - kLeafBits)] = {};
  std::atomic<bool> FUncovered = false;
};

// Zero-initialised at compile time, so that it is ready before any node is
// made and still there after the last static destructor.
constinit SlabRegistry gSlabs;

// A block given back that is not one the pool handed out, at a boundary of
// its size, would corrupt the pool's lists: a node made with ::new, on the
// stack or in the caller's storage and handed to a tree, or freed with the
// wrong size. Nothing at the block's slab address is read unless the slab is
// the pool's.
void CheckOwnBlock(void* block, std::size_t block_size) noexcept {
  bool own = gSlabs.Holds(block);
  if (own) {
    const Slab* slab = SlabOf(block);
    const auto* bytes = static_cast<const std::byte*>(block);
    const auto offset = static_cast<std::size_t>(
        bytes - reinterpret_cast<const std::byte*>(slab));
    own = slab->BlockSize == block_size && offset >= kSlabHeader &&
          (offset - kSlabHeader) % block_size == 0 &&
          bytes + block_size <= slab->End;
  }
  if (!own) {
    std::fputs(
        "uZuJSON: a node given back to the node pool is not one of its "
        "blocks (made with ::new, on the stack or in the caller's storage, "
        "and handed to a tree?)\n",
        stderr);
    std::abort();
  }
}
#endif

#if defined(MADV_POPULATE_WRITE)
// Whether the first page of `slab` has yet to be touched: memory the heap
// takes fresh from the system, which it does not touch inside a block.
bool LooksFresh(void* slab) noexcept {
  unsigned char resident = 0;
  return ::mincore(slab, 1, &resident) == 0 && (resident & 1U) == 0;
}
#endif

// Returns a new slab's memory from the heap. A page the heap takes fresh
// from the system costs a fault on its first touch, some 2.5 us a 4 KiB page
// where measured, and a fresh process takes most of its slabs so: one call
// that faults in a fresh slab's 16 pages at once costs about two thirds of
// their faults. That call costs some 4 us on a slab whose pages are in place
// already, a look at its first page about 1.3 us, so it is made only for a
// slab whose first page is not; a wrong guess costs time, never a result. A
// kernel without the call (before Linux 5.14) refuses it once and is not
// asked again. The caller's errno stays as it was.
void* SlabFromHeap() {
  void* slab = ::operator new (kSlabSize, std::align_val_t{kSlabSize});
#if defined(MADV_POPULATE_WRITE)
  static std::atomic<bool> populate_works{true};
  if (populate_works.load(std::memory_order_relaxed)) {
    const int caller_errno = errno;
    if (LooksFresh(slab) &&
        ::madvise(slab, kSlabSize, MADV_POPULATE_WRITE) != 0 &&
        errno == EINVAL) {
      populate_works.store(false, std::memory_order_relaxed);
    }
    errno = caller_errno;
  }
#endif
  return slab;
}

// Empty slabs kept for reuse by a depot of any size, up to kMaxSpares.
// Freeing every slab the moment it empties would hand a freed tree's memory
// back to the heap, which may return it to the system, and the next tree
// would pay a page fault on each page again. No lock of the pool is ever
// held while another is taken.
class Spares {
 public:
  // Keeps `slab` and returns true, or returns false when there are enough.
  bool Keep(Slab* slab) noexcept {
    const std::lock_guard<std::mutex> hold(FLock);
    if (FCount == kMaxSpares) return false;
    slab->Next = FHead;
    FHead = slab;
    ++FCount;
    return true;
  }

  // Returns a kept slab, or null when there is none.
  Slab* Take() noexcept {
    const std::lock_guard<std::mutex> hold(FLock);
    Slab* slab = FHead;
    if (slab != nullptr) {
      FHead = slab->Next;
      --FCount;
    }
    return slab;
  }

  // Gives every kept slab back to the heap.
  void ReleaseAll() noexcept {
    Slab* slab = nullptr;
    {
      const std::lock_guard<std::mutex> hold(FLock);
      slab = FHead;
      FHead = nullptr;
      FCount = 0;
    }
    while (slab != nullptr) {
      Slab* next = slab->Next;
      Release(slab);
      slab = next;
    }
  }

  void LockForFork() noexcept { FLock.lock(); }
  void UnlockAfterFork() noexcept { FLock.unlock(); }

  static void Release(Slab* slab) noexcept {
#if UZUJSON_FOREIGN_NODE_CHECK
    gSlabs.Remove(slab);
#endif
    Unpoison(slab, kSlabSize);
    ::operator delete (static_cast<void*>(slab), std::align_val_t{kSlabSize});
  }

 private:
  std::mutex FLock;
  Slab* FHead = nullptr;
  std::size_t FCount = 0;
};

Spares& TheSpares() noexcept;

// What a thread keeps of one size: the blocks freed to it, and the fresh
// rest of a slab, [Next, End), which it hands out by bumping Next when it
// has no freed block. The freed blocks are in two lists: the one at Head,
// which a free pushes to, and a full batch of the ones freed before it,
// which takes over when Head runs dry. When Head fills a batch, the older
// batch goes to the depot and Head's becomes the kept one: so a thread
// holds at most 2 * kBatch freed blocks, the ones freed last, and cuts no
// list to hand blocks back. The range stays poisoned until each block is
// handed out.
struct SizeCache {
  FreeBlock* Head;
  FreeBlock* Kept;  // a batch, or null
  std::byte* Next;
  std::byte* End;
  std::uint32_t Count;  // blocks in the list at Head
};

// The slabs of one size, and the lock over them.
class Depot {
 public:
  // Gives a thread that has no block of this size up to kBatch freed ones,
  // linked at `cache.Head`, or else the fresh rest of a slab as its range.
  // Throws `std::bad_alloc`, taking nothing, when no slab can be had.
  void Refill(std::size_t block_size, SizeCache& cache) {
    std::unique_lock<std::mutex> hold(FLock);
    if (FListed == nullptr) {
      // The slab is had without the lock: the heap may call a new-handler,
      // which may well free nodes of this very size, or take some.
      hold.unlock();
      Slab* slab = NewSlab(block_size);
      if (cache.Next != cache.End) {
        // A new-handler's node took a range already: this slab is not
        // needed now.
        if (!TheSpares().Keep(slab)) Spares::Release(slab);
        return;
      }
      // Blocks a new-handler freed meanwhile are in the list, which the
      // caller uses before the range.
      hold.lock();
      GiveFresh(slab, block_size, cache);
      return;
    }
    Slab* slab = FListed;
    if (slab->Free == nullptr) {
      // A listed slab has a block to give: with no freed one, its fresh rest.
      GiveFresh(slab, block_size, cache);
      return;
    }
    // Freed blocks first, so that slabs in use fill up again and emptied
    // ones can go. Each slab's list is cut after the blocks taken and the
    // piece put in front of the ones already taken.
    std::uint32_t taken = 0;
    while (taken < kBatch && slab != nullptr && slab->Free != nullptr) {
      FreeBlock* first = slab->Free;
      FreeBlock* last = first;
      std::uint32_t piece = 1;
      for (FreeBlock* next = NextOf(last);
           next != nullptr && taken + piece < kBatch; next = NextOf(last)) {
        last = next;
        ++piece;
      }
      slab->Free = NextOf(last);
      SetNext(last, cache.Head);
      cache.Head = first;
      slab->Out += piece;
      taken += piece;
      if (slab->Free == nullptr) {
        Slab* next_slab = slab->Next;
        if (slab->Fresh == slab->End) Move(slab, SlabList::kFull);
        slab = next_slab;
      }
    }
    cache.Count += taken;
  }

  // Returns one block, freed or fresh, for a thread without a cache. Throws
  // `std::bad_alloc`, taking nothing, when no slab can be had.
  FreeBlock* TakeOne(std::size_t block_size) {
    std::unique_lock<std::mutex> hold(FLock);
    if (FListed == nullptr) {
      hold.unlock();
      Slab* slab = NewSlab(block_size);
      hold.lock();
      Move(slab, SlabList::kGiving);
    }
    Slab* slab = FListed;
    FreeBlock* block = slab->Free;
    if (block != nullptr) {
      slab->Free = NextOf(block);
    } else {
      block = reinterpret_cast<FreeBlock*>(slab->Fresh);
      slab->Fresh += block_size;
    }
    ++slab->Out;
    if (slab->Free == nullptr && slab->Fresh == slab->End) {
      Move(slab, SlabList::kFull);
    }
    return block;
  }

  // Takes back the part [next, end) of a slab's fresh rest that a thread
  // did not hand out; the slab is kept or freed if no block of it is out.
  void GiveRange(std::byte* next, std::byte* end,
                 std::size_t block_size) noexcept {
    Slab* slab = SlabOf(next);
    {
      const std::lock_guard<std::mutex> hold(FLock);
      slab->Out -= static_cast<std::uint32_t>(
          static_cast<std::size_t>(end - next) / block_size);
      slab->Fresh = next;
      if (slab->Out != 0) {
        if (slab->In != SlabList::kGiving) Move(slab, SlabList::kGiving);
        return;
      }
      Move(slab, SlabList::kNone);
    }
    if (!TheSpares().Keep(slab)) Spares::Release(slab);
  }

  // Takes back the chain of blocks at `head`, ended by null. The slabs left
  // without a block out are kept or freed once the lock is given up.
  void Give(FreeBlock* head) noexcept {
    Slab* emptied = nullptr;
    {
      const std::lock_guard<std::mutex> hold(FLock);
      while (head != nullptr) {
        // A run of blocks of one slab, linked already, goes to its list
        // whole: the blocks of a tree freed in order mostly come in runs.
        FreeBlock* first = head;
        FreeBlock* last = first;
        Slab* slab = SlabOf(first);
        std::uint32_t run = 1;
        for (head = NextOf(last); head != nullptr && SlabOf(head) == slab;
             head = NextOf(last)) {
          last = head;
          ++run;
        }
        SetNext(last, slab->Free);
        slab->Free = first;
        slab->Out -= run;
        if (slab->Out == 0) {
          Move(slab, SlabList::kNone);
          slab->Next = emptied;
          emptied = slab;
        } else if (slab->In != SlabList::kGiving) {
          Move(slab, SlabList::kGiving);
        }
      }
    }
    while (emptied != nullptr) {
      Slab* next = emptied->Next;
      if (!TheSpares().Keep(emptied)) Spares::Release(emptied);
      emptied = next;
    }
  }

  // Held across fork(), so that no other thread holds it in the child.
  void LockForFork() noexcept { FLock.lock(); }
  void UnlockAfterFork() noexcept { FLock.unlock(); }

 private:
  // Makes the fresh rest of `slab`, which has no freed block, the range of
  // `cache`, whole: its blocks count as out until the range comes back.
  void GiveFresh(Slab* slab, std::size_t block_size,
                 SizeCache& cache) noexcept {
    cache.Next = slab->Fresh;
    cache.End = slab->End;
    slab->Out += static_cast<std::uint32_t>(
        static_cast<std::size_t>(slab->End - slab->Fresh) / block_size);
    slab->Fresh = slab->End;
    Move(slab, SlabList::kFull);
  }

  static Slab* NewSlab(std::size_t block_size) {
    void* raw = TheSpares().Take();
    if (raw == nullptr) {
      raw = SlabFromHeap();
#if UZUJSON_FOREIGN_NODE_CHECK
      if (!gSlabs.Add(raw)) {
        ::operator delete (raw, std::align_val_t{kSlabSize});
        throw std::bad_alloc();
      }
#endif
    }
    auto* bytes = static_cast<std::byte*>(raw);
    const std::size_t blocks = (kSlabSize - kSlabHeader) / block_size;
    Poison(bytes + kSlabHeader, kSlabSize - kSlabHeader);
    return ::new (raw) Slab{nullptr,
                            nullptr,
                            nullptr,
                            bytes + kSlabHeader,
                            bytes + kSlabHeader + blocks * block_size,
                            0,
                            SlabList::kNone,
                            static_cast<std::uint32_t>(block_size)};
  }

  Slab*& Head(SlabList list) noexcept {
    return list == SlabList::kGiving ? FListed : FFull;
  }

  // Takes `slab` out of its list and puts it at the head of `to`.
  void Move(Slab* slab, SlabList to) noexcept {
    if (slab->In != SlabList::kNone) {
      if (slab->Prev != nullptr) {
        slab->Prev->Next = slab->Next;
      } else {
        Head(slab->In) = slab->Next;
      }
      if (slab->Next != nullptr) slab->Next->Prev = slab->Prev;
    }
    slab->In = to;
    if (to == SlabList::kNone) return;
    Slab*& head = Head(to);
    slab->Prev = nullptr;
    slab->Next = head;
    if (head != nullptr) head->Prev = slab;
    head = slab;
  }

  std::mutex FLock;
  Slab* FListed = nullptr;  // slabs with a block to give
  // Slabs with every block out, listed all the same so that a leak checker
  // at the program's end sees a pointer to the start of each live slab.
  Slab* FFull = nullptr;
};

struct Pool {
  Depot Depots[kSizes];
  Spares Kept;
};

Pool& ThePool() noexcept;

// A fork() while another thread holds a lock of the pool would leave the
// child's pool locked for good: every lock is taken around the fork.
void LockPoolForFork() noexcept {
  Pool& pool = ThePool();
  for (Depot& depot : pool.Depots) depot.LockForFork();
  pool.Kept.LockForFork();
}
void UnlockPoolAfterFork() noexcept {
  Pool& pool = ThePool();
  pool.Kept.UnlockAfterFork();
  for (Depot& depot : pool.Depots) depot.UnlockAfterFork();
}

// Made in place on first use and never destroyed, since nodes may be freed
// by the last static destructors; it takes nothing from the heap.
Pool& ThePool() noexcept {
  alignas(Pool) static std::byte storage[sizeof(Pool)];
  static auto* const pool = [] {
    auto* made = ::new (static_cast<void*>(storage)) Pool();
#if defined(__unix__)
    pthread_atfork(LockPoolForFork, UnlockPoolAfterFork, UnlockPoolAfterFork);
#endif
    return made;
  }();
  return *pool;
}

// Made while the program starts, before any thread of its own: a fork()
// during the first use, from another thread, would leave the child's pool
// half made, its handlers not yet registered.
[[maybe_unused]] const bool kPoolMade = (ThePool(), true);

Spares& TheSpares() noexcept { return ThePool().Kept; }

Depot& DepotOf(std::size_t size_index) noexcept {
  return ThePool().Depots[size_index];
}

enum class CacheState : std::uint8_t { kUnused, kLive, kGone };

// A thread's blocks of each size. Trivially destructible, so reaching it
// costs no check of its own; `CacheOwner` hands it back when the thread ends.
struct ThreadCache {
  SizeCache Sizes[kSizes];
  CacheState State;
};
constinit thread_local ThreadCache tCache{};

constexpr std::size_t BlockSizeOf(std::size_t size_index) noexcept {
  return (size_index + 1) * kGranule;
}

// Hands every block and the range of each size back to the depots.
void GiveAllBack() noexcept {
  for (std::size_t i = 0; i < kSizes; ++i) {
    SizeCache& cache = tCache.Sizes[i];
    FreeBlock* head = cache.Head;
    FreeBlock* kept = cache.Kept;
    std::byte* next = cache.Next;
    std::byte* end = cache.End;
    cache = SizeCache{};
    if (head != nullptr) DepotOf(i).Give(head);
    if (kept != nullptr) DepotOf(i).Give(kept);
    if (next != end) DepotOf(i).GiveRange(next, end, BlockSizeOf(i));
  }
}

struct CacheOwner {
  CacheOwner() noexcept { tCache.State = CacheState::kLive; }
  CacheOwner(const CacheOwner&) = delete;
  CacheOwner& operator=(const CacheOwner&) = delete;
  ~CacheOwner() {
    GiveAllBack();
    tCache.State = CacheState::kGone;
  }
};

// Makes the thread's cache live on its first use, so that the thread hands
// it back when it ends. False once the thread's destructors have run.
bool EnsureCache() noexcept {
  if (tCache.State == CacheState::kUnused) {
    thread_local CacheOwner owner;
  }
  return tCache.State == CacheState::kLive;
}

std::size_t SizeIndex(std::size_t size) noexcept {
  return size == 0 ? 0 : (size - 1) / kGranule;
}

// Hands out the next block of the thread's range of a size, which is not
// empty.
inline void* Bump(SizeCache& cache, std::size_t size,
                  std::size_t size_index) noexcept {
  std::byte* block = cache.Next;
  cache.Next = block + BlockSizeOf(size_index);
  Unpoison(block, size < sizeof(FreeBlock) ? sizeof(FreeBlock) : size);
  return block;
}

[[gnu::noinline]] void* AllocateSlow(std::size_t size, std::size_t size_index) {
  const std::size_t block_size = BlockSizeOf(size_index);
  Depot& depot = DepotOf(size_index);
  if (!EnsureCache()) return HandOut(depot.TakeOne(block_size), size);
  SizeCache& cache = tCache.Sizes[size_index];
  // Blocks in the list or the range, or std::bad_alloc with both empty.
  depot.Refill(block_size, cache);
  FreeBlock* block = cache.Head;
  if (block == nullptr) return Bump(cache, size, size_index);
  cache.Head = NextOf(block);
  --cache.Count;
  return HandOut(block, size);
}

// Head has filled a batch: the kept batch goes to the depot, and Head's
// is kept instead.
[[gnu::noinline]] void KeepBatch(SizeCache& cache,
                                 std::size_t size_index) noexcept {
  FreeBlock* older = cache.Kept;
  cache.Kept = cache.Head;
  cache.Head = nullptr;
  cache.Count = 0;
  if (older != nullptr) DepotOf(size_index).Give(older);
}

// Puts the freed `block` at the head of the thread's list of its size; the
// list's link is made in the storage the node has left.
inline void PushFreed(void* block, std::size_t size_index) noexcept {
  SizeCache& cache = tCache.Sizes[size_index];
  cache.Head = MakeFree(block, BlockSizeOf(size_index), cache.Head);
  if (++cache.Count >= kBatch) KeepBatch(cache, size_index);
}

[[gnu::noinline]] void FreeSlow(void* block, std::size_t size_index) noexcept {
  if (!EnsureCache()) {
    DepotOf(size_index).Give(MakeFree(block, BlockSizeOf(size_index), nullptr));
    return;
  }
  PushFreed(block, size_index);
}

}  // namespace

void* detail::AllocateNode(std::size_t size) {
  if (size > kMaxPooled) return ::operator new(size);
  const std::size_t size_index = SizeIndex(size);
  SizeCache& cache = tCache.Sizes[size_index];
  FreeBlock* block = cache.Head;
  if (block == nullptr) {
    block = cache.Kept;
    if (block == nullptr) {
      if (cache.Next != cache.End) return Bump(cache, size, size_index);
      return AllocateSlow(size, size_index);
    }
    // The kept batch, freed before the blocks just used, is next.
    cache.Kept = nullptr;
    cache.Count = kBatch;
  }
  cache.Head = NextOf(block);
  --cache.Count;
  return HandOut(block, size);
}

void* detail::TryAllocateNode(std::size_t size) noexcept {
  try {
    return AllocateNode(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void detail::FreeNode(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size > kMaxPooled) {
    ::operator delete(block);
    return;
  }
  const std::size_t size_index = SizeIndex(size);
#if UZUJSON_FOREIGN_NODE_CHECK
  CheckOwnBlock(block, BlockSizeOf(size_index));
#endif
  if (tCache.State != CacheState::kLive) {
    FreeSlow(block, size_index);
    return;
  }
  PushFreed(block, size_index);
}

void detail::TrimNodePool() noexcept {
  if (tCache.State == CacheState::kLive) GiveAllBack();
  TheSpares().ReleaseAll();
}

#endif  // UZUJSON_NODE_POOL

// The node classes take their memory from the pool above: short forwards,
// which the compiler folds into the pool's own fast paths.
void* TzuJSONbase::operator new(std::size_t size) {
  return detail::AllocateNode(size);
}

void* TzuJSONbase::operator new(std::size_t size,
                                const std::nothrow_t& /*tag*/) noexcept {
  return detail::TryAllocateNode(size);
}

void TzuJSONbase::operator delete(void* block, std::size_t size) noexcept {
  detail::FreeNode(block, size);
}

void TrimNodeCache() noexcept { detail::TrimNodePool(); }

}  // namespace zu
