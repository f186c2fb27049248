// node_pool_test.cpp - where node memory comes from and where it goes: every
// node size gets room of its own, and memory of nodes freed on any thread,
// or after a thread's end, goes back to the heap.
//
// Linked with failing_new.cpp: the heap's live blocks are counted, and with
// the calling thread's reusable blocks and the kept empty slabs handed back
// (TrimNodeCache) the count returns to where it was exactly when every node
// is back. Under AddressSanitizer, a node used after it is freed, or freed
// twice, is reported, with the pool on as with it off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__unix__)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "config.h"
#include "failing_new.h"
#if defined(__unix__)
#include "fork_amid_threads.h"
#endif
#include "live_blocks.h"
#include "node_pool.h"
#include "uZuJSON/uZuJSON.h"

#if UZUJSON_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

using zu::TzuJSONbase;
using zu::TzuJSONlist;
using zu_test::LiveBlocks;

// A node class of its own size, which fills its payload with a pattern.
template <std::size_t kPayload>
class Sized : public TzuJSONbase {
 public:
  explicit Sized(unsigned char fill) {
    std::memset(FBytes.data(), fill, kPayload);
  }
  [[nodiscard]] bool Holds(unsigned char fill) const {
    for (unsigned char b : FBytes) {
      if (b != fill) return false;
    }
    return true;
  }

 private:
  std::array<unsigned char, kPayload> FBytes;
};

template <std::size_t kPayload>
void CheckSize() {
  constexpr int kCount = 3000;  // several slabs of the smallest size
  std::vector<std::unique_ptr<Sized<kPayload>>> nodes;
  for (int i = 0; i < kCount; ++i) {
    nodes.push_back(
        std::make_unique<Sized<kPayload>>(static_cast<unsigned char>(i)));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(nodes.back().get()) %
                  alignof(std::max_align_t),
              0u)
        << "size " << sizeof(Sized<kPayload>);
  }
  // No node overlaps another: each still holds its own pattern.
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(nodes[i]->Holds(static_cast<unsigned char>(i)))
        << "size " << sizeof(Sized<kPayload>) << ", node " << i;
  }
}

TEST(NodePool, EveryNodeSizeGetsAlignedRoomOfItsOwn) {
  const std::int64_t baseline = LiveBlocks();
  // Sizes on both sides of each size step, and past the largest pooled size.
  CheckSize<1>();
  CheckSize<8>();
  CheckSize<9>();
  CheckSize<24>();
  CheckSize<25>();
  CheckSize<56>();
  CheckSize<57>();
  CheckSize<120>();
  CheckSize<121>();
  CheckSize<500>();
  EXPECT_EQ(LiveBlocks(), baseline);
}

struct alignas(64) OverAligned : TzuJSONbase {
  std::int64_t Value = 0;
};

TEST(NodePool, OverAlignedNodeClassGetsItsAlignment) {
  const std::int64_t baseline = LiveBlocks();
  {
    std::vector<std::unique_ptr<TzuJSONbase>> nodes;
    for (int i = 0; i < 100; ++i) {
      nodes.push_back(std::make_unique<OverAligned>());
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(nodes.back().get()) % 64, 0u);
    }
  }
  EXPECT_EQ(LiveBlocks(), baseline);
}

// A list of numbers and one-member objects: nodes of four sizes.
std::unique_ptr<TzuJSONlist> BuildList(int count) {
  auto list = std::make_unique<TzuJSONlist>();
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 0) {
      list->AppendChild(zu::TzuJSONnumber::Make(i));
    } else {
      auto object = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
      object->AddField(u"n", i);
      list->AppendChild(std::move(object));
    }
  }
  return list;
}

bool HoldsWhatWasBuilt(const TzuJSONlist& list, int count) {
  if (list.ChildCount() != count) return false;
  for (int i = 0; i < count; ++i) {
    const TzuJSONbase* number = list.ChildAt(i);
    if (i % 2 != 0) {
      number = zu::As<zu::TzuJSONobjectmethod>(number->ChildAt(0))
                   ->FMemberValue.get();
    }
    const auto* n = dynamic_cast<const zu::TzuJSONnumber*>(number);
    if (n == nullptr || n->FNumber != i) return false;
  }
  return true;
}

