// nodes.h - the node classes of a JSON document tree.
//
// A document is a tree of nodes: numbers, strings, booleans and null, arrays
// (`TzuJSONlist`) and objects (`TzuJSONobject`), whose children are member
// nodes (`TzuJSONobjectmethod`), each a name with its value. A new node is
// the caller's until it is handed to a parent; lookups lend nodes out, and
// freeing the root frees the whole tree. Names and texts may be given and
// read as UTF-8 (`"Bern"`, `u8"Zürich"`) or as UTF-16 (`u"Bern"`):
//
// ```cpp
// auto city = zu::TzuJSONobject::Make("name", "Bern", "founded", 1191,
//                                     "rivers", zu::TzuJSONlist::Make("Aare"));
// city->AddField("capital", true);  // a boolean node
// city->AddField("mayor", nullptr);  // a null node
// auto* rivers = city->GetList("rivers");  // borrowed; null when missing
// rivers->AppendChild(zu::TzuJSONstring::Make("Emme"));  // the list owns it
//
// std::int64_t founded = city->GetInt64("founded", 0);  // 1191
// std::string name = city->GetString("name", "");  // "Bern", as UTF-8
// std::string first = rivers->UTF8StringAt(0);  // "Aare"
// if (city->FieldByName("area") == nullptr) { /* no such member */ }
// ```
//
// The designed forms stay beside them: `AddField(u"name", value)` with a
// UTF-16 name takes a byte-string value through the ANSI code page and
// `true` as the number 1, `IntAt` and `StringAt` read by position, and
// `WideStringAt` gives UTF-16 (uZuJSON/utf8.h tells the conversions apart).
//
// A string node's `FText` and a member's `FMemberName` are `WideString`s
// (uZuJSON/wide_string.h), which hold up to 14 units without a heap block.
// They read as `std::u16string_view` at no cost and compare with literals,
// strings and views; a `std::u16string` is an explicit copy:
//
// ```cpp
// const zu::WideString& text = zu::As<zu::TzuJSONstring>(node)->FText;
// std::u16string_view view = text;    // no copy
// bool bern = text == u"Bern";        // compares the units
// std::u16string copy = text.str();   // or std::u16string(text)
// city->FieldByName(member->FMemberName);  // any operation by name
// ```
#ifndef UZUJSON_NODES_H_
#define UZUJSON_NODES_H_

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "uZuJSON/bal_tree.h"
#include "uZuJSON/wide_string.h"
#include "zu/exceptions.h"
#include "zu/tlist.h"
#include "zu/variant.h"

namespace zu {

/// The kind code of a node, as `Kind` returns it; `KindName` spells it
/// ("jsNumber").
enum class TzuJSONkind : std::uint8_t {
  jsBase = 0,     ///< `TzuJSONbase`, and so a member node
  jsNumber = 1,   ///< `TzuJSONnumber`
  jsString = 2,   ///< `TzuJSONstring`
  jsBoolean = 3,  ///< `TzuJSONboolean`
  jsNull = 4,     ///< `TzuJSONnull`
  jsList = 5,     ///< `TzuJSONlist`
  jsObject = 6,   ///< `TzuJSONobject`
};

/// A member name as the caller holds it, for the operations that search or
/// change members by name: UTF-16 units (`u"port"`, `std::u16string`,
/// `std::u16string_view`, `zu::WideString`, so another member's
/// `FMemberName`) or UTF-8 bytes (`"port"`, `u8"port"`,
/// `std::string`, `std::string_view`, `std::u8string`). UTF-8 is converted
/// where it is used; a search converts it without a heap block for names of
/// up to 256 bytes (and inline, in a few instructions, for ASCII names of up
/// to 32), so a search by a UTF-8 name costs about what one by UTF-16 does.
///
/// A view of the caller's characters, like `std::string_view`: it owns
/// nothing and must not outlive them; pass it by value. A null pointer is the
/// empty name.
class TzuJSONname {
 public:
  // Implicit on purpose: each form of a name converts to this one parameter
  // type, so every operation by name takes them all.
  // NOLINTBEGIN(google-explicit-constructor)
  /// Names by UTF-16 units.
  constexpr TzuJSONname(std::u16string_view units) noexcept
      : FUnits(units), FIsUTF8(false) {}
  constexpr TzuJSONname(const char16_t* units) noexcept
      : FUnits(units == nullptr ? std::u16string_view() : units),
        FIsUTF8(false) {}
  TzuJSONname(const std::u16string& units) noexcept
      : FUnits(units), FIsUTF8(false) {}
  /// A name or text of a node (`member->FMemberName`, `text->FText`).
  TzuJSONname(const WideString& units) noexcept
      : FUnits(units.view()), FIsUTF8(false) {}
  /// Names by UTF-8 bytes.
  constexpr TzuJSONname(std::string_view bytes) noexcept
      : FBytes(bytes), FIsUTF8(true) {}
  constexpr TzuJSONname(const char* bytes) noexcept
      : FBytes(bytes == nullptr ? std::string_view() : bytes), FIsUTF8(true) {}
  TzuJSONname(const std::string& bytes) noexcept
      : FBytes(bytes), FIsUTF8(true) {}
  TzuJSONname(std::u8string_view bytes) noexcept
      : FBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        FIsUTF8(true) {}
  TzuJSONname(const char8_t* bytes) noexcept
      : TzuJSONname(bytes == nullptr ? std::u8string_view()
                                     : std::u8string_view(bytes)) {}
  TzuJSONname(const std::u8string& bytes) noexcept
      : TzuJSONname(std::u8string_view(bytes)) {}
  // NOLINTEND(google-explicit-constructor)

  /// True when the name is UTF-8 bytes (`Bytes`), false when UTF-16 units
  /// (`Units`).
  [[nodiscard]] constexpr bool IsUTF8() const noexcept { return FIsUTF8; }
  /// The units of a UTF-16 name; empty for a UTF-8 one.
  [[nodiscard]] constexpr std::u16string_view Units() const noexcept {
    return FUnits;
  }
  /// The bytes of a UTF-8 name, as given (not checked); empty for a UTF-16
  /// one.
  [[nodiscard]] constexpr std::string_view Bytes() const noexcept {
    return FBytes;
  }

