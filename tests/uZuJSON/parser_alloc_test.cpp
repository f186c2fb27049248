// Counts the allocations of FromText and makes each one fail in turn: every
// parse that fails, for its text or for memory, must free all it built.
// A suite of its own, since it replaces the global operator new.
#include "uZuJSON/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "uZuJSON/nodes.h"

namespace {

// Only allocations between Start() and Stop() are counted; the tests run on
// one thread.
struct AllocationLog {
  bool Counting = false;
  long Live = 0;     // blocks allocated and not yet freed
  long Made = 0;     // allocations attempted
  long FailAt = -1;  // the attempt that throws std::bad_alloc, or -1

  void Start(long fail_at) {
    Live = 0;
    Made = 0;
    FailAt = fail_at;
    Counting = true;
  }
  void Stop() { Counting = false; }
};

AllocationLog g_log;

}  // namespace

void* operator new(std::size_t size) {
  if (g_log.Counting) {
    if (g_log.Made++ == g_log.FailAt) throw std::bad_alloc();
    ++g_log.Live;
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void operator delete(void* block) noexcept {
  if (block != nullptr && g_log.Counting) --g_log.Live;
  std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
  operator delete(block);
}

// The node pool takes its slabs aligned to their size: those count too.
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (g_log.Counting) {
    if (g_log.Made++ == g_log.FailAt) throw std::bad_alloc();
    ++g_log.Live;
  }
  void* block = std::aligned_alloc(static_cast<std::size_t>(alignment),
                                   size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void operator delete(void* block, std::align_val_t /*alignment*/) noexcept {
  operator delete(block);
}

void operator delete(void* block, std::size_t /*size*/,
                     std::align_val_t /*alignment*/) noexcept {
  operator delete(block);
}

namespace {

using zu::TzuJSON;
using zu::TzuJSONbase;

// Texts that reach every kind of node, the name index, escapes, the exact
// number conversion, and failures of each kind late in the text.
constexpr std::string_view kTexts[] = {
    R"({"name":"value","list":[1,2.5,true,false,null,"x"],"n":{"a":{}}})",
    "[\"\\u00e9\\n\\\"\", \"\xC3\xA9\", \"a string past the small buffer\"]",
    R"([1e400, 123456789012345678901234567890, 0.1e-4000])",
    R"({"a":1,"a":2,"b":[{"c":[[]]}]})",
    R"({"a":[1,2,{"b":[true,false,null,"x",1e5000]}]})",  // rejected number
    R"({"a":{"b":[1,"\u12G4"]}})",                        // bad \u escape
    R"([[1,2],[3,[4,5]])",                                // not closed
    R"({"a":{"b":{"c":1,"d":})",   // member without value
    R"({"a":[1,{"b":1,"c)",        // name not closed
    R"({"a":[1,{"b":1,"c" 2}]})",  // no colon
    R"([{"a":[1,"x",tru]}])",      // no literal
    R"([{"a":[1,"x",-]}])",        // no number
};

// Runs FromText on `text` with allocation `fail_at` failing; returns
// whether it gave a tree, and checks that a failed parse freed everything.
//
// Nodes come from slabs of the node pool, which go back to the heap once all
// their nodes are back; with the blocks this thread keeps for reuse handed
// back too, a node that leaked keeps its slab, and so shows in the count.
// Every parse then starts without a slab, and makes the same allocations.
bool ParseWithFailure(std::string_view text, long fail_at, long& made) {
  zu::TrimNodeCache();
  g_log.Start(fail_at);
  std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text);
  made = g_log.Made;
  const bool parsed = root != nullptr;
  root.reset();
  zu::TrimNodeCache();
  const long live = g_log.Live;
  g_log.Stop();
  EXPECT_EQ(live, 0) << "fail_at " << fail_at;
  return parsed;
}

TEST(FromTextMemory, FailedParseFreesEverything) {
  for (std::string_view text : kTexts) {
    SCOPED_TRACE(text);
    long made = 0;
    const bool parses = ParseWithFailure(text, -1, made);
    ASSERT_GT(made, 0);
    // Each allocation in turn runs out of memory: no tree, nothing left.
    for (long fail_at = 0; fail_at < made; ++fail_at) {
      long ignored = 0;
      EXPECT_FALSE(ParseWithFailure(text, fail_at, ignored))
          << "fail_at " << fail_at;
    }
    // Without a failure the result is the same as before.
    long again = 0;
    EXPECT_EQ(ParseWithFailure(text, -1, again), parses);
    EXPECT_EQ(again, made);
  }
}

// More elements waiting in open containers than the parser keeps in its own
// frame: the rest wait on the heap, and a failure there frees them too.
TEST(FromTextMemory, FailedParseOfManyOpenElementsFreesEverything) {
  std::string text = "{\"a\":[";
  for (int i = 0; i < 700; ++i) text += "1,";
  text += "{\"b\":[";
  for (int i = 0; i < 700; ++i) text += "\"xxxxxxxxxx\",";
  text += "null]}]}";
  long made = 0;
  ASSERT_TRUE(ParseWithFailure(text, -1, made));
  for (long fail_at = 0; fail_at < made; ++fail_at) {
    long ignored = 0;
    EXPECT_FALSE(ParseWithFailure(text, fail_at, ignored))
        << "fail_at " << fail_at;
  }
}

TEST(FromTextMemory, SucceedingParseOwnsEveryBlockItMade) {
  long made = 0;
  zu::TrimNodeCache();
  g_log.Start(-1);
  std::unique_ptr<TzuJSONbase> root =
      TzuJSON::FromText(R"({"a":[1,"two",{"b":null}],"c":"d"})");
  const long live_after_parse = g_log.Live;
  root.reset();
  zu::TrimNodeCache();
  made = g_log.Made;
  const long live_after_free = g_log.Live;
  g_log.Stop();
  EXPECT_GT(made, 0);
  EXPECT_GT(live_after_parse, 0);
  EXPECT_EQ(live_after_free, 0);  // freeing the root frees them all
}

}  // namespace
