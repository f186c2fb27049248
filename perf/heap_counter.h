// heap_counter.h - counting the heap that an object holds, for the perf suite.
#ifndef UZUJSON_PERF_HEAP_COUNTER_H_
#define UZUJSON_PERF_HEAP_COUNTER_H_

#include <cstddef>
#include <cstdint>

namespace zu::perf {

/// Heap that a stretch of work left allocated: bytes as the allocator hands
/// them out (its usable size, at least what was asked for) and blocks.
struct HeapFigure {
  std::int64_t Bytes = 0;
  std::int64_t Blocks = 0;
};

/// Starts counting every allocation and release from zero. The perf binary
/// replaces the global operator new and delete, so every library that
/// allocates through them is seen; RapidJSON is given an allocator that calls
/// `CountedMalloc` and its relatives.
void StartHeapCount() noexcept;

/// Stops counting and returns what the work since `StartHeapCount` still
/// holds: allocations minus releases.
[[nodiscard]] HeapFigure StopHeapCount() noexcept;

/// `std::malloc`, `std::realloc` and `std::free` with the bookkeeping of the
/// counter. `CountedMalloc` and `CountedRealloc` return null when memory runs
/// out, as their C counterparts do.
[[nodiscard]] void* CountedMalloc(std::size_t size) noexcept;
[[nodiscard]] void* CountedRealloc(void* block, std::size_t size) noexcept;
void CountedFree(void* block) noexcept;

/// Returns the heap held by the object that `make` returns: counted from
/// just before the call to just after it, the object still alive. The
/// object is freed afterwards, outside the count.
template <typename Make>
[[nodiscard]] HeapFigure MeasureHeld(Make&& make) {
  StartHeapCount();
  [[maybe_unused]] auto held = make();
  return StopHeapCount();
}

}  // namespace zu::perf

#endif  // UZUJSON_PERF_HEAP_COUNTER_H_