 private:
  std::u16string_view FUnits;
  std::string_view FBytes;
  bool FIsUTF8;
};

/// Root of the node hierarchy: a node with no value and no children.
///
/// Nodes are neither copyable nor movable; they live on the heap, owned by
/// a `std::unique_ptr` or by their parent. Freeing a node frees the whole
/// tree below it, children from the last to the first, with no recursion on
/// the call stack however deep the tree is.
///
/// Threads: the library's node classes follow the standard library's rule.
/// Any number of threads may make const calls on one tree at once (searches
/// by name and by position, the typed accessors, `ReadValue`, `Children`,
/// `Members`, `ToText`), and so may `Lookup` and `NamedChildAt`, which only
/// read though they are not const; an object whose index a removal made
/// stale rebuilds it safely inside such a call. Different trees may be used
/// from different threads freely, and a node may be freed on any thread.
/// Any other call that is not const (`AppendChild`, `AddField`,
/// `ReplaceChild`, `RemoveChild`, `WriteValue`, freeing) and any direct write
/// to a public field (`FItems`, `FNameIndex`, `FText`, ...) needs the
/// caller's own lock, or some other handover, while any other thread uses
/// the same tree. A subclass's overrides follow its own rules.
///
/// The virtual operations are declared in their fixed slot order: the eight
/// of every node here, then the nine that lists and objects add. The
/// destructor is declared after them so that it takes no slot among them.
class TzuJSONbase {
 public:
  /// Makes a node with no value and no children.
  TzuJSONbase() = default;
  TzuJSONbase(const TzuJSONbase&) = delete;
  TzuJSONbase& operator=(const TzuJSONbase&) = delete;

  /// Nodes come from the library's node pool, which keeps the memory of
  /// freed nodes for reuse (`TrimNodeCache` hands it back). Make them with
  /// `new` or `std::make_unique` and free them with `delete` or their owner,
  /// on any thread; a node made with `::new` must not be deleted as a node, and
  /// a node class with an `operator new` of its own needs the matching
  /// `operator delete` too. Nor may a node made with `::new`, on the stack or
  /// in storage of the caller's be handed to a tree, which would free it into
  /// the pool: debug and sanitizer builds check each node the pool takes
  /// back, and abort with a message on one it did not allocate. Throws
  /// `std::bad_alloc` when memory runs out.
  [[nodiscard]] static void* operator new(std::size_t size);
  /// As above, but returns null when memory runs out. Should the node's
  /// constructor then throw, its block stays allocated: the pool would need
  /// its size back, which this form's matching `operator delete` lacks.
  [[nodiscard]] static void* operator new(std::size_t size,
                                          const std::nothrow_t& tag) noexcept;
  /// Gives a node's block back to the pool.
  static void operator delete(void* block, std::size_t size) noexcept;
  /// Over-aligned node classes take their memory from the global heap.
  [[nodiscard]] static void* operator new(std::size_t size,
                                          std::align_val_t align) {
    return ::operator new(size, align);
  }
  static void operator delete(void* block, std::size_t /*size*/,
                              std::align_val_t align) noexcept {
    ::operator delete(block, align);
  }
  /// Constructs a node in storage of the caller's, which keeps it.
  [[nodiscard]] static void* operator new(std::size_t /*size*/,
                                          void* place) noexcept {
    return place;
  }
  static void operator delete(void* /*block*/, void* /*place*/) noexcept {}

  /// Replaces `value` with the node's value: `Null` for the base, for
  /// lists, objects and member nodes. The value comes out through the
  /// parameter, so one `Variant` can take many reads; it is set only on
  /// success.
  virtual void ReadValue(Variant& value) const;
  /// Sets the node's value from `value`, which stays unchanged; the base,
  /// lists, objects and member nodes ignore it. Throws the conversion's error
  /// when `value` does not convert, and the node then keeps its old value.
  virtual void WriteValue(const Variant& value);
  /// Returns the child at `position`, or null when there is none. Borrowed:
  /// the tree keeps ownership.
  [[nodiscard]] virtual TzuJSONbase* ChildAt(
      std::int32_t position) const noexcept;
  /// Frees the child at `position` and stores `node` there. On a node without
  /// children, or with `position` out of range, nothing happens and `node`
  /// stays the caller's.
  virtual void ReplaceChild(std::int32_t position,
                            std::unique_ptr<TzuJSONbase>&& node);
  /// Returns the number of children (0 for a node without a child list).
  [[nodiscard]] virtual std::int32_t ChildCount() const noexcept;
  /// Returns the child that `key` selects; the base, and so every scalar and
  /// member node, returns itself whatever the key. Borrowed.
  [[nodiscard]] virtual TzuJSONbase* Lookup(const Variant& key);
  /// Returns the kind code; `jsBase` for the base class.
  [[nodiscard]] virtual TzuJSONkind Kind() const noexcept;
  /// Returns the kind's name as a byte string ("jsBase" ... "jsObject").
  [[nodiscard]] virtual std::string KindName() const;

  /// Frees the node and everything it owns: a list or object its children
  /// from the last to the first, then (an object) its name index; a member
  /// node its value.
  virtual ~TzuJSONbase();
};

// The 80-bit extended type of the number node.
static_assert(std::numeric_limits<long double>::digits == 64,
              "uZuJSON needs long double to be the x87 80-bit extended type");

/// A number node, holding an 80-bit extended value (0 after construction).
class TzuJSONnumber : public TzuJSONbase {
 public:
  /// Makes a number node holding positive zero.
  TzuJSONnumber() = default;
  ~TzuJSONnumber() override;
  /// Returns a new number node holding `value` bit for bit.
  [[nodiscard]] static std::unique_ptr<TzuJSONnumber> Make(long double value);
  /// Gives a `Double`: the value rounded to the nearest double, ties to the
  /// even one. Throws `EOverflow` ("Floating point overflow") for a finite
  /// value beyond the double range.
  void ReadValue(Variant& value) const override;
  /// Sets the value to `value.ToDouble()`.
  void WriteValue(const Variant& value) override;
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;

  /// The number, an 80-bit extended value; the generator writes it, and
  /// `ReadValue` narrows it to a double.
  long double FNumber = 0.0L;
};

/// A string node, holding UTF-16 text (empty after construction).
class TzuJSONstring : public TzuJSONbase {
 public:
  /// Makes a string node holding the empty text.
  TzuJSONstring() = default;
  ~TzuJSONstring() override;
  /// Returns a new string node holding `text` (UTF-16 units: a literal
  /// `u"Bern"`, a `std::u16string`, a view or a `WideString`, which is
  /// moved in).
  [[nodiscard]] static std::unique_ptr<TzuJSONstring> Make(WideString text);
  /// Returns a new string node holding UTF-8 `text` as UTF-16 (a four-byte
  /// sequence as its surrogate pair). Throws `EConvertError` for bytes that
  /// are not well-formed UTF-8 (over-long forms, encoded surrogates, values
  /// above U+10FFFF, stray or missing continuation bytes), naming the first
  /// bad byte and its offset: "invalid UTF-8 byte 0xC3 at offset 5". Never
  /// gives an empty string for a bad one.
  [[nodiscard]] static std::unique_ptr<TzuJSONstring> Make(
      std::string_view text);
  /// As above, for C++20 UTF-8 text (`u8"Zürich"`).
  [[nodiscard]] static std::unique_ptr<TzuJSONstring> Make(
      std::u8string_view text);
  /// Gives an `OleStr` copy of the text (an empty text too, never `Null`).
  void ReadValue(Variant& value) const override;
  /// Sets the text to `value.ToOleStr()`.
  void WriteValue(const Variant& value) override;
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;

