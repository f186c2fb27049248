// nodes.h - the node classes of a JSON document tree.
//
// A document is a tree of nodes: numbers, strings, booleans and null, arrays
// (`TzuJSONlist`) and objects (`TzuJSONobject`), whose children are member
// nodes (`TzuJSONobjectmethod`), each a name with its value. A new node is
// the caller's until it is handed to a parent; lookups lend nodes out, and
// freeing the root frees the whole tree:
//
// ```cpp
// auto city = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
// city->AddField(u"name", zu::TzuJSONstring::Make(u"Bern"));
// city->AddField(u"founded", 1191);  // a number node holding 1191
// auto rivers = std::make_unique<zu::TzuJSONlist>();
// rivers->AppendChild(zu::TzuJSONstring::Make(u"Aare"));
// city->AddField(u"rivers", std::move(rivers));  // the object owns it now
//
// std::int32_t founded = city->IntAt(city->IndexOfName(u"founded"));  // 1191
// zu::TzuJSONbase* list = city->FieldByName(u"rivers");  // borrowed
// std::u16string first = zu::As<zu::TzuJSONlist>(list)->WideStringAt(0);
// if (city->FieldByName(u"mayor") == nullptr) { /* no such member */ }
// ```
#ifndef UZUJSON_NODES_H_
#define UZUJSON_NODES_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "uZuJSON/bal_tree.h"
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
  /// Returns a new string node holding `text`.
  [[nodiscard]] static std::unique_ptr<TzuJSONstring> Make(std::u16string text);
  /// Gives an `OleStr` copy of the text (an empty text too, never `Null`).
  void ReadValue(Variant& value) const override;
  /// Sets the text to `value.ToOleStr()`.
  void WriteValue(const Variant& value) override;
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;

  /// The text, UTF-16 code units (see uZuJSON/utf8.h for UTF-8).
  std::u16string FText;
};

/// A boolean node. `FFlag` is one byte: any non-zero value reads as true, and
/// the library itself stores only 1 or 0 (false after construction).
class TzuJSONboolean : public TzuJSONbase {
 public:
  /// Makes a boolean node holding false.
  TzuJSONboolean() = default;
  ~TzuJSONboolean() override;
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
  /// Returns the string child's text through the ANSI code page.
  [[nodiscard]] virtual std::string StringAt(std::int32_t position) const;
  /// Returns the string child's text.
  [[nodiscard]] virtual std::u16string WideStringAt(
      std::int32_t position) const;
  /// Returns the number child's value as a double; throws `EOverflow` for a
  /// value beyond the double range.
  [[nodiscard]] virtual double DoubleAt(std::int32_t position) const;
  /// Returns the boolean child's value.
  [[nodiscard]] virtual bool BooleanAt(std::int32_t position) const;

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

/// An array node.
class TzuJSONlist : public TzuJSONcustomlist {
 public:
  /// Makes an empty array.
  TzuJSONlist() = default;
  ~TzuJSONlist() override;
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;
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

  /// Returns `FieldByName(key.ToOleStr())` for a text key (`OleStr` or
  /// `String`); any other key follows the list's rule, so a numeric key gives
  /// the member node at that position, not its value.
  [[nodiscard]] TzuJSONbase* Lookup(const Variant& key) override;
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;

  /// Returns `FieldAt(position)` and sets `name` to `NameAt(position)`
  /// through the ANSI code page (empty when out of range). Throws
  /// `EInvalidCast` where `NameAt` does.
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
  /// one UTF-16 unit through the ANSI code page (Windows-1252).
  std::int32_t AddField(std::u16string_view name, std::string_view value);
  /// Adds a member holding a number node of `value`, held exactly.
  std::int32_t AddField(std::u16string_view name, std::int32_t value);

  // The three values above each come with two more forms of the name:
  // - `std::u16string&&`: the member takes over the string's storage. A name
  //   built for the call, as in `AddField(AnsiToWide(text), i)`, would
  //   otherwise be copied and freed at once: zujson-bench's loop of 100,002
  //   members took 14% longer that way in the perf suite's build workload,
  //   6% in zujson-bench's own insert phase.
  // - `const char16_t*`: a literal such as u"name" converts to both forms
  //   above, each a conversion by constructor, so the call would be
  //   ambiguous; it decays to this pointer without one, which wins. This form
  //   also gives a null pointer a meaning, the empty name, where
  //   `std::u16string_view` would read through it.
  // Names of other character types (UTF-8 as `std::string_view` or
  // `std::u8string_view`) can join as forms of their own without making any
  // call ambiguous: no string of char16_t converts to them, and no other
  // string to these.

  /// Adds a member named by `name`, taking over its storage; see above.
  std::int32_t AddField(std::u16string&& name,
                        std::unique_ptr<TzuJSONbase> value);
  /// Adds a string member, taking over `name`.
  std::int32_t AddField(std::u16string&& name, std::string_view value);
  /// Adds a number member, taking over `name`.
  std::int32_t AddField(std::u16string&& name, std::int32_t value);
  /// Adds a member named by zero-terminated characters (null: the empty
  /// name); see above.
  std::int32_t AddField(const char16_t* name,
                        std::unique_ptr<TzuJSONbase> value);
  /// Adds a string member named by zero-terminated characters.
  std::int32_t AddField(const char16_t* name, std::string_view value);
  /// Adds a number member named by zero-terminated characters.
  std::int32_t AddField(const char16_t* name, std::int32_t value);

  /// Returns the position of the first member named exactly `name` (same
  /// UTF-16 units, no case folding), or -1. Logarithmic on an indexed
  /// object, a scan in order on an unindexed one.
  [[nodiscard]] std::int32_t IndexOfName(std::u16string_view name) const;
  /// Returns the value node of the first member named `name`, or null.
  /// Borrowed.
  [[nodiscard]] TzuJSONbase* FieldByName(std::u16string_view name) const;
  /// Returns the name of the member at `position`; empty when the position is
  /// out of range or the entry is absent. Throws `EInvalidCast` when the
  /// child there is not a member node.
  [[nodiscard]] std::u16string NameAt(std::int32_t position) const;
  /// Returns `FieldByName(NameAt(position))`, or null when that name is
  /// empty. So a repeated name gives its first member's value whatever the
  /// position, and a member with an empty name is not reached by position.
  /// Costs a search by name.
  [[nodiscard]] TzuJSONbase* FieldAt(std::int32_t position) const;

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
  /// The member's name, UTF-16 code units.
  std::u16string FMemberName;
};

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
