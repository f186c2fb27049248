// nodes.h - the node classes of a JSON document tree.
#ifndef UZUJSON_NODES_H_
#define UZUJSON_NODES_H_

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "uZuJSON/bal_tree.h"
#include "zu/exceptions.h"
#include "zu/tlist.h"

namespace zu {

/// The kind code of a node, as `Kind` returns it.
enum class TzuJSONkind : std::uint8_t {
  jsBase = 0,
  jsNumber = 1,
  jsString = 2,
  jsBoolean = 3,
  jsNull = 4,
  jsList = 5,
  jsObject = 6,
};

/// Root of the node hierarchy: a node with no value and no children.
///
/// Nodes are neither copyable nor movable; they live on the heap, owned by
/// a `std::unique_ptr` or by their parent. Freeing a node frees the whole
/// tree below it, children from the last to the first, with no recursion on
/// the call stack however deep the tree is.
class TzuJSONbase {
 public:
  TzuJSONbase() = default;
  TzuJSONbase(const TzuJSONbase&) = delete;
  TzuJSONbase& operator=(const TzuJSONbase&) = delete;
  virtual ~TzuJSONbase();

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
  /// Returns the kind code; `jsBase` for the base class.
  [[nodiscard]] virtual TzuJSONkind Kind() const noexcept;
  /// Returns the kind's name as a byte string ("jsBase" ... "jsObject").
  [[nodiscard]] virtual std::string KindName() const;
};

// The 80-bit extended type of the number node.
static_assert(std::numeric_limits<long double>::digits == 64,
              "uZuJSON needs long double to be the x87 80-bit extended type");

/// A number node, holding an 80-bit extended value (0 after construction).
class TzuJSONnumber : public TzuJSONbase {
 public:
  TzuJSONnumber() = default;
  ~TzuJSONnumber() override;
  /// Returns a new number node holding `value` bit for bit.
  [[nodiscard]] static std::unique_ptr<TzuJSONnumber> Make(long double value);
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;

  long double FNumber = 0.0L;
};

/// A string node, holding UTF-16 text (empty after construction).
class TzuJSONstring : public TzuJSONbase {
 public:
  TzuJSONstring() = default;
  ~TzuJSONstring() override;
  /// Returns a new string node holding `text`.
  [[nodiscard]] static std::unique_ptr<TzuJSONstring> Make(std::u16string text);
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;

  std::u16string FText;
};

/// A boolean node. `FFlag` is one byte: any non-zero value reads as true, and
/// the library itself stores only 1 or 0 (false after construction).
class TzuJSONboolean : public TzuJSONbase {
 public:
  TzuJSONboolean() = default;
  ~TzuJSONboolean() override;
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;

  std::uint8_t FFlag = 0;
};

/// The null node.
class TzuJSONnull : public TzuJSONbase {
 public:
  TzuJSONnull() = default;
  ~TzuJSONnull() override;
  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;
};

/// Common base of arrays and objects: an ordered list of owned children,
/// where an entry may be null.
class TzuJSONcustomlist : public TzuJSONbase {
 public:
  using ItemList = TList<std::unique_ptr<TzuJSONbase>>;

  TzuJSONcustomlist() = default;
  ~TzuJSONcustomlist() override;

  [[nodiscard]] TzuJSONbase* ChildAt(
      std::int32_t position) const noexcept override;
  void ReplaceChild(std::int32_t position,
                    std::unique_ptr<TzuJSONbase>&& node) override;
  [[nodiscard]] std::int32_t ChildCount() const noexcept override;

  /// Returns the child at `position` and sets `name` to the position's
  /// decimal text ("7", "-1"), also when out of range; null when out of range.
  virtual TzuJSONbase* NamedChildAt(std::int32_t position, std::string& name);
  /// Appends `node` and returns its position; returns -1 and changes nothing
  /// when `node` is null. The list takes ownership.
  virtual std::int32_t AppendChild(std::unique_ptr<TzuJSONbase> node);
  /// Frees the child at `position` and moves the last entry into its place,
  /// so the list is one shorter: constant time, at the price of the order.
  /// A position out of range does nothing.
  virtual void RemoveChild(std::int32_t position);
  /// Returns the first position that holds this very node, or -1.
  [[nodiscard]] virtual std::int32_t IndexOfChild(
      const TzuJSONbase* node) const noexcept;

  ItemList FItems;

 protected:
  // Frees every child from the last to the first and leaves the list empty.
  void FreeChildren() noexcept;
};

/// An array node.
class TzuJSONlist : public TzuJSONcustomlist {
 public:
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
/// Both find the first member of a name.
class TzuJSONobject : public TzuJSONcustomlist {
 public:
  /// Makes an empty object; the name index exists whether or not `indexed`.
  explicit TzuJSONobject(bool indexed);
  ~TzuJSONobject() override;

  [[nodiscard]] TzuJSONkind Kind() const noexcept override;
  [[nodiscard]] std::string KindName() const override;

  /// Adds a member named `name` holding `value` and returns its position;
  /// returns -1 and changes nothing when `value` is null. Any name is
  /// accepted, an empty or repeated one included; a repeated name stays in
  /// the index with its first position.
  std::int32_t AddField(std::u16string_view name,
                        std::unique_ptr<TzuJSONbase> value);
  /// Adds a member holding a string node of `value`, each byte converted to
  /// one UTF-16 unit through the ANSI code page (Windows-1252).
  std::int32_t AddField(std::u16string_view name, std::string_view value);
  /// Adds a member holding a number node of `value`, held exactly.
  std::int32_t AddField(std::u16string_view name, std::int32_t value);

  /// Returns the name index. The object keeps ownership.
  [[nodiscard]] const TzuBalTree& NameIndex() const noexcept {
    return FNameIndex;
  }

  TzuBalTree FNameIndex;
  bool FIndexed;
};

/// A member node: one name/value pair of an object. It owns its value.
class TzuJSONobjectmethod : public TzuJSONbase {
 public:
  TzuJSONobjectmethod() = default;
  ~TzuJSONobjectmethod() override;

  std::unique_ptr<TzuJSONbase> FMemberValue;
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

}  // namespace zu

#endif  // UZUJSON_NODES_H_