  /// Returns the text as standard UTF-8: a surrogate pair as one four-byte
  /// sequence, an unpaired surrogate as U+FFFD (`Utf16ToUtf8`).
  [[nodiscard]] std::string UTF8Text() const;

  /// The text, UTF-16 code units (see uZuJSON/utf8.h for UTF-8), in a
  /// `WideString`: a text of up to 14 units takes no heap block. It reads
  /// as a `std::u16string_view` at no cost (`std::u16string_view view =
  /// text->FText;`) and compares with literals and strings (`text->FText ==
  /// u"Bern"`); where a `std::u16string` is needed, as for a parameter of
  /// type `const std::u16string&`, write `text->FText.str()`, which copies.
  WideString FText;
};

/// A boolean node. `FFlag` is one byte: any non-zero value reads as true, and
/// the library itself stores only 1 or 0 (false after construction).
class TzuJSONboolean : public TzuJSONbase {
 public:
  /// Makes a boolean node holding false.
  TzuJSONboolean() = default;
  ~TzuJSONboolean() override;
  /// Returns a new boolean node holding `value` (`FFlag` 1 or 0).
  [[nodiscard]] static std::unique_ptr<TzuJSONboolean> Make(bool value);
  /// Gives a `Boolean`: true (-1) when `FFlag` is non-zero.
  void ReadValue(Variant& value) const override;
  /// Sets `FFlag` to 1 or 0 from `value.ToBoolean()`.
  void WriteValue(const Variant& value) override;
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;

  /// The value: 0 for false, any other byte for true.
  std::uint8_t FFlag = 0;
};

/// The null node.
class TzuJSONnull : public TzuJSONbase {
 public:
  /// Makes a null node.
  TzuJSONnull() = default;
  ~TzuJSONnull() override;
  /// Returns a new null node.
  [[nodiscard]] static std::unique_ptr<TzuJSONnull> Make();
  /// Gives `Null`.
  void ReadValue(Variant& value) const override;
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;
};

/// Common base of arrays and objects: an ordered list of owned children,
/// where an entry may be null.
///
/// A tree must stay a tree: each node has at most one owner and is never its
/// own ancestor. `AppendChild`, `AddField` and `ReplaceChild` refuse the
/// container itself; a deeper cycle (a node handed to one of its own
/// descendants, or a node owned twice) is the caller's fault and is not
/// detected: `ToText` on it does not end, and freeing it frees a node twice.
class TzuJSONcustomlist : public TzuJSONbase {
 public:
  /// The child list: owned nodes, an entry null when absent.
  using ItemList = TList<std::unique_ptr<TzuJSONbase>>;

  /// Makes an empty list of children.
  TzuJSONcustomlist() = default;
  ~TzuJSONcustomlist() override;

  [[nodiscard]] TzuJSONbase* ChildAt(
      std::int32_t position) const noexcept override;
  /// Frees the child at `position` and stores `node` there; a null `node`
  /// leaves an absent entry. With `position` out of range, or given the list
  /// itself, nothing happens and `node` stays the caller's. Given the very
  /// node that already stands at `position`, the list is left unchanged and
  /// keeps it.
  void ReplaceChild(std::int32_t position,
                    std::unique_ptr<TzuJSONbase>&& node) override;
  [[nodiscard]] std::int32_t ChildCount() const noexcept override;
  /// Returns `ChildAt(key.ToInteger())` for a numeric key (`Boolean`
  /// included, a true one giving -1 and so null; floats rounded, ties to the
  /// even neighbour), and the list itself for any other key, text included.
  /// Passes on the conversion's `EVariantOverflowError` or `EInvalidOp`.
  [[nodiscard]] TzuJSONbase* Lookup(const Variant& key) override;

  /// Returns the child at `position` and sets `name` to the position's
  /// decimal text ("7", "-1"), also when out of range; null when out of range.
  /// Borrowed.
  virtual TzuJSONbase* NamedChildAt(std::int32_t position, std::string& name);
  /// Appends `node` and returns its position; returns -1 and changes nothing
  /// when `node` is null. The list takes ownership. Throws `std::bad_alloc`
  /// when memory runs out; the list is then unchanged, and `node` is freed.
  ///
  /// Refuses the list itself with -1, changing nothing: the pointer passed
  /// in is released, not freed, so whoever owned the list before the call
  /// (its parent, or another pointer of the caller's) still owns it. A
  /// caller that moved its only pointer to the list into the call has given
  /// the list up. Deeper cycles (a list appended to its own child) are not
  /// detected: they are the caller's fault (see the class comment).
  virtual std::int32_t AppendChild(std::unique_ptr<TzuJSONbase> node);
  /// Frees the child at `position` and moves the last entry into its place,
  /// so the list is one shorter: constant time, at the price of the order
  /// (removing 1 from a, b, c, d leaves a, d, c). A position out of range
  /// does nothing.
  virtual void RemoveChild(std::int32_t position);
  /// Returns the first position that holds this very node, or -1. A scan in
  /// order.
  [[nodiscard]] virtual std::int32_t IndexOfChild(
      const TzuJSONbase* node) const noexcept;

  // Typed accessors: each reads the child at a position (on an object, the
  // value of the member found by `FieldAt`) through a temporary `Variant`.
  // An absent child gives the default (0, empty, false); a child of another
  // class than the one named throws `EInvalidCast` ("Invalid class
  // typecast").

  /// Returns the number child's value truncated toward zero to 64 bits, of
  /// which the low 32 bits (4294967297 gives 1). Throws `EInvalidOp` when the
  /// truncation lies outside the signed 64-bit range, `EOverflow` for a value
  /// beyond the double range.
  [[nodiscard]] virtual std::int32_t IntAt(std::int32_t position) const;
  /// Returns the string child's text through the ANSI code page
  /// (Windows-1252): one byte per unit, and "?" for every unit the code page
  /// lacks, so CJK text or an emoji comes out as question marks. For UTF-8
  /// use `UTF8StringAt`.
  [[nodiscard]] virtual std::string StringAt(std::int32_t position) const;
  /// Returns the string child's text.
  [[nodiscard]] virtual std::u16string WideStringAt(
      std::int32_t position) const;
  /// Returns the number child's value as a double; throws `EOverflow` for a
  /// value beyond the double range.
  [[nodiscard]] virtual double DoubleAt(std::int32_t position) const;
  /// Returns the boolean child's value.
  [[nodiscard]] virtual bool BooleanAt(std::int32_t position) const;

