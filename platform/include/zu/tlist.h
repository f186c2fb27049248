// tlist.h - the growable list behind every array and object.
#ifndef UZUJSON_ZU_TLIST_H_
#define UZUJSON_ZU_TLIST_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "zu/exceptions.h"

namespace zu {

/// An ordered, growable list of entries addressed by signed 32-bit
/// positions, with a bounds-verified read.
///
/// Appending is amortised constant time. Positions past the signed 32-bit
/// range are never handed out: `Add` throws `std::bad_alloc` rather than
/// overflow a position.
template <typename T>
class TList {
 public:
  /// Makes an empty list; allocates nothing.
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  /// Returns the number of entries.
  [[nodiscard]] std::int32_t Count() const noexcept {
    return static_cast<std::int32_t>(FList.size());
  }

  /// Appends an entry and returns its position (the count before the call).
  std::int32_t Add(T item) {
    if (FList.size() >=
        static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw std::bad_alloc();
    }
    FList.push_back(std::move(item));
    return static_cast<std::int32_t>(FList.size() - 1);
  }

  /// Returns the entry at `index`; throws `EListError` ("List index out of
  /// bounds (%d)") when the index is outside 0 to `Count() - 1`.
  [[nodiscard]] T& Get(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(FList.size())) {
      throw EListError(index);
    }
    return FList[static_cast<std::size_t>(index)];
  }
  [[nodiscard]] const T& Get(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(FList.size())) {
      throw EListError(index);
    }
    return FList[static_cast<std::size_t>(index)];
  }

  /// Returns the entry at `index`, which must be in range.
  [[nodiscard]] T& operator[](std::int32_t index) noexcept {
    return FList[static_cast<std::size_t>(index)];
  }
  [[nodiscard]] const T& operator[](std::int32_t index) const noexcept {
    return FList[static_cast<std::size_t>(index)];
  }

  /// Removes the last entry, which must exist.
  void DropLast() noexcept { FList.pop_back(); }

  /// Makes room for `count` entries in all, growing the storage at least
  /// geometrically so that repeated calls stay amortised constant time.
  void EnsureCapacity(std::size_t count) {
    if (count > FList.capacity()) {
      FList.reserve(std::max(count, 2 * FList.capacity()));
    }
  }

  /// Removes every entry.
  void Clear() noexcept { FList.clear(); }

  /// Frees the list's storage; the list must be empty.
  void ReleaseStorage() noexcept { std::vector<T>().swap(FList); }

  /// Iterators over the entries in position order, for range-based `for`;
  /// adding an entry may invalidate them.
  [[nodiscard]] auto begin() noexcept { return FList.begin(); }
  [[nodiscard]] auto end() noexcept { return FList.end(); }
  [[nodiscard]] auto begin() const noexcept { return FList.begin(); }
  [[nodiscard]] auto end() const noexcept { return FList.end(); }

 private:
  std::vector<T> FList;
};

}  // namespace zu

#endif  // UZUJSON_ZU_TLIST_H_