TEST(NodePool, NodesFreedOnAnotherThreadGoBackToTheHeap) {
  const std::int64_t baseline = LiveBlocks();
  constexpr int kCount = 60000;
  for (int round = 0; round < 4; ++round) {
    std::unique_ptr<TzuJSONlist> list;
    std::thread builder([&] { list = BuildList(kCount); });
    builder.join();
    std::thread freer([&] {
      EXPECT_TRUE(HoldsWhatWasBuilt(*list, kCount));
      list.reset();
    });
    freer.join();
    // Both threads have ended and handed their blocks back, so with the
    // kept empty slabs released nothing is left.
    EXPECT_EQ(LiveBlocks(), baseline) << "round " << round;
  }
}

std::unique_ptr<TzuJSONlist> ManyNumbers(int count) {
  auto list = std::make_unique<TzuJSONlist>();
  for (int i = 0; i < count; ++i) {
    list->AppendChild(zu::TzuJSONnumber::Make(i));
  }
  return list;
}

TEST(NodePool, AFreedTreeLeavesAtMostEightMebibytesOfSlabs) {
  const std::int64_t baseline = LiveBlocks();
  // About 19 MB of number nodes: some 300 slabs of 64 KiB.
  constexpr int kCount = 600000;
  std::unique_ptr<TzuJSONlist> list = ManyNumbers(kCount);
  const std::int64_t while_built = zu_test::LiveAllocations() - baseline;
  ASSERT_GT(while_built, 250);
  list.reset();
  // Without any trim: 128 empty slabs kept for reuse, and the few that hold
  // the blocks this thread keeps of each size.
  const std::int64_t after_free = zu_test::LiveAllocations() - baseline;
  EXPECT_LE(after_free, 128 + 16);
  // The next tree takes the kept slabs first.
  list = ManyNumbers(kCount);
  EXPECT_LE(zu_test::LiveAllocations() - baseline, while_built);
  list.reset();
  EXPECT_EQ(LiveBlocks(), baseline);
}

// Made before the thread's first node, so destroyed after the thread has
// handed its reusable blocks back: its node goes straight to the pool.
struct LateHolder {
  std::unique_ptr<TzuJSONbase> Node;
};

TEST(NodePool, NodeFreedAfterItsThreadsCacheIsGone) {
  const std::int64_t baseline = LiveBlocks();
  std::thread worker([] {
    thread_local LateHolder holder;
    holder.Node = BuildList(1000);
  });
  worker.join();
  EXPECT_EQ(LiveBlocks(), baseline);
}

// Trees move from each thread to the next through a queue, so that every
// thread frees what another one built while all of them build and free.
class Relay {
 public:
  void Put(std::unique_ptr<TzuJSONlist> list) {
    {
      const std::lock_guard<std::mutex> hold(FLock);
      FQueue.push_back(std::move(list));
    }
    FReady.notify_one();
  }
  std::unique_ptr<TzuJSONlist> Take() {
    std::unique_lock<std::mutex> hold(FLock);
    FReady.wait(hold, [&] { return !FQueue.empty(); });
    std::unique_ptr<TzuJSONlist> list = std::move(FQueue.front());
    FQueue.pop_front();
    return list;
  }

 private:
  std::mutex FLock;
  std::condition_variable FReady;
  std::deque<std::unique_ptr<TzuJSONlist>> FQueue;
};