  // Order-keeping edits. Unlike `RemoveChild`, which moves the last entry
  // into the gap in constant time, these move every later entry by one place
  // (in one pass, as a memmove does), so they cost time linear in the number
  // of entries after `position`. On an object they keep the name index exact
  // as they go, without a rebuild, at a cost linear in the names it holds:
  // each stored position after `position` moves too. An index that
  // `RemoveChild` or `ReplaceChild` marked stale is left for the next search
  // to rebuild. Not const: they need the caller's lock, as every edit does.

  /// Frees the child at `position` and moves every later child one place
  /// forward (removing 1 from a, b, c, d leaves a, c, d). A position out of
  /// range does nothing.
  virtual void EraseChild(std::int32_t position);
  /// Removes the child at `position` as `EraseChild` does, but gives it to
  /// the caller instead of freeing it (on an object: the member node, name
  /// and value). Returns null, changing nothing, for a position out of range;
  /// an absent entry is removed and gives null too.
  [[nodiscard]] virtual std::unique_ptr<TzuJSONbase> DetachChild(
      std::int32_t position);
  /// Inserts `node` at `position` (0 to `ChildCount()`, the latter
  /// appending), moving the child there and every later one a place back,
  /// and returns `position`. Returns -1 and changes nothing for a null
  /// `node` or a position out of range (`node` is then freed); the list
  /// itself is refused as `AppendChild` refuses it (the pointer released,
  /// not freed). On an object, a member node's name enters the index at
  /// `position` unless an earlier member has it; a child that is no member
  /// node takes a position but enters no name. Throws `std::bad_alloc` when
  /// memory runs out; the list is then unchanged and `node` freed.
  virtual std::int32_t InsertChild(std::int32_t position,
                                   std::unique_ptr<TzuJSONbase> node);

  /// Returns the string child's text as standard UTF-8 (a surrogate pair as
  /// one four-byte sequence, an unpaired surrogate as U+FFFD): what
  /// `WideStringAt` gives, through `Utf16ToUtf8`. An absent child gives the
  /// empty text; a child of another class throws `EInvalidCast`.
  [[nodiscard]] std::string UTF8StringAt(std::int32_t position) const;

  /// The children in order, position 0 first; the node owns them. On an
  /// object, change it through the operations rather than directly: `AddField`
  /// enters the name into the index, `ReplaceChild` and `RemoveChild` mark
  /// the index for a rebuild.
  ItemList FItems;

 protected:
  // Frees every child from the last to the first and leaves the list empty.
  void FreeChildren() noexcept;

  // 1 once RemoveChild or ReplaceChild has changed entries in place: an
  // indexed object then rebuilds its name index before the next search by
  // name, and sets it back to 0. Appending leaves it alone; lists never read
  // it. Atomic because const searches from several threads read it, and the
  // one that rebuilds writes it (access.cpp says under which lock).
  mutable std::atomic<std::uint8_t> FIndexStale = 0;
};

class TzuJSONobject;

/// An array node.
class TzuJSONlist : public TzuJSONcustomlist {
 public:
  /// Makes an empty array.
  TzuJSONlist() = default;
  ~TzuJSONlist() override;
  /// Returns a new array of `values` in order, each made a node by `MakeNode`
  /// (so `Make(1, "two", 3.5L, true, nullptr, TzuJSONlist::Make())` is
  /// `[1,"two",3.5,true,null,[]]`). Throws what `MakeNode` throws
  /// (`EConvertError` for a text that is not UTF-8) and `std::bad_alloc`;
  /// nothing is left behind then.
  template <typename... Values>
  [[nodiscard]] static std::unique_ptr<TzuJSONlist> Make(Values&&... values);
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;

  // Typed reads by position, each in two forms: one gives an empty
  // `std::optional` for a missing entry, the other the default given. An
  // entry is missing when `position` is out of range or the entry is absent.
  // An entry of another kind throws `EJSONAccessError` naming the position
  // and both kinds ("entry 3 is jsString, not jsNumber"); a null node is an
  // entry of kind jsNull, not a missing one. Kinds, numbers and cost are as
  // for the reads by name of `TzuJSONobject`, with `ChildAt` for the search.

  /// Returns the number entry's value exactly as a 64-bit integer (-0 as
  /// 0). A value with a fraction, beyond the range, NaN or an infinity
  /// throws `EJSONAccessError` naming the value ("entry 3 holds 2.5, not a
  /// 64-bit integer"); it is never truncated or wrapped.
  [[nodiscard]] std::optional<std::int64_t> GetInt64(
      std::int32_t position) const;
  [[nodiscard]] std::int64_t GetInt64(std::int32_t position,
                                      std::int64_t default_value) const;
  /// As `GetInt64`, for the unsigned 64-bit range (up to 2^64 - 1).
  [[nodiscard]] std::optional<std::uint64_t> GetUInt64(
      std::int32_t position) const;
  [[nodiscard]] std::uint64_t GetUInt64(std::int32_t position,
                                        std::uint64_t default_value) const;
  /// Returns the number entry's value rounded to the nearest double, ties to
  /// even, whatever the caller's rounding mode; a finite value that rounds
  /// beyond the double range throws `EJSONAccessError` naming it ("entry 3
  /// holds 1e400, beyond the range of double"). NaN (made quiet) and the
  /// infinities pass.
  [[nodiscard]] std::optional<double> GetDouble(std::int32_t position) const;
  [[nodiscard]] double GetDouble(std::int32_t position,
                                 double default_value) const;
  /// Returns the number entry's 80-bit value bit for bit.
  [[nodiscard]] std::optional<long double> GetNumber(
      std::int32_t position) const;
  [[nodiscard]] long double GetNumber(std::int32_t position,
                                      long double default_value) const;
  /// Returns the boolean entry's value.
  [[nodiscard]] std::optional<bool> GetBool(std::int32_t position) const;
  [[nodiscard]] bool GetBool(std::int32_t position, bool default_value) const;
  /// Returns the string entry's text as standard UTF-8 (an unpaired
  /// surrogate as U+FFFD).
  [[nodiscard]] std::optional<std::string> GetString(
      std::int32_t position) const;
  [[nodiscard]] std::string GetString(std::int32_t position,
                                      std::string_view default_value) const;
  /// Returns the entry as an array or object, borrowed; null when missing.
  [[nodiscard]] TzuJSONlist* GetList(std::int32_t position) const;
  [[nodiscard]] TzuJSONobject* GetObject(std::int32_t position) const;
};

class TzuJSONobjectmethod;

/// An object node: its children are member nodes (`TzuJSONobjectmethod`),
/// and it owns a name index that maps each name to its first member.
///
/// With `indexed` true every added member's name enters the name index, at
/// one logarithmic insertion each, and searches by name descend it; with
/// false the index stays empty and searches scan the members in order.
/// Both find the first member of a name in the current list.
///
/// `RemoveChild` and `ReplaceChild` stay constant time on an indexed object:
/// they only mark the index stale, and the next search by name (or
/// `NameIndex`) rebuilds it from the members in order, at n log n once. That
/// rebuild allocates: should it throw `std::bad_alloc`, the index stays
/// marked stale and the next search tries again. Const searches from many
/// threads at once are safe, the rebuild included: one of them rebuilds,
/// under a lock shared with a few other objects, while the others wait for
/// it; a search on a current index takes no lock.
/// Building by appending (`AddField`, or `AppendChild` followed by
/// `FNameIndex.Insert` of each new member's name and position) keeps the
/// index current without a rebuild.
///
/// A child that is not a member node, and an absent entry, is never taken
/// for a member: searches by name skip it, `NameAt` throws `EInvalidCast`
/// for the one and gives the empty name for the other.
class TzuJSONobject : public TzuJSONcustomlist {
 public:
  /// Makes an empty object; the name index exists whether or not `indexed`.
  explicit TzuJSONobject(bool indexed);
  ~TzuJSONobject() override;
  /// Returns a new indexed object of members given as name, value, name,
  /// value...: each name in any form `AddField` takes, each value made a
  /// node by `MakeNode`, so `Make("name", "Bern", "founded", 1191, "rivers",
  /// TzuJSONlist::Make("Aare"))` is `{"name":"Bern","founded":1191,
  /// "rivers":["Aare"]}`. Throws what `MakeNode` and `AddField` throw
  /// (`EConvertError` for a text or name that is not UTF-8) and
  /// `std::bad_alloc`; nothing is left behind then.
  template <typename... NamesAndValues>
  [[nodiscard]] static std::unique_ptr<TzuJSONobject> Make(
      NamesAndValues&&... names_and_values);

