// tlist.h - the growable list behind every array and object.
#ifndef UZUJSON_ZU_TLIST_H_
#define UZUJSON_ZU_TLIST_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "zu/exceptions.h"

namespace zu {

/// An ordered, growable list of entries addressed by signed 32-bit
/// positions, with a bounds-verified read.
///
/// Appending is amortised constant time. Positions past the signed 32-bit
/// range are never handed out: `Add` throws `std::bad_alloc` rather than
/// overflow a position. An empty list allocates nothing, and a list of one
/// entry no larger than a pointer (a `std::unique_ptr`, an `int`) keeps it in
/// the pointer's place, allocating nothing either. The list itself is that
/// slot and two 32-bit counts: 16 bytes for such entries, larger for entries
/// larger than a pointer, whose slot is never used. `T` must be a complete
/// type where the list is declared.
template <typename T>
class TList {
 public:
  /// Makes an empty list; allocates nothing.
  TList() noexcept : FData(nullptr) {}
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  /// Frees every entry, then the storage.
  ~TList() {
    std::destroy_n(Data(), FCount);
    Deallocate();
  }

  /// Returns the number of entries.
  [[nodiscard]] std::int32_t Count() const noexcept {
    return static_cast<std::int32_t>(FCount);
  }

  /// Appends an entry and returns its position (the count before the call).
  std::int32_t Add(T item) {
    if (FCount == FCapacity) {
      if (FCount >= kMaxCount) throw std::bad_alloc();
      Reallocate(Grown(FCount + std::size_t{1}));
    }
    std::construct_at(Data() + FCount, std::move(item));
    return static_cast<std::int32_t>(FCount++);
  }

  /// Appends `count` entries, the i-th made as `T(std::move(sources[i]))`,
  /// in order, making room for all of them at once: with an empty list, the
  /// storage is exactly `count` entries long. Throws `std::bad_alloc` for
  /// more entries than positions or when memory runs out, before any entry
  /// is made, so the list and `sources` are then as they were. Making an
  /// entry must not throw (a `std::unique_ptr` taking a raw pointer, or
  /// moved).
  template <typename Source>
  void AddFrom(Source* sources, std::size_t count) {
    static_assert(std::is_nothrow_constructible_v<T, Source&&>);
    if (count == 0) return;
    if (count > FCapacity - FCount) {
      if (count > kMaxCount - FCount) throw std::bad_alloc();
      Reallocate(Grown(FCount + count));
    }
    T* data = Data() + FCount;
    for (std::size_t i = 0; i < count; ++i) {
      std::construct_at(data + i, std::move(sources[i]));
    }
    FCount += static_cast<std::uint32_t>(count);
  }

