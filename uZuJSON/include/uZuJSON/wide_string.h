// wide_string.h - the library's UTF-16 string: member names and string texts.
//
// `WideString` holds UTF-16 code units, as `std::u16string` does, but keeps up
// to 14 units inside its own 32 bytes (`std::u16string` keeps 7), so that most
// member names and short texts take no heap block of their own. A longer
// string takes one block, from the library's node pool while it is small
// (up to 128 bytes), from the global heap beyond.
//
// It reads as a `std::u16string_view` (an implicit conversion that costs
// nothing), constructs from `std::u16string`, views, literals and braced
// lists of units, reads as `std::u16string` does (`find`, `substr`, ...),
// compares and orders as its units (unsigned, a proper prefix first, as
// `std::u16string` does) and hashes as the view of its units. A
// `std::u16string` is one explicit call away (`str()`, or
// `std::u16string(text)`).
//
// ```cpp
// zu::WideString name = u"port";          // inline: no heap block
// std::u16string_view view = name;         // no copy
// std::u16string copy = name.str();        // a copy, when one is needed
// if (name == u"port") { ... }
// ```
//
// The units are always followed by a zero unit (`c_str`); a string may also
// hold zero units of its own, and lone surrogates: it holds units, not
// checked text. Every operation that grows the string throws `std::bad_alloc`
// when memory runs out, and `std::length_error` when the string would hold
// more than `max_size()` units, and leaves the string as it was; `at` and
// `substr` throw `std::out_of_range` for a position past the units.
// Threads: as `std::u16string`: const calls from many threads at once,
// anything else under the caller's lock.
#ifndef UZUJSON_WIDE_STRING_H_
#define UZUJSON_WIDE_STRING_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zu {

class WideString {
 public:
  using value_type = char16_t;
  using size_type = std::size_t;
  using traits_type = std::char_traits<char16_t>;
  using iterator = char16_t*;
  using const_iterator = const char16_t*;

  static constexpr size_type npos = std::u16string_view::npos;
  /// The most units a string holds without a heap block.
  static constexpr size_type kInlineCapacity = 14;

  /// The empty string; allocates nothing.
  WideString() noexcept;
  // Implicit on purpose: a name or text given in any of these forms becomes
  // the string, as it would a std::u16string.
  // NOLINTBEGIN(google-explicit-constructor)
  WideString(std::u16string_view units);
  /// A null pointer is the empty string.
  WideString(const char16_t* units);
  WideString(const std::u16string& units);
  /// The units listed, as `std::u16string`'s: `WideString{u'a', u'b'}` is
  /// "ab"; `WideString(2, u'b')` is "bb".
  WideString(std::initializer_list<char16_t> units);
  // NOLINTEND(google-explicit-constructor)
  WideString(const char16_t* units, size_type count);
  WideString(size_type count, char16_t unit);
  WideString(const WideString& other);
  /// Takes over `other`'s heap block, if it has one; `other` is left empty.
  WideString(WideString&& other) noexcept;
  WideString& operator=(const WideString& other);
  WideString& operator=(WideString&& other) noexcept;
  WideString& operator=(std::u16string_view units);
  WideString& operator=(const char16_t* units);
  WideString& operator=(const std::u16string& units);
  WideString& operator=(std::initializer_list<char16_t> units);
  ~WideString();

  /// The units, without a copy.
  // NOLINTNEXTLINE(google-explicit-constructor)
  operator std::u16string_view() const noexcept;
  [[nodiscard]] std::u16string_view view() const noexcept;
  /// A `std::u16string` copy of the units.
  [[nodiscard]] std::u16string str() const;
  explicit operator std::u16string() const;

  [[nodiscard]] const char16_t* data() const noexcept;
  [[nodiscard]] char16_t* data() noexcept;
  /// The units followed by a zero unit.
  [[nodiscard]] const char16_t* c_str() const noexcept;
  [[nodiscard]] size_type size() const noexcept;
  [[nodiscard]] size_type length() const noexcept;
  [[nodiscard]] bool empty() const noexcept;
  /// The units the string holds without growing: `kInlineCapacity` while
  /// inline.
  [[nodiscard]] size_type capacity() const noexcept;
  [[nodiscard]] size_type max_size() const noexcept;
  /// Whether the units are held inside the string, without a heap block.
  [[nodiscard]] bool IsInline() const noexcept;