  /// Returns `FieldByName(key.ToOleStr())` for a text key (`OleStr` or
  /// `String`); any other key follows the list's rule, so a numeric key gives
  /// the member node at that position, not its value.
  [[nodiscard]] TzuJSONbase* Lookup(const Variant& key) override;
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;

  /// Returns `FieldAt(position)` and sets `name` to `NameAt(position)`
  /// through the ANSI code page (empty when out of range): one byte per
  /// unit, "?" for each unit the code page lacks, so a CJK name or an emoji
  /// comes out as question marks. `UTF8NameAt` gives the name as UTF-8.
  /// Throws `EInvalidCast` where `NameAt` does.
  TzuJSONbase* NamedChildAt(std::int32_t position, std::string& name) override;

  // The typed accessors of an object read the value node that
  // `FieldAt(position)` finds, so they cost a search by name each.
  [[nodiscard]] std::int32_t IntAt(std::int32_t position) const override;
  [[nodiscard]] std::string StringAt(std::int32_t position) const override;
  [[nodiscard]] std::u16string WideStringAt(
      std::int32_t position) const override;
  [[nodiscard]] double DoubleAt(std::int32_t position) const override;
  [[nodiscard]] bool BooleanAt(std::int32_t position) const override;

  /// Adds a member named `name` holding `value` and returns its position;
  /// returns -1 and changes nothing when `value` is null. Any name is
  /// accepted, an empty or repeated one included; a repeated name stays in
  /// the index with its first position. Throws `std::bad_alloc` when memory
  /// runs out; the object is then as it was, and `value` is freed. The
  /// object itself as `value` is refused as `AppendChild` refuses a list
  /// itself: -1, nothing changed, the pointer released, not freed.
  std::int32_t AddField(std::u16string_view name,
                        std::unique_ptr<TzuJSONbase> value);
  /// Adds a member holding a string node of `value`, each byte converted to
  /// one UTF-16 unit through the ANSI code page (Windows-1252). This is no
  /// UTF-8: `AddField(u"city", "Zürich")` stores "ZÃ¼rich". For UTF-8 text
  /// name the member in UTF-8 (`AddField("city", "Zürich")`) or hand over
  /// `TzuJSONstring::Make(text)`.
  std::int32_t AddField(std::u16string_view name, std::string_view value);
  /// Adds a member holding a number node of `value`, held exactly.
  std::int32_t AddField(std::u16string_view name, std::int32_t value);

  // The three values above each come with two more forms of the name:
  // - `std::u16string&&`: a name built for the call, as in
  //   `AddField(AnsiToWide(text), i)`. The member's `WideString` has storage
  //   of its own, so the units are copied, as from a view (a name of up to
  //   14 units into the member itself), and the string frees its storage
  //   after the call; the form stays for the calls written against it. A
  //   loop that makes many names saves the string's heap block (past 7
  //   units) each time by converting into one buffer of its own and passing
  //   a view, `AddField(AnsiToWide(text, buffer), i)` (zu/text.h): the perf
  //   suite's build of zujson-bench's 100,002 members took about 11% longer
  //   with a string per name.
  // - `const char16_t*`: a literal such as u"name" converts to both forms
  //   above, each a conversion by constructor, so the call would be
  //   ambiguous; it decays to this pointer without one, which wins. This form
  //   also gives a null pointer a meaning, the empty name, where
  //   `std::u16string_view` would read through it.
  // Names of other character types (UTF-8 as `std::string_view` or
  // `std::u8string_view`) can join as forms of their own without making any
  // call ambiguous: no string of char16_t converts to them, and no other
  // string to these.

  /// Adds a member named by a string made for the call; see above.
  std::int32_t AddField(std::u16string&& name,
                        std::unique_ptr<TzuJSONbase> value);
  /// Adds a string member named by a string made for the call.
  std::int32_t AddField(std::u16string&& name, std::string_view value);
  /// Adds a number member named by a string made for the call.
  std::int32_t AddField(std::u16string&& name, std::int32_t value);
  /// Adds a member named by zero-terminated characters (null: the empty
  /// name); see above.
  std::int32_t AddField(const char16_t* name,
                        std::unique_ptr<TzuJSONbase> value);
  /// Adds a string member named by zero-terminated characters.
  std::int32_t AddField(const char16_t* name, std::string_view value);
  /// Adds a number member named by zero-terminated characters.
  std::int32_t AddField(const char16_t* name, std::int32_t value);