TEST(NodePool, ThreadsBuildingAndFreeingEachOthersTrees) {
  const std::int64_t baseline = LiveBlocks();
  constexpr int kThreads = 4;
  constexpr int kRounds = 150;
  constexpr int kCount = 700;
  std::array<int, kThreads> wrong{};
  {
    std::array<Relay, kThreads> relays;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < kRounds; ++round) {
          relays[(t + 1) % kThreads].Put(BuildList(kCount + t));
          const std::unique_ptr<TzuJSONlist> list = relays[t].Take();
          const int from = (t + kThreads - 1) % kThreads;
          if (!HoldsWhatWasBuilt(*list, kCount + from)) ++wrong[t];
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_THAT(wrong, testing::Each(0));
  // Every thread has ended, and the relays with their queues are gone.
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST(NodePool, FailedSlabAllocationReachesTheCallerAndChangesNothing) {
  const std::int64_t baseline = LiveBlocks();
  std::unique_ptr<TzuJSONbase> node;
  {
    // No slab is left, so the node needs a new one: that allocation fails.
    const zu_test::ScopedAllocationFailure failure(1,
                                                   zu_test::FailureMode::kOnce);
    EXPECT_THROW(node = std::make_unique<zu::TzuJSONnumber>(), std::bad_alloc);
  }
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(LiveBlocks(), baseline);
  node = std::make_unique<zu::TzuJSONnumber>();  // the pool works on
  EXPECT_NE(node, nullptr);
  node.reset();
  EXPECT_EQ(LiveBlocks(), baseline);
}

// Frees the tree it is given when memory runs out, then steps down.
std::unique_ptr<TzuJSONlist>* g_reserve = nullptr;
void FreeTheReserve() {
  g_reserve->reset();
  std::set_new_handler(nullptr);
}

// A new-handler may free nodes of the very size whose slab is being had:
// the pool must not hold its lock while it asks the heap.
TEST(NodePool, NewHandlerFreeingNodesOfTheSameSizeGetsThrough) {
  const std::int64_t baseline = LiveBlocks();
  {
    std::unique_ptr<TzuJSONlist> reserve = ManyNumbers(2000);
    g_reserve = &reserve;
    std::vector<std::unique_ptr<zu::TzuJSONnumber>> held;
    held.reserve(10000);
    std::set_new_handler(FreeTheReserve);
    {
      // The first allocation from the heap fails: the slab for a number.
      const zu_test::ScopedAllocationFailure failure(
          1, zu_test::FailureMode::kOnce);
      while (reserve != nullptr && held.size() < held.capacity()) {
        held.push_back(std::make_unique<zu::TzuJSONnumber>());
      }
    }
    std::set_new_handler(nullptr);
    EXPECT_EQ(reserve, nullptr);  // the handler ran, and the numbers went on
  }
  EXPECT_EQ(LiveBlocks(), baseline);
}

// Frees the tree it is given and hands its slabs to the heap, noting how
// many blocks the heap then holds; then steps down.
std::int64_t g_live_after_handler = 0;
void FreeAndTrimTheReserve() {
  g_reserve->reset();
  zu::TrimNodeCache();
  g_live_after_handler = zu_test::LiveAllocations();
  std::set_new_handler(nullptr);
}

TEST(NodePool, NewHandlerThatFreesATreeAndTrimsGivesTheHeapItsSlabs) {
  const std::int64_t baseline = LiveBlocks();
  {
    std::unique_ptr<TzuJSONlist> reserve = ManyNumbers(100000);  // ~50 slabs
    g_reserve = &reserve;
    const std::int64_t with_reserve = zu_test::LiveAllocations();
    std::set_new_handler(FreeAndTrimTheReserve);
    std::unique_ptr<char[]> room;
    {
      const zu_test::ScopedAllocationFailure failure(
          1, zu_test::FailureMode::kOnce);
      room = std::make_unique<char[]>(std::size_t{1} << 20);
    }
    std::set_new_handler(nullptr);
    EXPECT_NE(room, nullptr);
    EXPECT_EQ(reserve, nullptr);
    // Before the retry, the heap had the slabs back: none was kept.
    EXPECT_LE(g_live_after_handler, with_reserve - 45);
  }
  EXPECT_EQ(LiveBlocks(), baseline);
}

#if defined(__unix__)
// A fork() while other threads hold the pool's locks must leave the child a
// pool it can use: a child that hangs is stopped by its alarm and fails.
TEST(NodePool, ChildOfAForkAmidBusyThreadsMakesNodes) {
  if (UZUJSON_ASAN || UZUJSON_TSAN) {
    GTEST_SKIP() << "the slabs and child lists come from the sanitizer's "
                    "heap here, which a fork() amid allocating threads can "
                    "leave locked";
  }
  const int failed = zu_test::FailedChildrenAmidBusyThreads(
      3, 300, [] { const std::unique_ptr<TzuJSONlist> list = BuildList(3000); },
      [] {
        const std::unique_ptr<TzuJSONlist> list = BuildList(3000);
        return HoldsWhatWasBuilt(*list, 3000);
      });
  EXPECT_EQ(failed, 0);
}
#endif

TEST(NodePool, NothrowNewGivesNullWhenMemoryRunsOut) {
  const std::int64_t baseline = LiveBlocks();
  {
    const zu_test::ScopedAllocationFailure failure(1,
                                                   zu_test::FailureMode::kOnce);
    const std::unique_ptr<zu::TzuJSONnull> node(new (std::nothrow)
                                                    zu::TzuJSONnull());
    EXPECT_EQ(node, nullptr);
  }
  std::unique_ptr<zu::TzuJSONnull> node(new (std::nothrow) zu::TzuJSONnull());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Kind(), zu::TzuJSONkind::jsNull);
  node.reset();
  EXPECT_EQ(LiveBlocks(), baseline);
}

// ---- Fresh blocks, handed out from a range -------------------------------

// The sizes asked for, and the block each gets: the smallest and largest
// sizes, one between, and one that rounds up.
struct PoolSizeCase {
  std::size_t Size;
  std::size_t Block;
};
constexpr PoolSizeCase kPoolSizes[] = {
    {16, 16}, {40, 48}, {80, 80}, {128, 128}};

std::uintptr_t SlabAddressOf(const void* block) {
  return reinterpret_cast<std::uintptr_t>(block) &
         ~std::uintptr_t{zu::detail::kNodeSlabSize - 1};
}

// Where `block` lies in its slab, or a message saying why it is not one of
// the slab's blocks of `block_size` bytes.
std::string PlaceInSlab(const void* block, std::size_t block_size) {
  const std::size_t offset =
      reinterpret_cast<std::uintptr_t>(block) - SlabAddressOf(block);
  if (offset < zu::detail::kNodeSlabHeader) return "in the slab's head";
  if ((offset - zu::detail::kNodeSlabHeader) % block_size != 0) {
    return "between blocks";
  }
  if (offset + block_size > zu::detail::kNodeSlabSize) {
    return "past the slab's end";
  }
  return "";
}

TEST(NodePool, BlocksOfAFreshSlabAreDistinctAlignedAndInsideIt) {
  if (!UZUJSON_NODE_POOL) GTEST_SKIP() << "no slabs with the pool off";
  const std::int64_t baseline = LiveBlocks();
  for (const PoolSizeCase& test : kPoolSizes) {
    // A thread of its own starts with no block: all come from fresh slabs,
    // three of them and part of a fourth.
    const std::size_t count = 3 * zu::detail::kNodeSlabSize / test.Block + 100;
    std::thread([&] {
      std::vector<unsigned char*> blocks;
      std::set<std::uintptr_t> slabs;
      for (std::size_t i = 0; i < count; ++i) {
        auto* block =
            static_cast<unsigned char*>(TzuJSONbase::operator new(test.Size));
        blocks.push_back(block);
        slabs.insert(SlabAddressOf(block));
        ASSERT_EQ(
            reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t),
            0u)
            << "size " << test.Size << ", block " << i;
        ASSERT_EQ(PlaceInSlab(block, test.Block), "")
            << "size " << test.Size << ", block " << i;
#if UZUJSON_ASAN
        // The rest of the range stays closed until it is handed out.
        const unsigned char* next = block + test.Block;
        if (PlaceInSlab(next, test.Block).empty()) {
          ASSERT_TRUE(__asan_address_is_poisoned(next))
              << "size " << test.Size << ", block " << i;
        }
#endif
        std::memset(block, static_cast<int>(i & 0xFF), test.Size);
      }
      EXPECT_EQ(slabs.size(), 4u) << "size " << test.Size;
      // No block overlaps another: each still holds its own pattern.
      for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t b = 0; b < test.Size; ++b) {
          ASSERT_EQ(blocks[i][b], static_cast<unsigned char>(i & 0xFF))
              << "size " << test.Size << ", block " << i << ", byte " << b;
        }
      }
      for (unsigned char* block : blocks) {
        TzuJSONbase::operator delete(block, test.Size);
      }
    }).join();
  }
  EXPECT_EQ(LiveBlocks(), baseline);
}