  [[nodiscard]] iterator begin() noexcept;
  [[nodiscard]] iterator end() noexcept;
  [[nodiscard]] const_iterator begin() const noexcept;
  [[nodiscard]] const_iterator end() const noexcept;
  [[nodiscard]] const_iterator cbegin() const noexcept;
  [[nodiscard]] const_iterator cend() const noexcept;
  /// Unchecked, as `std::u16string`'s: `position` must be below `size()`.
  [[nodiscard]] char16_t& operator[](size_type position) noexcept;
  [[nodiscard]] const char16_t& operator[](size_type position) const noexcept;
  [[nodiscard]] char16_t& front() noexcept;
  [[nodiscard]] const char16_t& front() const noexcept;
  [[nodiscard]] char16_t& back() noexcept;
  [[nodiscard]] const char16_t& back() const noexcept;
  /// Checked: throws `std::out_of_range` when `position` is not below
  /// `size()`.
  [[nodiscard]] char16_t& at(size_type position);
  [[nodiscard]] const char16_t& at(size_type position) const;

  // Reading, as `std::u16string`'s, on the view of the units.
  /// A string of its own (not a view) of up to `count` units from
  /// `position`; throws `std::out_of_range` when `position` is past `size()`.
  [[nodiscard]] WideString substr(size_type position = 0,
                                  size_type count = npos) const;
  [[nodiscard]] size_type find(std::u16string_view units,
                               size_type position = 0) const noexcept;
  [[nodiscard]] size_type find(char16_t unit,
                               size_type position = 0) const noexcept;
  /// Negative, zero or positive as the units order before, with or after
  /// `units`.
  [[nodiscard]] int compare(std::u16string_view units) const noexcept;
  [[nodiscard]] bool starts_with(std::u16string_view units) const noexcept;
  [[nodiscard]] bool starts_with(char16_t unit) const noexcept;
  [[nodiscard]] bool ends_with(std::u16string_view units) const noexcept;
  [[nodiscard]] bool ends_with(char16_t unit) const noexcept;

  /// Empties the string; a heap block stays for reuse.
  void clear() noexcept;
  /// Makes room for `count` units without changing the string: a block of
  /// that many (rounded up to the pool's block size while it is small).
  void reserve(size_type count);
  /// Cuts the string to `count` units, or pads it with `unit` up to them.
  void resize(size_type count, char16_t unit = 0);
  /// Replaces the units with `units`, which may be the string's own: in the
  /// block the string has when they fit, else in one of their exact size.
  WideString& assign(std::u16string_view units);
  WideString& assign(std::initializer_list<char16_t> units);
  /// Appends `units`, which may be the string's own. A growth at least
  /// doubles the capacity, so that appends copy each unit a bounded number
  /// of times.
  WideString& append(std::u16string_view units);
  WideString& append(size_type count, char16_t unit);
  WideString& operator+=(std::u16string_view units);
  WideString& operator+=(char16_t unit);
  void push_back(char16_t unit);
  /// Removes the last unit; the string must not be empty.
  void pop_back() noexcept;
  void swap(WideString& other) noexcept;

  friend bool operator==(const WideString& a, const WideString& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const WideString& a, std::u16string_view b) noexcept {
    return a.view() == b;
  }
  friend std::strong_ordering operator<=>(const WideString& a,
                                          const WideString& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const WideString& a,
                                          std::u16string_view b) noexcept {
    return a.view() <=> b;
  }
  // The forms a caller compares with most, spelled out: through the
  // conversions alone, each would match two of the forms above.
  friend bool operator==(const WideString& a, const char16_t* b) noexcept {
    return a.view() == ViewOf(b);
  }
  friend bool operator==(const WideString& a,
                         const std::u16string& b) noexcept {
    return a.view() == std::u16string_view(b);
  }
  friend std::strong_ordering operator<=>(const WideString& a,
                                          const char16_t* b) noexcept {
    return a.view() <=> ViewOf(b);
  }
  friend std::strong_ordering operator<=>(const WideString& a,
                                          const std::u16string& b) noexcept {
    return a.view() <=> std::u16string_view(b);
  }