  /// Adds a member named by UTF-8 `name` holding `MakeNode(value)` and
  /// returns its position: a node given stays as it is, and a value that is
  /// not a node becomes one (`AddField("port", 8080)`, `AddField("debug",
  /// true)`, `AddField("ratio", 0.5)`, `AddField("city", "Zürich")`,
  /// `AddField("none", nullptr)` for a null node). Unlike the form with a
  /// UTF-16 name above, whose byte-string value goes through the ANSI code
  /// page, a byte string here is UTF-8 as the name is, and `true` is a
  /// boolean, not the number 1. A null node pointer is refused with -1 as in
  /// the other forms. Throws `EConvertError` for a name or text that is not
  /// well-formed UTF-8 (nothing is added then) and `std::bad_alloc`.
  template <typename Value>
  std::int32_t AddField(std::string_view name, Value&& value);
  /// As above, for a C++20 UTF-8 name (`u8"größe"`).
  template <typename Value>
  std::int32_t AddField(std::u8string_view name, Value&& value);

  /// Returns the position of the first member named exactly `name` (same
  /// UTF-16 units, no case folding), or -1. Logarithmic on an indexed
  /// object, a scan in order on an unindexed one.
  [[nodiscard]] std::int32_t IndexOfName(std::u16string_view name) const;
  /// Returns the value node of the first member named `name`, or null.
  /// Borrowed.
  [[nodiscard]] TzuJSONbase* FieldByName(std::u16string_view name) const;
  /// Return the same for a UTF-8 `name`, converted to UTF-16 first (with no
  /// heap block for names of up to 256 bytes). A name that is not
  /// well-formed UTF-8 names no member: -1 and null. Safe from many threads
  /// at once, as the UTF-16 searches are.
  [[nodiscard]] std::int32_t IndexOfName(std::string_view name) const;
  [[nodiscard]] std::int32_t IndexOfName(std::u8string_view name) const;
  [[nodiscard]] TzuJSONbase* FieldByName(std::string_view name) const;
  [[nodiscard]] TzuJSONbase* FieldByName(std::u8string_view name) const;
  // A literal "port" converts to both byte forms above only through a
  // constructor, and to std::string_view first of all; these make it exact.
  [[nodiscard]] std::int32_t IndexOfName(const char* name) const {
    return IndexOfName(std::string_view(name == nullptr ? "" : name));
  }
  [[nodiscard]] TzuJSONbase* FieldByName(const char* name) const {
    return FieldByName(std::string_view(name == nullptr ? "" : name));
  }
  /// Returns the name of the member at `position`; empty when the position is
  /// out of range or the entry is absent. Throws `EInvalidCast` when the
  /// child there is not a member node.
  [[nodiscard]] std::u16string NameAt(std::int32_t position) const;
  /// Returns `NameAt(position)` as standard UTF-8 (an unpaired surrogate as
  /// U+FFFD); throws where `NameAt` does.
  [[nodiscard]] std::string UTF8NameAt(std::int32_t position) const;
  /// Returns `FieldByName(NameAt(position))`, or null when that name is
  /// empty. So a repeated name gives its first member's value whatever the
  /// position, and a member with an empty name is not reached by position.
  /// Costs a search by name.
  [[nodiscard]] TzuJSONbase* FieldAt(std::int32_t position) const;

  // Typed reads by name, each in two forms: one gives an empty
  // `std::optional` for a missing member, the other the default given. A
  // member is missing when no member has the name (a UTF-8 name that is not
  // well-formed names none) or the first one has no value. A value of
  // another kind throws `EJSONAccessError` naming the member and both kinds
  // ("member \"port\" is jsString, not jsNumber"); a null node is a value of
  // kind jsNull, not a missing one. A class of the caller's deriving from a
  // library class counts as that class, whatever its `KindName` says; a
  // member node or any other class is jsBase. The name in a message is
  // UTF-8, with quotes, backslashes and control characters as \u escapes,
  // cut after 40 characters. Each costs one search by name (`FieldByName`),
  // with no heap block but the string a `GetString` returns (a UTF-8 name
  // longer than 256 bytes takes one more for its units), and is safe from many
  // threads at once. An 80-bit encoding the FPU never makes (an unnormal, a
  // pseudo-denormal) reads as the value its bits stand for.

  /// Returns the number member's value exactly as a 64-bit integer (-0 as
  /// 0). A value with a fraction, beyond the range, NaN or an infinity
  /// throws `EJSONAccessError` naming the member and the value in its
  /// shortest exact text ("member \"port\" holds 2.5, not a 64-bit
  /// integer"); it is never truncated or wrapped.
  [[nodiscard]] std::optional<std::int64_t> GetInt64(TzuJSONname name) const;
  [[nodiscard]] std::int64_t GetInt64(TzuJSONname name,
                                      std::int64_t default_value) const;
  /// As `GetInt64`, for the unsigned 64-bit range (up to 2^64 - 1).
  [[nodiscard]] std::optional<std::uint64_t> GetUInt64(TzuJSONname name) const;
  [[nodiscard]] std::uint64_t GetUInt64(TzuJSONname name,
                                        std::uint64_t default_value) const;
  /// Returns the number member's value rounded to the nearest double, ties
  /// to even, whatever the caller's rounding mode; a finite value that
  /// rounds beyond the double range throws `EJSONAccessError` naming it
  /// ("member \"x\" holds 1e400, beyond the range of double"). NaN (made
  /// quiet) and the infinities pass.
  [[nodiscard]] std::optional<double> GetDouble(TzuJSONname name) const;
  [[nodiscard]] double GetDouble(TzuJSONname name, double default_value) const;
  /// Returns the number member's 80-bit value bit for bit.
  [[nodiscard]] std::optional<long double> GetNumber(TzuJSONname name) const;
  [[nodiscard]] long double GetNumber(TzuJSONname name,
                                      long double default_value) const;
  /// Returns the boolean member's value.
  [[nodiscard]] std::optional<bool> GetBool(TzuJSONname name) const;
  [[nodiscard]] bool GetBool(TzuJSONname name, bool default_value) const;
  /// Returns the string member's text as standard UTF-8 (an unpaired
  /// surrogate as U+FFFD).
  [[nodiscard]] std::optional<std::string> GetString(TzuJSONname name) const;
  [[nodiscard]] std::string GetString(TzuJSONname name,
                                      std::string_view default_value) const;
  /// Returns the member's value as an array or object, borrowed; null when
  /// missing.
  [[nodiscard]] TzuJSONlist* GetList(TzuJSONname name) const;
  [[nodiscard]] TzuJSONobject* GetObject(TzuJSONname name) const;