// A range not used up goes back to the depot when its thread trims or ends,
// and the next block of its size comes from it: no new slab is had.
TEST(NodePool, RangeHandedBackIsUsedAgain) {
  if (!UZUJSON_NODE_POOL) GTEST_SKIP() << "no ranges with the pool off";
  constexpr std::size_t kSize = 48;
  struct HandBackCase {
    const char* Name;
    bool OnItsOwnThread;  // else on trim, on the calling thread
  };
  for (const HandBackCase test :
       {HandBackCase{"on trim", false}, HandBackCase{"on thread exit", true}}) {
    SCOPED_TRACE(test.Name);
    const std::int64_t baseline = LiveBlocks();
    // The first block, kept, and then its thread's range given back.
    void* first = nullptr;
    if (test.OnItsOwnThread) {
      std::thread([&] { first = TzuJSONbase::operator new(kSize); }).join();
    } else {
      first = TzuJSONbase::operator new(kSize);
      zu::TrimNodeCache();
    }
    const std::int64_t with_first = zu_test::LiveAllocations();
    EXPECT_EQ(with_first, baseline + 1);  // its slab
    void* second = TzuJSONbase::operator new(kSize);
    EXPECT_EQ(zu_test::LiveAllocations(), with_first);
    EXPECT_EQ(SlabAddressOf(second), SlabAddressOf(first));
    EXPECT_NE(second, first);
    TzuJSONbase::operator delete(second, kSize);
    TzuJSONbase::operator delete(first, kSize);
    EXPECT_EQ(LiveBlocks(), baseline);
  }
}