 private:
  // The last unit of the 32 bytes tells the forms apart: inline, it is the
  // size (0 to 14); with a heap block, it is kHeapTag.
  static constexpr char16_t kHeapTag = 0xFFFF;
  static constexpr std::size_t kTagOffset = 30;
  // The most units: their block, with its zero unit, stays within
  // PTRDIFF_MAX bytes.
  static constexpr size_type kMaxSize =
      static_cast<size_type>(PTRDIFF_MAX) / sizeof(char16_t) - 1;

  struct HeapPart {
    char16_t* Data;
    std::size_t Size;
    // The units the block holds besides its zero unit; it gives back the
    // block's exact size in bytes, (Capacity + 1) * 2.
    std::size_t Capacity;
    // Whatever the three fields above take (12 bytes with 4-byte pointers,
    // 24 with 8-byte ones), the tag is the last unit of the 32 bytes.
    char16_t Spare[(32 - sizeof(char16_t*) - 2 * sizeof(std::size_t)) /
                       sizeof(char16_t) -
                   1];
    char16_t Tag;
  };
  static_assert(offsetof(HeapPart, Tag) == kTagOffset);
  static_assert(sizeof(HeapPart) == 32);
  // Inline: the units, a zero unit after them and, in the 16th unit, the
  // size. A value-initialized Storage is the empty inline string.
  union Storage {
    char16_t Inline[16];
    HeapPart Heap;
  };

  [[nodiscard]] std::size_t Tag() const noexcept {
    // Read through the bytes: the tag sits at the same place in both forms,
    // whichever one is active.
    char16_t tag;
    std::memcpy(&tag,
                reinterpret_cast<const unsigned char*>(&FStorage) + kTagOffset,
                sizeof tag);
    return tag;
  }
  void SetInlineSize(size_type count) noexcept {
    FStorage.Inline[kInlineCapacity + 1] = static_cast<char16_t>(count);
  }
  void SetSize(size_type count) noexcept {
    if (IsInline()) {
      SetInlineSize(count);
    } else {
      FStorage.Heap.Size = count;
    }
  }
  // Copies `count` units (at most kInlineCapacity) with a few fixed-size
  // moves that overlap, so that a short string costs no call. GCC checks the
  // 16-byte moves against a source it knows to be shorter (a literal, a small
  // array on the stack) even though the count keeps them from running for
  // it, and warns that they read past it or read bytes never set: false
  // alarms, silenced for this function alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#if __GNUC__ >= 11
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
#endif
  static void CopyShort(char16_t* target, const char16_t* units,
                        size_type count) noexcept {
    auto* to = reinterpret_cast<unsigned char*>(target);
    const auto* from = reinterpret_cast<const unsigned char*>(units);
    const size_type bytes = count * sizeof(char16_t);
    if (bytes >= 16) {
      std::memcpy(to, from, 16);
      std::memcpy(to + bytes - 16, from + bytes - 16, 16);
    } else if (bytes >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + bytes - 8, from + bytes - 8, 8);
    } else if (bytes >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + bytes - 4, from + bytes - 4, 4);
    } else if (bytes == 2) {
      std::memcpy(to, from, 2);
    }
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  void InitShort(const char16_t* units, size_type count) noexcept {
    FStorage = Storage{};
    CopyShort(FStorage.Inline, units, count);
    SetInlineSize(count);
  }
  void Init(const char16_t* units, size_type count) {
    if (count <= kInlineCapacity) {
      InitShort(units, count);
    } else {
      InitHeap(units, count);
    }
  }
  static std::u16string_view ViewOf(const char16_t* units) noexcept {
    return units == nullptr ? std::u16string_view()
                            : std::u16string_view(units);
  }

  // Out of line: the heap blocks.
  void InitHeap(const char16_t* units, size_type count);
  void InitFilled(size_type count, char16_t unit);
  void ReleaseBlock() noexcept;
  void PushBackSlow(char16_t unit);
  [[noreturn]] static void ThrowOutOfRange(const char* what);
  WideString& AssignSlow(std::u16string_view units);

  Storage FStorage;
};

inline WideString::WideString() noexcept : FStorage() {}

// The constructors below that leave FStorage to Init, InitHeap or InitFilled
// get every one of its bytes written there.
inline WideString::WideString(std::u16string_view units) {
  Init(units.data(), units.size());
}

inline WideString::WideString(const char16_t* units)
    : WideString(ViewOf(units)) {}