  // Edits by name. Each keeps the name index equal to what a rebuild from
  // the members would give (every name with its first position) at once,
  // changing only the entries it must; none marks the index stale. On an
  // unindexed object they work the same, with scans; so they do on an index
  // that `RemoveChild` or `ReplaceChild` marked stale, which they leave for
  // the next search to rebuild. A name to search for that is not
  // well-formed UTF-8 finds nothing; a new name that is not throws
  // `EConvertError` and changes nothing. Out of memory, they throw
  // `std::bad_alloc` and leave the object as it was. Not const: they need
  // the caller's lock, as every edit does. To find the next member of a name
  // that leaves, they trust the index's record of which names more than one
  // member has only while the index has been told of every entry (each
  // `AddField`, each entry of these edits); after an `AppendChild`, and once
  // for an index built by the parser, the next removal first recounts every
  // member, a search each.

  /// Renames the first member named `name` to `new_name`, in place (no
  /// member moves), and returns true; false when no member has that name.
  /// The index follows at once: `new_name` finds this member unless an
  /// earlier member has that name, and `name` now finds the next member of
  /// that name, if any. Finding that one scans the members after this one,
  /// so a rename costs time linear in them at most; the index itself changes
  /// in logarithmic time.
  bool RenameField(TzuJSONname name, TzuJSONname new_name);
  /// Renames the member at `position` as `RenameField` does and returns
  /// true; false, changing nothing, when the position is out of range or the
  /// entry is absent or no member node.
  bool RenameFieldAt(std::int32_t position, TzuJSONname new_name);
  /// Frees the first member named `name`, keeping the order of the others
  /// (as `EraseChild` does, in time linear in the members after it and in
  /// the names of the index, which is updated in place, not rebuilt), and
  /// returns true; false when no member has that name. The member has left
  /// the object, and the index, before it is freed.
  bool RemoveField(TzuJSONname name);
  /// Removes the first member named `name` as `RemoveField` does and returns
  /// its value, which the caller now owns; null when no member has that name
  /// (or when it had no value; the member is removed either way).
  [[nodiscard]] std::unique_ptr<TzuJSONbase> DetachField(TzuJSONname name);
  /// Inserts a member named `name` holding `MakeNode(value)` at `position`
  /// (0 to `ChildCount()`), moving later members a place back, as
  /// `InsertChild` does, and returns `position`; -1, changing nothing, for a
  /// null node, the object itself (released, not freed) or a position out
  /// of range (the node is then freed).
  ///
  /// The value always goes through `MakeNode`, also with a UTF-16 name, and
  /// so does not always make the node the designed `AddField` of a UTF-16
  /// name makes: `true` is a boolean here, the number 1 there, and bytes are
  /// UTF-8 here, ANSI (Windows-1252) there. `AddField(u"on", true)` and
  /// `InsertField(0, u"on", true)` give different members; for the same
  /// node in both, hand over `MakeNode(value)` or a node of your own.
  template <typename Value>
  std::int32_t InsertField(std::int32_t position, TzuJSONname name,
                           Value&& value);
  /// Stores `MakeNode(value)` as the value of the first member named `name`,
  /// freeing the old value once the new one stands in its place (the very
  /// value already there is kept), or adds a member at the end when there is
  /// none; returns the member's position. -1, changing nothing, for a null
  /// node or the object itself (released, not freed). Costs a search by
  /// name.
  ///
  /// As with `InsertField`, the value goes through `MakeNode` whatever the
  /// name's form, unlike the designed `AddField` of a UTF-16 name:
  /// `SetField(u"on", true)` stores a boolean where `AddField(u"on", true)`
  /// adds the number 1, and `SetField(u"city", "Z\xC3\xBCrich")` reads the
  /// bytes as UTF-8 (Zürich) where `AddField` reads each as one ANSI
  /// character. Hand over `MakeNode(value)`, or a node, to choose the node
  /// yourself.
  template <typename Value>
  std::int32_t SetField(TzuJSONname name, Value&& value);

  void EraseChild(std::int32_t position) override;
  [[nodiscard]] std::unique_ptr<TzuJSONbase> DetachChild(
      std::int32_t position) override;
  std::int32_t InsertChild(std::int32_t position,
                           std::unique_ptr<TzuJSONbase> node) override;

  /// Returns the name index, brought up to date with the members first. The
  /// object keeps ownership.
  [[nodiscard]] const TzuBalTree& NameIndex() const {
    RefreshNameIndex();
    return FNameIndex;
  }

  /// Whether adding a member enters its name into the index and searches by
  /// name use it; set once, by the constructor.
  // Declared first: it then fills the padding after the list's own fields,
  // and an object fits a 64-byte node block.
  bool FIndexed;
  /// The name index: each name with the position of its first member.
  /// Empty when `FIndexed` is false. Read it through `NameIndex`, which
  /// brings it up to date first; read directly, a stale index may be in the
  /// middle of another thread's rebuild.
  // Mutable: a search by name may rebuild the index, which changes nothing a
  // caller can see but the index's own shape.
  mutable TzuBalTree FNameIndex;

 private:
  // Appends `member`, name and value set, and enters its name into the
  // index; on an exception the object is as it was and `member` is freed.
  std::int32_t AddMember(std::unique_ptr<TzuJSONobjectmethod> member);
  // The non-template bodies of the template forms above.
  std::int32_t AddNamedNode(TzuJSONname name,
                            std::unique_ptr<TzuJSONbase> value);
  std::int32_t InsertNamedNode(std::int32_t position, TzuJSONname name,
                               std::unique_ptr<TzuJSONbase> value);
  std::int32_t SetNamedNode(TzuJSONname name,
                            std::unique_ptr<TzuJSONbase> value);
  // Adds the name/value pairs of `Make`, in order.
  template <typename Name, typename Value, typename... Rest>
  void AddPairs(Name&& name, Value&& value, Rest&&... rest);

  // Rebuilds a stale index of an indexed object: every member's name with
  // its position, in order, so each name keeps its first member. On
  // std::bad_alloc the index stays marked stale and the next call retries.
  // Safe to call from many threads at once.
  void RefreshNameIndex() const;
  // The rebuild itself, under a lock; RefreshNameIndex has found the index
  // stale.
  void RebuildNameIndex() const;
};

/// A member node: one name/value pair of an object. It owns its value.
class TzuJSONobjectmethod : public TzuJSONbase {
 public:
  /// Makes a member with the empty name and no value.
  TzuJSONobjectmethod() = default;
  ~TzuJSONobjectmethod() override;

  /// The member's value node, owned; null when it has none (the generator
  /// then writes the name and the colon alone).
  std::unique_ptr<TzuJSONbase> FMemberValue;
  /// Returns the name as standard UTF-8 (an unpaired surrogate as U+FFFD).
  [[nodiscard]] std::string UTF8Name() const;