// A slab goes back to the heap once the blocks handed out from it are back
// and its range is, in either order; not while a thread still holds the
// range, from which it goes on handing out blocks.
TEST(NodePool, SlabWithAnUnusedRangeGoesWhenItsBlocksAreBack) {
  if (!UZUJSON_NODE_POOL) GTEST_SKIP() << "no slabs with the pool off";
  constexpr std::size_t kSize = 112;
  constexpr std::size_t kBlocks = 3;
  const std::int64_t baseline = LiveBlocks();
  std::array<void*, kBlocks> blocks{};

  // The range first, with the thread's end; the blocks after.
  std::thread([&] {
    for (void*& block : blocks) block = TzuJSONbase::operator new(kSize);
  }).join();
  EXPECT_EQ(LiveBlocks(), baseline + 1);
  for (void* block : blocks) TzuJSONbase::operator delete(block, kSize);
  EXPECT_EQ(LiveBlocks(), baseline);

  // The blocks first, freed here while their thread holds the range; the
  // range after. The thread and this one take turns, and the heap's count
  // while the thread runs, before it has any block, is the reference.
  std::mutex lock;
  std::condition_variable changed;
  int turn = 0;  // even: the holder's, odd: this thread's
  const auto pass = [&](int from) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      turn = from + 1;
    }
    changed.notify_all();
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return turn == from + 2; });
  };
  void* later = nullptr;
  std::thread holder([&] {
    pass(0);
    for (void*& block : blocks) block = TzuJSONbase::operator new(kSize);
    pass(2);
    // The slab is still there: its range serves this block.
    later = TzuJSONbase::operator new(kSize);
    std::memset(later, 0x5A, kSize);
    TzuJSONbase::operator delete(later, kSize);
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return turn == 1; });
  }
  const std::int64_t running = LiveBlocks();
  pass(1);
  for (void* block : blocks) TzuJSONbase::operator delete(block, kSize);
  const std::int64_t while_held = LiveBlocks();
  {
    const std::lock_guard<std::mutex> hold(lock);
    turn = 4;
  }
  changed.notify_all();
  holder.join();
  EXPECT_EQ(while_held, running + 1);
  EXPECT_EQ(SlabAddressOf(later), SlabAddressOf(blocks.front()));
  EXPECT_EQ(LiveBlocks(), baseline);
}

// ---- Under AddressSanitizer ----------------------------------------------

// What AddressSanitizer calls a read of freed node memory, and a second
// free: the pool poisons the blocks it holds, and the heap has its own words.
constexpr const char* kUseAfterFree =
    UZUJSON_NODE_POOL ? "use-after-poison" : "heap-use-after-free";
constexpr const char* kFreedTwice =
    UZUJSON_NODE_POOL ? "use-after-poison" : "attempting double-free";

// Reads a node's number the way code holding a stale pointer does; kept out
// of line, so that the read is made whatever the caller does with it.
[[gnu::noinline]] long double ReadNumber(const zu::TzuJSONnumber* node) {
  return node->FNumber;
}