inline WideString::WideString(const std::u16string& units)
    : WideString(std::u16string_view(units)) {}

inline WideString::WideString(std::initializer_list<char16_t> units)
    : WideString(std::u16string_view(units.begin(), units.size())) {}

inline WideString::WideString(const char16_t* units, size_type count)
    : WideString(std::u16string_view(units, count)) {}

inline WideString::WideString(size_type count, char16_t unit) {
  InitFilled(count, unit);
}

inline WideString::WideString(const WideString& other) {
  if (other.IsInline()) {
    FStorage = other.FStorage;
  } else {
    // A block that now holds few units (after a clear or a shrinking
    // resize) is not copied into a block of its own.
    Init(other.FStorage.Heap.Data, other.FStorage.Heap.Size);
  }
}

inline WideString::WideString(WideString&& other) noexcept
    : FStorage(other.FStorage) {
  other.FStorage = Storage{};
}

inline WideString& WideString::operator=(const WideString& other) {
  if (this == &other) return *this;
  if (IsInline() && other.IsInline()) {
    FStorage = other.FStorage;
    return *this;
  }
  return assign(other.view());
}

inline WideString& WideString::operator=(WideString&& other) noexcept {
  if (this == &other) return *this;
  if (!IsInline()) ReleaseBlock();
  FStorage = other.FStorage;
  other.FStorage = Storage{};
  return *this;
}

inline WideString& WideString::operator=(std::u16string_view units) {
  return assign(units);
}

inline WideString& WideString::operator=(const char16_t* units) {
  return assign(ViewOf(units));
}

inline WideString& WideString::operator=(const std::u16string& units) {
  return assign(std::u16string_view(units));
}

inline WideString& WideString::operator=(
    std::initializer_list<char16_t> units) {
  return assign(units);
}

inline WideString::~WideString() {
  if (!IsInline()) ReleaseBlock();
}

inline WideString::operator std::u16string_view() const noexcept {
  return view();
}

inline std::u16string_view WideString::view() const noexcept {
  const std::size_t tag = Tag();
  if (tag != kHeapTag) return {FStorage.Inline, tag};
  return {FStorage.Heap.Data, FStorage.Heap.Size};
}

inline std::u16string WideString::str() const { return std::u16string(view()); }

inline WideString::operator std::u16string() const { return str(); }

inline const char16_t* WideString::data() const noexcept {
  return IsInline() ? FStorage.Inline : FStorage.Heap.Data;
}

inline char16_t* WideString::data() noexcept {
  return IsInline() ? FStorage.Inline : FStorage.Heap.Data;
}

inline const char16_t* WideString::c_str() const noexcept { return data(); }

inline WideString::size_type WideString::size() const noexcept {
  const std::size_t tag = Tag();
  return tag != kHeapTag ? tag : FStorage.Heap.Size;
}

inline WideString::size_type WideString::length() const noexcept {
  return size();
}

inline bool WideString::empty() const noexcept { return size() == 0; }

inline WideString::size_type WideString::capacity() const noexcept {
  return IsInline() ? kInlineCapacity : FStorage.Heap.Capacity;
}

inline WideString::size_type WideString::max_size() const noexcept {
  return kMaxSize;
}

inline bool WideString::IsInline() const noexcept { return Tag() != kHeapTag; }

inline WideString::iterator WideString::begin() noexcept { return data(); }
inline WideString::iterator WideString::end() noexcept {
  return data() + size();
}
inline WideString::const_iterator WideString::begin() const noexcept {
  return data();
}
inline WideString::const_iterator WideString::end() const noexcept {
  return data() + size();
}
inline WideString::const_iterator WideString::cbegin() const noexcept {
  return begin();
}
inline WideString::const_iterator WideString::cend() const noexcept {
  return end();
}

inline char16_t& WideString::operator[](size_type position) noexcept {
  return data()[position];
}
inline const char16_t& WideString::operator[](
    size_type position) const noexcept {
  return data()[position];
}
inline char16_t& WideString::front() noexcept { return data()[0]; }
inline const char16_t& WideString::front() const noexcept { return data()[0]; }
inline char16_t& WideString::back() noexcept { return data()[size() - 1]; }
inline const char16_t& WideString::back() const noexcept {
  return data()[size() - 1];
}

