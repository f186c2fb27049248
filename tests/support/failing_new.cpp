// failing_new.cpp - replaces every form of the global operator new and delete
// with one that counts live blocks and fails on request (failing_new.h).
#include "failing_new.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Allocations left before the armed one; 0 when disarmed.
std::atomic<std::int64_t> g_countdown{0};
std::atomic<bool> g_fail_from_then_on{false};
std::atomic<bool> g_failing{false};  // kFromThenOn after it fired
std::atomic<bool> g_fired{false};
std::atomic<std::int64_t> g_live{0};

// Decides whether this allocation is the one that fails.
bool ShouldFail() noexcept {
  if (g_failing.load(std::memory_order_relaxed)) return true;
  if (g_countdown.load(std::memory_order_relaxed) == 0) return false;
  if (g_countdown.fetch_sub(1, std::memory_order_relaxed) != 1) return false;
  g_fired.store(true, std::memory_order_relaxed);
  if (g_fail_from_then_on.load(std::memory_order_relaxed)) {
    g_failing.store(true, std::memory_order_relaxed);
  }
  return true;
}

void* Allocate(std::size_t size, std::size_t alignment) noexcept {
  if (ShouldFail()) return nullptr;
  if (size == 0) size = 1;
  void* block = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    block = std::malloc(size);
  } else {
    // aligned_alloc wants the size to be a multiple of the alignment.
    block = std::aligned_alloc(alignment,
                               (size + alignment - 1) / alignment * alignment);
  }
  if (block != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

// As the standard throwing forms do: a failed allocation calls the
// new-handler, when one is set, and tries again.
void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  for (;;) {
    void* block = Allocate(size, alignment);
    if (block != nullptr) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

namespace zu_test {

void ArmAllocationFailure(std::int64_t n, FailureMode mode) {
  g_failing.store(false, std::memory_order_relaxed);
  g_fired.store(false, std::memory_order_relaxed);
  g_fail_from_then_on.store(mode == FailureMode::kFromThenOn,
                            std::memory_order_relaxed);
  g_countdown.store(n < 0 ? 0 : n, std::memory_order_relaxed);
}

bool DisarmAllocationFailure() {
  g_countdown.store(0, std::memory_order_relaxed);
  g_failing.store(false, std::memory_order_relaxed);
  return g_fired.exchange(false, std::memory_order_relaxed);
}

std::int64_t LiveAllocations() {
  return g_live.load(std::memory_order_relaxed);
}

}  // namespace zu_test

void* operator new(std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return Allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return Allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t& /*tag*/) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& /*tag*/) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept {
  Release(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
  Release(block);
}
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept {
  Release(block);
}
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept {
  Release(block);
}
void operator delete(void* block, std::align_val_t /*alignment*/) noexcept {
  Release(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/) noexcept {
  Release(block);
}
void operator delete(void* block, std::size_t /*size*/,
                     std::align_val_t /*alignment*/) noexcept {
  Release(block);
}
void operator delete[](void* block, std::size_t /*size*/,
                       std::align_val_t /*alignment*/) noexcept {
  Release(block);
}
void operator delete(void* block, std::align_val_t /*alignment*/,
                     const std::nothrow_t& /*tag*/) noexcept {
  Release(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/,
                       const std::nothrow_t& /*tag*/) noexcept {
  Release(block);
}