  /// The member's name, UTF-16 code units, in a `WideString` as `FText` is
  /// (a name of up to 14 units takes no heap block; it reads as a
  /// `std::u16string_view`, `.str()` gives a `std::u16string`). Writing it
  /// directly on a member of an object leaves the object's name index
  /// stale: rename through `TzuJSONobject::RenameField` or `RenameFieldAt`.
  WideString FMemberName;
};

// Making nodes from C++ values: `MakeNode` turns each value the builders
// (`TzuJSONlist::Make`, `TzuJSONobject::Make`) and the UTF-8 `AddField`,
// `InsertField` and `SetField` take into a node. A node (a
// `std::unique_ptr` to any node class) passes through as it is, a null one
// included.

/// Returns `node` itself.
template <typename T>
requires std::derived_from<T, TzuJSONbase>
[[nodiscard]] std::unique_ptr<T> MakeNode(std::unique_ptr<T> node) noexcept {
  return node;
}
/// Returns a boolean node.
[[nodiscard]] std::unique_ptr<TzuJSONboolean> MakeNode(bool value);
/// Returns a null node.
[[nodiscard]] std::unique_ptr<TzuJSONnull> MakeNode(std::nullptr_t);
/// Returns a number node holding the integer exactly (the 80-bit value holds
/// every 64-bit integer).
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char> &&
         !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
         !std::same_as<T, char16_t> && !std::same_as<T, char32_t>)
    [[nodiscard]] std::unique_ptr<TzuJSONnumber> MakeNode(T value) {
  return TzuJSONnumber::Make(static_cast<long double>(value));
}
/// Returns a number node holding the value exactly. A double keeps its
/// binary value: 0.1 is 0.1000000000000000055511151231257827..., which
/// standard text writes in full; write 0.1L for the 80-bit value nearest to
/// one tenth, which it writes as "0.1".
template <std::floating_point T>
[[nodiscard]] std::unique_ptr<TzuJSONnumber> MakeNode(T value) {
  return TzuJSONnumber::Make(static_cast<long double>(value));
}
/// Returns a string node of UTF-8 `text` (`TzuJSONstring::Make`: throws
/// `EConvertError` for bytes that are not UTF-8).
[[nodiscard]] std::unique_ptr<TzuJSONstring> MakeNode(std::string_view text);
[[nodiscard]] std::unique_ptr<TzuJSONstring> MakeNode(std::u8string_view text);
/// Returns a string node of UTF-16 units.
[[nodiscard]] std::unique_ptr<TzuJSONstring> MakeNode(std::u16string_view text);
// Literals and character pointers: exact forms, because a pointer converts to
// bool before any string view. A null pointer is the empty text.
[[nodiscard]] std::unique_ptr<TzuJSONstring> MakeNode(const char* text);
[[nodiscard]] std::unique_ptr<TzuJSONstring> MakeNode(const char8_t* text);
[[nodiscard]] std::unique_ptr<TzuJSONstring> MakeNode(const char16_t* text);
/// Any other pointer (a raw node pointer too: hand over a `std::unique_ptr`)
/// and single characters are refused at compile time. A pointer to
/// characters that are not const (a buffer of the caller's) takes the forms
/// above.
template <typename T>
requires(!std::same_as<T, char> && !std::same_as<T, char8_t> &&
         !std::same_as<T, char16_t>) void MakeNode(T* pointer) = delete;
template <typename T>
requires(std::same_as<T, char> || std::same_as<T, wchar_t> ||
         std::same_as<T, char8_t> || std::same_as<T, char16_t> ||
         std::same_as<T, char32_t>) void MakeNode(T character) = delete;

template <typename... Values>
std::unique_ptr<TzuJSONlist> TzuJSONlist::Make(Values&&... values) {
  auto list = std::make_unique<TzuJSONlist>();
  (list->AppendChild(MakeNode(std::forward<Values>(values))), ...);
  return list;
}

template <typename... NamesAndValues>
std::unique_ptr<TzuJSONobject> TzuJSONobject::Make(
    NamesAndValues&&... names_and_values) {
  static_assert(sizeof...(NamesAndValues) % 2 == 0,
                "TzuJSONobject::Make takes names and values in pairs");
  auto object = std::make_unique<TzuJSONobject>(/*indexed=*/true);
  if constexpr (sizeof...(NamesAndValues) > 0) {
    object->AddPairs(std::forward<NamesAndValues>(names_and_values)...);
  }
  return object;
}

template <typename Name, typename Value, typename... Rest>
void TzuJSONobject::AddPairs(Name&& name, Value&& value, Rest&&... rest) {
  AddNamedNode(TzuJSONname(name), MakeNode(std::forward<Value>(value)));
  if constexpr (sizeof...(Rest) > 0) {
    AddPairs(std::forward<Rest>(rest)...);
  }
}

template <typename Value>
std::int32_t TzuJSONobject::AddField(std::string_view name, Value&& value) {
  return AddNamedNode(name, MakeNode(std::forward<Value>(value)));
}
template <typename Value>
std::int32_t TzuJSONobject::AddField(std::u8string_view name, Value&& value) {
  return AddNamedNode(name, MakeNode(std::forward<Value>(value)));
}
template <typename Value>
std::int32_t TzuJSONobject::InsertField(std::int32_t position, TzuJSONname name,
                                        Value&& value) {
  return InsertNamedNode(position, name, MakeNode(std::forward<Value>(value)));
}
template <typename Value>
std::int32_t TzuJSONobject::SetField(TzuJSONname name, Value&& value) {
  return SetNamedNode(name, MakeNode(std::forward<Value>(value)));
}

/// Returns `node` as a `T`, or null when `node` is null; throws
/// `EInvalidCast` ("Invalid class typecast") for a node of another class.
template <typename T>
[[nodiscard]] T* As(TzuJSONbase* node) {
  if (node == nullptr) return nullptr;
  T* result = dynamic_cast<T*>(node);
  if (result == nullptr) throw EInvalidCast();
  return result;
}
template <typename T>
[[nodiscard]] const T* As(const TzuJSONbase* node) {
  if (node == nullptr) return nullptr;
  const T* result = dynamic_cast<const T*>(node);
  if (result == nullptr) throw EInvalidCast();
  return result;
}

/// Hands the node blocks that the calling thread keeps for reuse back to the
/// pool, and gives the empty slabs the pool keeps (up to 8 MiB) back to the
/// heap. Never needed for correctness; for a program that is done with
/// documents for a while, or a test that counts what the heap holds. A
/// new-handler that frees documents to make room should call it afterwards:
/// the emptied slabs would otherwise stay with the pool, not the heap.
void TrimNodeCache() noexcept;

}  // namespace zu

#endif  // UZUJSON_NODES_H_