// Ways for a node to end up freed, each returning the node's stale pointer.
struct FreedNodeCase {
  const char* Name;
  std::function<zu::TzuJSONnumber*()> Free;
  const char* Report;  // what AddressSanitizer says on a read through it
};

std::vector<FreedNodeCase> FreedNodeCases() {
  return {
      {"freed into the thread's own list",
       [] {
         auto node = std::make_unique<zu::TzuJSONnumber>();
         zu::TzuJSONnumber* stale = node.get();
         node.reset();
         return stale;
       },
       kUseAfterFree},
      {"freed on a thread that has ended",
       [] {
         auto node = std::make_unique<zu::TzuJSONnumber>();
         zu::TzuJSONnumber* stale = node.get();
         std::thread([&] { node.reset(); }).join();
         return stale;
       },
       kUseAfterFree},
      {"in a tree freed whole, its slab kept empty for the next tree",
       [] {
         std::unique_ptr<TzuJSONlist> list = ManyNumbers(10000);
         // Far from both ends: not among the blocks the thread keeps.
         auto* stale = static_cast<zu::TzuJSONnumber*>(list->ChildAt(5000));
         list.reset();
         return stale;
       },
       kUseAfterFree},
      {"in a tree freed whole, its slab back to the heap",
       [] {
         std::unique_ptr<TzuJSONlist> list = ManyNumbers(10000);
         auto* stale = static_cast<zu::TzuJSONnumber*>(list->ChildAt(5000));
         list.reset();
         zu::TrimNodeCache();
         return stale;
       },
       "heap-use-after-free"},
  };
}

TEST(NodePoolDeathTest, ReadOfAFreedNodeIsReported) {
  if (!UZUJSON_ASAN) {
    GTEST_SKIP() << "only AddressSanitizer reports a freed node's misuse";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const FreedNodeCase& test : FreedNodeCases()) {
    SCOPED_TRACE(test.Name);
    EXPECT_DEATH(static_cast<void>(ReadNumber(test.Free())), test.Report);
  }
}

TEST(NodePoolDeathTest, NodeDeletedTwiceIsReported) {
  if (!UZUJSON_ASAN) {
    GTEST_SKIP() << "only AddressSanitizer reports a freed node's misuse";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Through delete, the destructor's read of the freed node is reported.
  EXPECT_DEATH(
      {
        auto* volatile node = new zu::TzuJSONnumber();
        delete node;
        delete node;
      },
      kUseAfterFree);
  // Given back twice past any destructor, the pool sees the block is free.
  EXPECT_DEATH(
      {
        void* volatile block =
            TzuJSONbase::operator new(sizeof(zu::TzuJSONnumber));
        TzuJSONbase::operator delete(block, sizeof(zu::TzuJSONnumber));
        TzuJSONbase::operator delete(block, sizeof(zu::TzuJSONnumber));
      },
      kFreedTwice);
}

// A block of a thread's range that has not been handed out is closed too:
// the block right after the only one handed out from a fresh slab.
TEST(NodePoolDeathTest, UseOfABlockNotYetHandedOutIsReported) {
  if (!(UZUJSON_ASAN && UZUJSON_NODE_POOL)) {
    GTEST_SKIP() << "the pool poisons its blocks only under AddressSanitizer";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread([] {
          constexpr std::size_t kBlock =
              (sizeof(zu::TzuJSONnumber) + 15) / 16 * 16;
          void* block = TzuJSONbase::operator new(sizeof(zu::TzuJSONnumber));
          const auto* next = reinterpret_cast<const zu::TzuJSONnumber*>(
              static_cast<const std::byte*>(block) + kBlock);
          static_cast<void>(ReadNumber(next));
        }).join();
      },
      "use-after-poison");
}

// ---- Blocks the pool did not hand out ------------------------------------

// What the pool says, before it touches anything, when a block given back is
// not one of its own at a boundary of the block's size.
constexpr const char* kForeignBlock =
    "uZuJSON: a node given back to the node pool is not one of its blocks";

struct ForeignBlockCase {
  const char* Name;
  std::function<void()> Free;
};

