// wide_string.cpp - WideString's heap blocks: taking, growing and freeing them.
#include "uZuJSON/wide_string.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "node_pool.h"

namespace zu {

namespace {

using size_type = WideString::size_type;

// Blocks up to the node pool's largest come from the pool, whose per-thread
// lists serve them without a search; larger ones from the global heap
// (detail::AllocateStorage).

constexpr std::size_t BlockBytes(size_type capacity) noexcept {
  return (capacity + 1) * sizeof(char16_t);
}

// The capacity a block for `count` units is made with: a pooled block holds
// as many units as its size class, so none of it is wasted; a larger block
// holds exactly `count`.
constexpr size_type RoundedCapacity(size_type count) noexcept {
  const std::size_t bytes = BlockBytes(count);
  if (bytes > detail::kMaxNodeBlock) return count;
  return detail::PoolBlockSize(bytes) / sizeof(char16_t) - 1;
}

char16_t* AllocateUnits(size_type capacity) {
  return static_cast<char16_t*>(detail::AllocateStorage(BlockBytes(capacity)));
}

void FreeUnits(char16_t* units, size_type capacity) noexcept {
  detail::FreeStorage(units, BlockBytes(capacity));
}

[[noreturn]] void ThrowTooLong() {
  throw std::length_error("zu::WideString: too many units");
}

// The capacity to grow to for `needed` units from `capacity`: at least
// double, so that a string built by appends copies each unit a bounded
// number of times.
size_type GrownCapacity(size_type needed, size_type capacity,
                        size_type max_size) noexcept {
  const size_type doubled = capacity > max_size / 2 ? max_size : capacity * 2;
  return std::max(needed, doubled);
}

}  // namespace

void WideString::InitHeap(const char16_t* units, size_type count) {
  if (count > kMaxSize) ThrowTooLong();
  const size_type capacity = RoundedCapacity(count);
  char16_t* block = AllocateUnits(capacity);
  if (count != 0) std::memcpy(block, units, count * sizeof(char16_t));
  block[count] = 0;
  FStorage.Heap = HeapPart{block, count, capacity, {}, kHeapTag};
}

void WideString::InitFilled(size_type count, char16_t unit) {
  if (count <= kInlineCapacity) {
    FStorage = Storage{};
    std::fill_n(FStorage.Inline, count, unit);
    SetInlineSize(count);
    return;
  }
  if (count > kMaxSize) ThrowTooLong();
  const size_type capacity = RoundedCapacity(count);
  char16_t* block = AllocateUnits(capacity);
  std::fill_n(block, count, unit);
  block[count] = 0;
  FStorage.Heap = HeapPart{block, count, capacity, {}, kHeapTag};
}

void WideString::ReleaseBlock() noexcept {
  FreeUnits(FStorage.Heap.Data, FStorage.Heap.Capacity);
}

// Every growth below takes the new block first and copies into it before
// the old one goes: a failure leaves the string as it was, and units that
// come from the string itself are still there to copy.
void WideString::reserve(size_type count) {
  if (count <= capacity()) return;
  if (count > kMaxSize) ThrowTooLong();
  const size_type capacity = RoundedCapacity(count);
  char16_t* block = AllocateUnits(capacity);
  const size_type old_size = size();
  std::memcpy(block, data(), (old_size + 1) * sizeof(char16_t));
  if (!IsInline()) ReleaseBlock();
  FStorage.Heap = HeapPart{block, old_size, capacity, {}, kHeapTag};
}

void WideString::resize(size_type count, char16_t unit) {
  const size_type old_size = size();
  if (count <= old_size) {
    data()[count] = 0;
    SetSize(count);
    return;
  }
  append(count - old_size, unit);
}

WideString& WideString::AssignSlow(std::u16string_view units) {
  const size_type count = units.size();
  if (count <= capacity()) {
    // memmove: the units may be the string's own.
    char16_t* target = data();
    if (count != 0) {
      std::memmove(target, units.data(), count * sizeof(char16_t));
    }
    target[count] = 0;
    SetSize(count);
    return *this;
  }
  if (count > kMaxSize) ThrowTooLong();
  // Exactly sized: a text assigned whole rarely grows afterwards.
  const size_type capacity = RoundedCapacity(count);
  char16_t* block = AllocateUnits(capacity);
  std::memcpy(block, units.data(), count * sizeof(char16_t));
  block[count] = 0;
  if (!IsInline()) ReleaseBlock();
  FStorage.Heap = HeapPart{block, count, capacity, {}, kHeapTag};
  return *this;
}

WideString& WideString::append(std::u16string_view units) {
  const size_type count = units.size();
  if (count == 0) return *this;
  const size_type old_size = size();
  if (count > kMaxSize - old_size) ThrowTooLong();
  const size_type new_size = old_size + count;
  if (new_size <= capacity()) {
    // memmove: a view of the string that takes in its zero unit overlaps
    // the place the units go.
    char16_t* target = data();
    std::memmove(target + old_size, units.data(), count * sizeof(char16_t));
    target[new_size] = 0;
    SetSize(new_size);
    return *this;
  }
  const size_type capacity =
      RoundedCapacity(GrownCapacity(new_size, this->capacity(), kMaxSize));
  char16_t* block = AllocateUnits(capacity);
  std::memcpy(block, data(), old_size * sizeof(char16_t));
  std::memcpy(block + old_size, units.data(), count * sizeof(char16_t));
  block[new_size] = 0;
  if (!IsInline()) ReleaseBlock();
  FStorage.Heap = HeapPart{block, new_size, capacity, {}, kHeapTag};
  return *this;
}

WideString& WideString::append(size_type count, char16_t unit) {
  if (count == 0) return *this;
  const size_type old_size = size();
  if (count > kMaxSize - old_size) ThrowTooLong();
  const size_type new_size = old_size + count;
  if (new_size > capacity()) {
    const size_type capacity =
        RoundedCapacity(GrownCapacity(new_size, this->capacity(), kMaxSize));
    char16_t* block = AllocateUnits(capacity);
    std::memcpy(block, data(), old_size * sizeof(char16_t));
    if (!IsInline()) ReleaseBlock();
    FStorage.Heap = HeapPart{block, old_size, capacity, {}, kHeapTag};
  }
  char16_t* target = data();
  std::fill_n(target + old_size, count, unit);
  target[new_size] = 0;
  SetSize(new_size);
  return *this;
}

void WideString::PushBackSlow(char16_t unit) { append(1, unit); }

void WideString::ThrowOutOfRange(const char* what) {
  throw std::out_of_range(std::string(what) + ": position out of range");
}

}  // namespace zu