inline char16_t& WideString::at(size_type position) {
  if (position >= size()) ThrowOutOfRange("zu::WideString::at");
  return data()[position];
}
inline const char16_t& WideString::at(size_type position) const {
  if (position >= size()) ThrowOutOfRange("zu::WideString::at");
  return data()[position];
}

inline WideString WideString::substr(size_type position,
                                     size_type count) const {
  if (position > size()) ThrowOutOfRange("zu::WideString::substr");
  return {view().substr(position, count)};
}
inline WideString::size_type WideString::find(
    std::u16string_view units, size_type position) const noexcept {
  return view().find(units, position);
}
inline WideString::size_type WideString::find(
    char16_t unit, size_type position) const noexcept {
  return view().find(unit, position);
}
inline int WideString::compare(std::u16string_view units) const noexcept {
  return view().compare(units);
}
inline bool WideString::starts_with(std::u16string_view units) const noexcept {
  return view().starts_with(units);
}
inline bool WideString::starts_with(char16_t unit) const noexcept {
  return view().starts_with(unit);
}
inline bool WideString::ends_with(std::u16string_view units) const noexcept {
  return view().ends_with(units);
}
inline bool WideString::ends_with(char16_t unit) const noexcept {
  return view().ends_with(unit);
}

inline void WideString::clear() noexcept {
  if (IsInline()) {
    FStorage = Storage{};
  } else {
    FStorage.Heap.Size = 0;
    FStorage.Heap.Data[0] = 0;
  }
}

inline WideString& WideString::assign(std::u16string_view units) {
  if (units.size() <= kInlineCapacity && IsInline()) {
    // Through a fresh copy: the units may be the string's own.
    Storage fresh{};
    CopyShort(fresh.Inline, units.data(), units.size());
    fresh.Inline[kInlineCapacity + 1] = static_cast<char16_t>(units.size());
    FStorage = fresh;
    return *this;
  }
  return AssignSlow(units);
}

inline WideString& WideString::assign(std::initializer_list<char16_t> units) {
  return assign(std::u16string_view(units.begin(), units.size()));
}

inline WideString& WideString::operator+=(std::u16string_view units) {
  return append(units);
}

inline WideString& WideString::operator+=(char16_t unit) {
  push_back(unit);
  return *this;
}

inline void WideString::push_back(char16_t unit) {
  // One read of the tag for both forms: a string built a unit at a time
  // pays it for every unit.
  const std::size_t tag = Tag();
  if (tag < kInlineCapacity) {
    FStorage.Inline[tag] = unit;
    FStorage.Inline[tag + 1] = 0;
    SetInlineSize(tag + 1);
    return;
  }
  if (tag == kHeapTag && FStorage.Heap.Size < FStorage.Heap.Capacity) {
    HeapPart& heap = FStorage.Heap;
    heap.Data[heap.Size] = unit;
    heap.Data[++heap.Size] = 0;
    return;
  }
  PushBackSlow(unit);
}

inline void WideString::pop_back() noexcept {
  const size_type count = size() - 1;
  data()[count] = 0;
  SetSize(count);
}

inline void WideString::swap(WideString& other) noexcept {
  const Storage mine = FStorage;
  FStorage = other.FStorage;
  other.FStorage = mine;
}

inline void swap(WideString& a, WideString& b) noexcept { a.swap(b); }

static_assert(sizeof(WideString) == 32);
static_assert(alignof(WideString) == alignof(void*));

}  // namespace zu

/// Hashes a string as the view of its units, and a view the same way: with
/// `std::equal_to<>`, a set or map of strings is searched by a view without
/// making a string.
template <>
struct std::hash<zu::WideString> {
  using is_transparent = void;
  std::size_t operator()(const zu::WideString& text) const noexcept {
    return std::hash<std::u16string_view>()(text.view());
  }
  std::size_t operator()(std::u16string_view units) const noexcept {
    return std::hash<std::u16string_view>()(units);
  }
  // A literal and a std::u16string convert to a view and to a string alike:
  // these take them without the choice. A null pointer is the empty string.
  std::size_t operator()(const char16_t* units) const noexcept {
    return units == nullptr ? (*this)(std::u16string_view())
                            : (*this)(std::u16string_view(units));
  }
  std::size_t operator()(const std::u16string& units) const noexcept {
    return (*this)(std::u16string_view(units));
  }
};

#endif  // UZUJSON_WIDE_STRING_H_
