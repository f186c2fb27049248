// live_blocks.h - the heap's live blocks as a leak check sees them when nodes
// come from the node pool.
#ifndef UZUJSON_TESTS_SUPPORT_LIVE_BLOCKS_H_
#define UZUJSON_TESTS_SUPPORT_LIVE_BLOCKS_H_

#include <cstdint>

#include "failing_new.h"
#include "uZuJSON/nodes.h"

namespace zu_test {

/// Returns the blocks the heap holds for the program, with the node blocks
/// this thread keeps for reuse and the pool's empty slabs handed back first.
/// A slab goes back to the heap once all its nodes are back, so a node that
/// leaked keeps its slab, and so shows in the count.
inline std::int64_t LiveBlocks() {
  zu::TrimNodeCache();
  return LiveAllocations();
}

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_LIVE_BLOCKS_H_
