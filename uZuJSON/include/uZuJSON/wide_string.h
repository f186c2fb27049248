// wide_string.h - the library's UTF-16 string: member names and string texts.
//
// `WideString` holds UTF-16 code units, as `std::u16string` does, but keeps up
// to 14 units inside its own 32 bytes (`std::u16string` keeps 7), so that most
// member names and short texts take no heap block of their own. A longer
// string takes one block, from the library's node pool while it is small
// (up to 128 bytes), from the global heap beyond.
//
// It reads as a `std::u16string_view` (an implicit conversion that costs
// nothing), constructs from `std::u16string`, views and literals, compares
// and orders as its units (unsigned, a proper prefix first, as `std::u16string`
// does) and hashes as the view of its units. A `std::u16string` is one
// explicit call away (`str()`, or `std::u16string(text)`).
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
// when memory runs out and leaves the string as it was. Threads: as
// `std::u16string`: const calls from many threads at once, anything else
// under the caller's lock.
#ifndef UZUJSON_WIDE_STRING_H_
#define UZUJSON_WIDE_STRING_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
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

  /// Empties the string; a heap block stays for reuse.
  void clear() noexcept;
  /// Makes room for `count` units without changing the string.
  void reserve(size_type count);
  /// Cuts the string to `count` units, or pads it with `unit` up to them.
  void resize(size_type count, char16_t unit = 0);
  WideString& assign(std::u16string_view units);
  WideString& append(std::u16string_view units);
  WideString& append(size_type count, char16_t unit);
  WideString& operator+=(std::u16string_view units);
  WideString& operator+=(char16_t unit);
  void push_back(char16_t unit);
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

 private:
  // 32 bytes: inline, the units, their zero and, in the last unit, the size;
  // on the heap, the block, the size and the capacity, whose top unit then
  // holds a mark no inline size has.
  struct HeapPart {
    char16_t* Data;
    std::size_t Size;
    std::size_t Capacity;
  };
  union {
    char16_t FInline[16];
    HeapPart FHeap;
  };
};

}  // namespace zu

template <>
struct std::hash<zu::WideString> {
  std::size_t operator()(const zu::WideString& text) const noexcept {
    return std::hash<std::u16string_view>()(text.view());
  }
};

#endif  // UZUJSON_WIDE_STRING_H_