std::vector<ForeignBlockCase> ForeignBlockCases() {
  return {
      {"a node made with ::new, in a list freed whole",
       [] {
         auto list = std::make_unique<TzuJSONlist>();
         list->AppendChild(
             std::unique_ptr<TzuJSONbase>(::new zu::TzuJSONnumber()));
         list.reset();
       }},
      {"a node on the stack, in a list freed whole",
       [] {
         zu::TzuJSONnumber node;
         auto list = std::make_unique<TzuJSONlist>();
         list->AppendChild(std::unique_ptr<TzuJSONbase>(&node));
         list.reset();
       }},
      {"a node made in the caller's storage, replaced in a list",
       [] {
         alignas(zu::TzuJSONstring) static std::byte
             storage[sizeof(zu::TzuJSONstring)];
         auto list = std::make_unique<TzuJSONlist>();
         list->AppendChild(std::unique_ptr<TzuJSONbase>(
             new (static_cast<void*>(storage)) zu::TzuJSONstring()));
         list->ReplaceChild(0, std::make_unique<zu::TzuJSONnull>());
       }},
      {"a pool block given back with the size of another class",
       [] {
         void* block = TzuJSONbase::operator new(16);
         TzuJSONbase::operator delete(block, 128);
       }},
      {"an address inside a pool block",
       [] {
         void* block = TzuJSONbase::operator new(64);
         // Through a volatile, so that the compiler lets the wrong address be.
         void* volatile inside = static_cast<std::byte*>(block) + 16;
         TzuJSONbase::operator delete(inside, 64);
       }},
  };
}

TEST(NodePoolDeathTest, BlockThePoolDidNotHandOutIsReported) {
  if (!UZUJSON_FOREIGN_NODE_CHECK) {
    GTEST_SKIP() << "only debug and sanitizer builds with the pool check the "
                    "blocks given back to it";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const ForeignBlockCase& test : ForeignBlockCases()) {
    SCOPED_TRACE(test.Name);
    EXPECT_DEATH(test.Free(), kForeignBlock);
  }
}

#if UZUJSON_ASAN
// Makes `kCount` nodes of a size, frees them and makes them again: a node
// is open to use exactly while it is live, and the block of a freed one stays
// closed while the pool holds it.
template <std::size_t kPayload>
void CheckPoisoning() {
  constexpr int kCount = 3000;  // more than a thread keeps: the depot's too
  using Node = Sized<kPayload>;
  const std::string size = "size " + std::to_string(sizeof(Node));
  for (int round = 0; round < 2; ++round) {
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < kCount; ++i) {
      nodes.push_back(std::make_unique<Node>(static_cast<unsigned char>(i)));
      ASSERT_EQ(__asan_region_is_poisoned(nodes.back().get(), sizeof(Node)),
                nullptr)
          << size << ", round " << round << ", node " << i;
      if (sizeof(Node) % 16 != 0) {
        // The rest of the node's block stays closed: a write past the node
        // is reported too.
        const auto* bytes = reinterpret_cast<const char*>(nodes.back().get());
        ASSERT_TRUE(__asan_address_is_poisoned(bytes + sizeof(Node)))
            << size << ", round " << round << ", node " << i;
      }
    }
    std::vector<const Node*> stale;
    stale.reserve(nodes.size());
    for (const std::unique_ptr<Node>& node : nodes) stale.push_back(node.get());
    nodes.clear();
    for (std::size_t i = 0; i < stale.size(); ++i) {
      // Every byte of a freed node, the pool's link included, is closed.
      const auto* bytes = reinterpret_cast<const char*>(stale[i]);
      for (std::size_t b = 0; b < sizeof(Node); b += 8) {
        ASSERT_TRUE(__asan_address_is_poisoned(bytes + b))
            << size << ", round " << round << ", node " << i << ", byte " << b;
      }
    }
  }
}
#endif

TEST(NodePool, BlocksArePoisonedExactlyWhileThePoolHoldsThem) {
  if (!(UZUJSON_ASAN && UZUJSON_NODE_POOL)) {
    GTEST_SKIP() << "the pool poisons its blocks only under AddressSanitizer";
  }
#if UZUJSON_ASAN
  // Blocks of 16, 32, 80 (a node of 72 bytes) and 128 bytes.
  CheckPoisoning<1>();
  CheckPoisoning<24>();
  CheckPoisoning<57>();
  CheckPoisoning<120>();
#endif
}

}  // namespace
