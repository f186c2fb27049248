// heap_counter.cpp - the perf binary's global operator new and delete, which
// count what they hand out while a count is running.
#include "heap_counter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace zu::perf {
namespace {

// Plain counters, no atomics: the suite runs every benchmark on the main
// thread. Outside a count, an allocation pays one predictable branch.
bool g_counting = false;
std::int64_t g_bytes = 0;
std::int64_t g_blocks = 0;

// Both sides take the block's usable size from the allocator, so a release
// subtracts exactly what its allocation added, whatever size the caller
// passes to delete, and a block made before a count may be freed during it.
void CountIn(void* block) noexcept {
  if (g_counting && block != nullptr) {
    g_bytes += static_cast<std::int64_t>(malloc_usable_size(block));
    ++g_blocks;
  }
}

void CountOut(void* block) noexcept {
  if (g_counting && block != nullptr) {
    g_bytes -= static_cast<std::int64_t>(malloc_usable_size(block));
    --g_blocks;
  }
}

void* AllocateOrThrow(std::size_t size) {
  // operator new must return a distinct block for a request of 0 bytes.
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = CountedMalloc(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  std::size_t align = static_cast<std::size_t>(alignment);
  if (align < sizeof(void*)) align = sizeof(void*);
  void* block = nullptr;
  if (posix_memalign(&block, align, size == 0 ? 1 : size) != 0) return nullptr;
  CountIn(block);
  return block;
}

void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
  for (;;) {
    if (void* block = AllocateAligned(size, alignment)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void StartHeapCount() noexcept {
  g_bytes = 0;
  g_blocks = 0;
  g_counting = true;
}

HeapFigure StopHeapCount() noexcept {
  g_counting = false;
  return HeapFigure{g_bytes, g_blocks};
}

void* CountedMalloc(std::size_t size) noexcept {
  void* block = std::malloc(size);
  CountIn(block);
  return block;
}

void* CountedRealloc(void* block, std::size_t size) noexcept {
  if (block == nullptr) return CountedMalloc(size);
  if (size == 0) {
    CountedFree(block);
    return nullptr;
  }
  // Take the old size out first: realloc may free the block. A failed
  // realloc leaves it as it was, so its size goes back in.
  CountOut(block);
  void* moved = std::realloc(block, size);
  CountIn(moved == nullptr ? block : moved);
  return moved;
}

void CountedFree(void* block) noexcept {
  CountOut(block);
  std::free(block);
}

}  // namespace zu::perf

// The replaceable global allocation functions, all of them, so that no form
// reaches the standard library's own and escapes the count.

void* operator new(std::size_t size) { return zu::perf::AllocateOrThrow(size); }
void* operator new[](std::size_t size) {
  return zu::perf::AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return zu::perf::CountedMalloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return zu::perf::CountedMalloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return zu::perf::AllocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return zu::perf::AllocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  return zu::perf::AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return zu::perf::AllocateAligned(size, alignment);
}

void operator delete(void* block) noexcept { zu::perf::CountedFree(block); }
void operator delete[](void* block) noexcept { zu::perf::CountedFree(block); }
void operator delete(void* block, std::size_t) noexcept {
  zu::perf::CountedFree(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  zu::perf::CountedFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  zu::perf::CountedFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  zu::perf::CountedFree(block);
}
// posix_memalign blocks go back through free like any other.
void operator delete(void* block, std::align_val_t) noexcept {
  zu::perf::CountedFree(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  zu::perf::CountedFree(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  zu::perf::CountedFree(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  zu::perf::CountedFree(block);
}
void operator delete(void* block, std::align_val_t,
                     const std::nothrow_t&) noexcept {
  zu::perf::CountedFree(block);
}
void operator delete[](void* block, std::align_val_t,
                       const std::nothrow_t&) noexcept {
  zu::perf::CountedFree(block);
}