  /// Returns the entry at `index`; throws `EListError` ("List index out of
  /// bounds (%d)") when the index is outside 0 to `Count() - 1`.
  [[nodiscard]] T& Get(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(FCount)) {
      throw EListError(index);
    }
    return Data()[static_cast<std::size_t>(index)];
  }
  [[nodiscard]] const T& Get(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(FCount)) {
      throw EListError(index);
    }
    return Data()[static_cast<std::size_t>(index)];
  }

  /// Returns the entry at `index`, which must be in range.
  [[nodiscard]] T& operator[](std::int32_t index) noexcept {
    return Data()[static_cast<std::size_t>(index)];
  }
  [[nodiscard]] const T& operator[](std::int32_t index) const noexcept {
    return Data()[static_cast<std::size_t>(index)];
  }

  /// Removes the last entry, which must exist.
  void DropLast() noexcept { std::destroy_at(Data() + --FCount); }

  /// Inserts `item` at `index` (0 to `Count()`, the latter appending),
  /// moving the entry there and every later one a place back, and returns
  /// `index`. Costs time linear in the entries after `index`; the entries
  /// are moved in one pass, bit for bit where `T` allows it, and must move
  /// without throwing. Throws `std::bad_alloc` for more entries than
  /// positions or when memory runs out; the list is then unchanged (and
  /// `item`, taken by value, freed).
  std::int32_t Insert(std::int32_t index, T item) {
    static_assert(kRelocatable || std::is_nothrow_move_constructible_v<T>);
    if (FCount == FCapacity) {
      if (FCount >= kMaxCount) throw std::bad_alloc();
      Reallocate(Grown(FCount + std::size_t{1}));
    }
    T* data = Data();
    const auto at = static_cast<std::size_t>(index);
    if constexpr (kRelocatable) {
      // The place at `at` keeps a stale copy of the entry moved on, which
      // the new entry is constructed over without a destructor.
      std::memmove(static_cast<void*>(data + at + 1),
                   static_cast<const void*>(data + at),
                   (FCount - at) * sizeof(T));
    } else {
      for (std::size_t i = FCount; i > at; --i) {
        std::construct_at(data + i, std::move(data[i - 1]));
        std::destroy_at(data + i - 1);
      }
    }
    std::construct_at(data + at, std::move(item));
    ++FCount;
    return index;
  }

  /// Takes the entry at `index` (which must exist) out of the list and
  /// returns it, moving every later entry a place forward: the list is one
  /// shorter, and its order otherwise unchanged. The entry has left the list
  /// before the caller gets it, so freeing it cannot meet a list that still
  /// holds it. Linear in the entries after `index`, as `Insert`.
  [[nodiscard]] T Extract(std::int32_t index) noexcept {
    static_assert(kRelocatable || std::is_nothrow_move_constructible_v<T>);
    T* data = Data();
    const auto at = static_cast<std::size_t>(index);
    T taken(std::move(data[at]));
    std::destroy_at(data + at);
    if constexpr (kRelocatable) {
      // The last place keeps a stale copy of the entry moved forward: it is
      // no longer counted, and never destroyed.
      std::memmove(static_cast<void*>(data + at),
                   static_cast<const void*>(data + at + 1),
                   (FCount - at - 1) * sizeof(T));
    } else {
      for (std::size_t i = at; i + 1 < FCount; ++i) {
        std::construct_at(data + i, std::move(data[i + 1]));
        std::destroy_at(data + i + 1);
      }
    }
    --FCount;
    return taken;
  }

  /// Removes the entry at `index` (which must exist) as `Extract` does and
  /// frees it once it has left the list.
  void Delete(std::int32_t index) noexcept { T taken = Extract(index); }

  /// Makes room for `count` entries in all, growing the storage at least
  /// geometrically so that repeated calls stay amortised constant time.
  /// Throws `std::bad_alloc` for more entries than positions. Growing moves
  /// the entries, a single one kept in the pointer's place too: pointers to
  /// entries and iterators are then invalid, as after `Add`.
  void EnsureCapacity(std::size_t count) {
    if (count <= FCapacity) return;
    if (count > kMaxCount) throw std::bad_alloc();
    Reallocate(Grown(count));
  }

  /// Removes every entry.
  void Clear() noexcept {
    std::destroy_n(Data(), FCount);
    FCount = 0;
  }

  /// Removes every entry and frees the list's storage.
  void ReleaseStorage() noexcept {
    Clear();
    Deallocate();
    FData = nullptr;
    FCapacity = 0;
  }

  /// Iterators over the entries in position order, for range-based `for`;
  /// adding an entry or growing the storage may invalidate them.
  [[nodiscard]] T* begin() noexcept { return Data(); }
  [[nodiscard]] T* end() noexcept { return Data() + FCount; }
  [[nodiscard]] const T* begin() const noexcept { return Data(); }
  [[nodiscard]] const T* end() const noexcept { return Data() + FCount; }

 private:
  static constexpr std::size_t kMaxCount =
      static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  // Whether a capacity of one means the entry slot in the pointer's place
  // (`FOne`) rather than storage on the heap. Capacity 0 is no storage, and
  // 2 or more always the heap.
  static constexpr bool kInline =
      sizeof(T) <= sizeof(T*) && alignof(T) <= alignof(T*);
  // Whether an entry may move by copying its bytes and forgetting the
  // source, so that `Insert` and `Extract` shift entries with one memmove:
  // trivially copyable entries, and a `std::unique_ptr` with the default
  // deleter, which is one pointer whose move copies it and nulls the source.
  template <typename U>
  struct IsOwningPointer : std::false_type {};
  template <typename U>
  struct IsOwningPointer<std::unique_ptr<U>> : std::true_type {};
  static constexpr bool kRelocatable =
      std::is_trivially_copyable_v<T> || IsOwningPointer<T>::value;

  [[nodiscard]] bool IsInline() const noexcept {
    return kInline && FCapacity == 1;
  }
  [[nodiscard]] T* Data() noexcept { return IsInline() ? &FOne : FData; }
  [[nodiscard]] const T* Data() const noexcept {
    return IsInline() ? &FOne : FData;
  }

  // At least `count`, and at least double the present capacity, within the
  // positions there are.
  [[nodiscard]] std::size_t Grown(std::size_t count) const noexcept {
    return std::max(count, std::min(std::size_t{2} * FCapacity, kMaxCount));
  }

  // Frees heap storage; the entries are gone already.
  void Deallocate() noexcept {
    if (FCapacity != 0 && !IsInline()) {
      std::allocator<T>().deallocate(FData, FCapacity);
    }
  }

  // Moves the entries into new storage of `capacity`, more than now; on an
  // exception the list is as it was. Entries whose move may throw are copied
  // when they can be, so that the old ones stay whole until the new ones are.
  void Reallocate(std::size_t capacity) {
    if (kInline && capacity == 1) {
      FCapacity = 1;  // from none, so there is nothing to move
      return;
    }
    T* fresh = std::allocator<T>().allocate(capacity);
    T* old = Data();
    try {
      if constexpr (std::is_nothrow_move_constructible_v<T> ||
                    !std::is_copy_constructible_v<T>) {
        std::uninitialized_move_n(old, FCount, fresh);
      } else {
        std::uninitialized_copy_n(old, FCount, fresh);
      }
    } catch (...) {
      std::allocator<T>().deallocate(fresh, capacity);
      throw;
    }
    std::destroy_n(old, FCount);
    Deallocate();
    FData = fresh;
    FCapacity = static_cast<std::uint32_t>(capacity);
  }

  // FData while the storage is on the heap or absent, FOne while it is the
  // slot here.
  union {
    T* FData;
    T FOne;
  };
  std::uint32_t FCount = 0;
  std::uint32_t FCapacity = 0;
};

}  // namespace zu

#endif  // UZUJSON_ZU_TLIST_H_
