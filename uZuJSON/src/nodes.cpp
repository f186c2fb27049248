// nodes.cpp - construction, child lists, members and destruction of nodes.
#include "uZuJSON/nodes.h"

#include <atomic>
#include <new>
#include <utility>

#include "name_units.h"
#include "node_class.h"
#include "zu/detail/text_units.h"
#include "zu/text.h"

namespace zu {
namespace {

using ItemList = TzuJSONcustomlist::ItemList;

// Moves what `node` owns (the children of a list or object, the value of a
// member) to the end of `items`, after `node` itself, and returns true; the
// caller has just taken `node`, not null, from the end of `items`. Returns
// false, with nothing moved, when `node` can simply be freed: it owns
// nothing, it is a member whose value owns nothing, or no room could be made.
//
// Popping the entries back from the end then frees the children from the last
// to the first, then `node` (empty by then), exactly the order a recursive
// destruction gives, but with no recursion on the call stack. A member whose
// value owns nothing frees it in its own destructor, in the same order: its
// name is cleared, then the value freed, then the member.
bool SpillOwned(ItemList& items, std::unique_ptr<TzuJSONbase>& node) noexcept {
  const detail::NodeParts parts = detail::PartsOf(*node);
  if (TzuJSONcustomlist* list = parts.List) {
    const std::int32_t count = list->FItems.Count();
    if (count == 0) return false;
    try {
      items.EnsureCapacity(static_cast<std::size_t>(items.Count()) +
                           static_cast<std::size_t>(count) + 1);
    } catch (const std::bad_alloc&) {
      return false;  // the node frees its own children instead
    }
    items.Add(std::move(node));
    for (auto& child : list->FItems) items.Add(std::move(child));
    list->FItems.Clear();
    return true;
  }
  if (TzuJSONobjectmethod* member = parts.Member) {
    member->FMemberName.clear();  // a member clears its name before its value
    const TzuJSONbase* value = member->FMemberValue.get();
    if (value == nullptr || detail::IsPlainScalar(*value)) return false;
    try {
      items.EnsureCapacity(static_cast<std::size_t>(items.Count()) + 2);
    } catch (const std::bad_alloc&) {
      return false;
    }
    items.Add(std::move(node));
    items.Add(std::move(member->FMemberValue));
    return true;
  }
  return false;
}

}  // namespace

// ---- TzuJSONbase ----------------------------------------------------------

TzuJSONbase::~TzuJSONbase() = default;

TzuJSONbase* TzuJSONbase::ChildAt(std::int32_t /*position*/) const noexcept {
  return nullptr;
}

void TzuJSONbase::ReplaceChild(std::int32_t /*position*/,
                               std::unique_ptr<TzuJSONbase>&& /*node*/) {}

std::int32_t TzuJSONbase::ChildCount() const noexcept { return 0; }

TzuJSONkind TzuJSONbase::Kind() const noexcept { return TzuJSONkind::jsBase; }

std::string TzuJSONbase::KindName() const {
  return std::string(detail::KindNameOf(detail::NodeClass::kBase));
}

// ---- scalar nodes -----------------------------------------------------------

TzuJSONnumber::~TzuJSONnumber() = default;

std::unique_ptr<TzuJSONnumber> TzuJSONnumber::Make(long double value) {
  auto node = std::make_unique<TzuJSONnumber>();
  node->FNumber = value;
  return node;
}

TzuJSONkind TzuJSONnumber::Kind() const noexcept {
  return TzuJSONkind::jsNumber;
}

std::string TzuJSONnumber::KindName() const {
  return std::string(detail::KindNameOf(detail::NodeClass::kNumber));
}

TzuJSONstring::~TzuJSONstring() = default;

std::unique_ptr<TzuJSONstring> TzuJSONstring::Make(WideString text) {
  auto node = std::make_unique<TzuJSONstring>();
  node->FText = std::move(text);
  return node;
}

TzuJSONkind TzuJSONstring::Kind() const noexcept {
  return TzuJSONkind::jsString;
}

std::string TzuJSONstring::KindName() const {
  return std::string(detail::KindNameOf(detail::NodeClass::kString));
}

TzuJSONboolean::~TzuJSONboolean() = default;

TzuJSONkind TzuJSONboolean::Kind() const noexcept {
  return TzuJSONkind::jsBoolean;
}

std::string TzuJSONboolean::KindName() const {
  return std::string(detail::KindNameOf(detail::NodeClass::kBoolean));
}

TzuJSONnull::~TzuJSONnull() = default;

TzuJSONkind TzuJSONnull::Kind() const noexcept { return TzuJSONkind::jsNull; }

std::string TzuJSONnull::KindName() const {
  return std::string(detail::KindNameOf(detail::NodeClass::kNull));
}

// ---- TzuJSONcustomlist ----------------------------------------------------

TzuJSONcustomlist::~TzuJSONcustomlist() {
  FreeChildren();
  FItems.ReleaseStorage();
}

void TzuJSONcustomlist::FreeChildren() noexcept {
  while (FItems.Count() > 0) {
    std::unique_ptr<TzuJSONbase> last = std::move(FItems[FItems.Count() - 1]);
    FItems.DropLast();
    if (last && !SpillOwned(FItems, last)) last.reset();
  }
}

TzuJSONbase* TzuJSONcustomlist::ChildAt(std::int32_t position) const noexcept {
  if (position < 0 || position >= ChildCount()) return nullptr;
  return FItems[position].get();
}

void TzuJSONcustomlist::ReplaceChild(std::int32_t position,
                                     std::unique_ptr<TzuJSONbase>&& node) {
  // The container itself would make the tree a cycle, which no walk of it
  // ends: refused like a position out of range, `node` left untouched.
  if (position < 0 || position >= ChildCount() || node.get() == this) return;
  std::unique_ptr<TzuJSONbase>& slot = FItems[position];
  if (slot.get() == node.get()) {
    // The very node already stands there: keep it in place instead of freeing
    // what is then stored, and take it from the caller's pointer.
    (void)node.release();
    return;
  }
  // Relaxed: this call has the object to itself; whatever hands the object
  // to readers afterwards publishes the flag with the change.
  FIndexStale.store(1, std::memory_order_relaxed);
  slot = std::move(node);  // frees the old child
}

std::int32_t TzuJSONcustomlist::ChildCount() const noexcept {
  return FItems.Count();
}

TzuJSONbase* TzuJSONcustomlist::NamedChildAt(std::int32_t position,
                                             std::string& name) {
  name = IntToStr(position);
  return ChildAt(position);
}

std::int32_t TzuJSONcustomlist::AppendChild(std::unique_ptr<TzuJSONbase> node) {
  if (!node) return -1;
  if (node.get() == this) {
    // A list holding itself would be a cycle. It cannot be freed from inside
    // its own call either: whoever owned it before the call keeps it.
    (void)node.release();
    return -1;
  }
  return FItems.Add(std::move(node));
}

void TzuJSONcustomlist::RemoveChild(std::int32_t position) {
  const std::int32_t count = ChildCount();
  if (position < 0 || position >= count) return;
  // Take the child out before freeing it, so the list is consistent even if
  // freeing it has to reach back into the tree.
  std::unique_ptr<TzuJSONbase> removed = std::move(FItems[position]);
  if (position != count - 1) FItems[position] = std::move(FItems[count - 1]);
  FItems.DropLast();
  FIndexStale.store(1, std::memory_order_relaxed);
}

std::int32_t TzuJSONcustomlist::IndexOfChild(
    const TzuJSONbase* node) const noexcept {
  const std::int32_t count = FItems.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    if (FItems[i].get() == node) return i;
  }
  return -1;
}

// ---- TzuJSONlist ----------------------------------------------------------

TzuJSONlist::~TzuJSONlist() = default;

TzuJSONkind TzuJSONlist::Kind() const noexcept { return TzuJSONkind::jsList; }

std::string TzuJSONlist::KindName() const {
  return std::string(detail::KindNameOf(detail::NodeClass::kList));
}

// ---- TzuJSONobject --------------------------------------------------------

namespace {

// An object cannot hold itself as a member's value: that would be a cycle.
// Releases `value` without freeing it (whoever owned the object before the
// call keeps it) and returns true for the object itself.
bool RefusedAsOwnValueOf(const TzuJSONobject* object,
                         std::unique_ptr<TzuJSONbase>& value) noexcept {
  if (value.get() != object) return false;
  (void)value.release();
  return true;
}

// A string node of `text` through the ANSI code page, converted straight
// into the node's text: no string in between, and no heap block at all for
// a text of up to 14 bytes.
std::unique_ptr<TzuJSONstring> AnsiStringNode(std::string_view text) {
  auto node = std::make_unique<TzuJSONstring>();
  (void)detail::DecodeExactly<WideString::kInlineCapacity>(
      text.size(), node->FText, [text](char16_t* room) {
        detail::AnsiUnits(text, room);
        return room + text.size();
      });
  return node;
}

}  // namespace

TzuJSONobject::TzuJSONobject(bool indexed) : FIndexed(indexed) {}

TzuJSONobject::~TzuJSONobject() {
  // The members go first, then the list storage, and the name index last
  // (it is destroyed with the object's own fields, after this body).
  FreeChildren();
  FItems.ReleaseStorage();
}

TzuJSONkind TzuJSONobject::Kind() const noexcept {
  return TzuJSONkind::jsObject;
}

std::string TzuJSONobject::KindName() const {
  return std::string(detail::KindNameOf(detail::NodeClass::kObject));
}

std::int32_t TzuJSONobject::AddMember(
    std::unique_ptr<TzuJSONobjectmethod> member) {
  const TzuJSONobjectmethod* added = member.get();
  const std::int32_t position = AppendChild(std::move(member));
  // A repeated name is refused by the index, which keeps the first position;
  // the new member stays in the list all the same. Only a subclass's
  // AppendChild can refuse the member, and then there is nothing to enter.
  if (FIndexed && position >= 0) {
    try {
      FNameIndex.Insert(added->FMemberName, position);
    } catch (...) {
      FItems.DropLast();  // out of memory: leave the object as it was
      throw;
    }
  }
  return position;
}

std::int32_t TzuJSONobject::AddField(std::u16string_view name,
                                     std::unique_ptr<TzuJSONbase> value) {
  if (!value) return -1;
  if (RefusedAsOwnValueOf(this, value)) return -1;
  auto member = std::make_unique<TzuJSONobjectmethod>();
  // Constructed and moved in rather than assigned: for a name of up to 14
  // units that is all inline code, where `assign` is a call.
  member->FMemberName = WideString(name);
  member->FMemberValue = std::move(value);
  return AddMember(std::move(member));
}

std::int32_t TzuJSONobject::AddField(std::u16string_view name,
                                     std::string_view value) {
  return AddField(name, AnsiStringNode(value));
}

std::int32_t TzuJSONobject::AddField(std::u16string_view name,
                                     std::int32_t value) {
  return AddField(name, TzuJSONnumber::Make(static_cast<long double>(value)));
}

// A string made for the call: its units are copied as a view's are (the
// member's WideString has storage of its own), and the string frees its
// own after the call.

std::int32_t TzuJSONobject::AddField(std::u16string&& name,
                                     std::unique_ptr<TzuJSONbase> value) {
  return AddField(std::u16string_view(name), std::move(value));
}

std::int32_t TzuJSONobject::AddField(std::u16string&& name,
                                     std::string_view value) {
  return AddField(std::u16string_view(name), value);
}

std::int32_t TzuJSONobject::AddField(std::u16string&& name,
                                     std::int32_t value) {
  return AddField(std::u16string_view(name), value);
}

// Zero-terminated names go to the view forms; null is the empty name.

std::int32_t TzuJSONobject::AddField(const char16_t* name,
                                     std::unique_ptr<TzuJSONbase> value) {
  return AddField(
      name == nullptr ? std::u16string_view() : std::u16string_view(name),
      std::move(value));
}

std::int32_t TzuJSONobject::AddField(const char16_t* name,
                                     std::string_view value) {
  return AddField(name, AnsiStringNode(value));
}

std::int32_t TzuJSONobject::AddField(const char16_t* name, std::int32_t value) {
  return AddField(name, TzuJSONnumber::Make(static_cast<long double>(value)));
}

// ---- TzuJSONobjectmethod --------------------------------------------------

TzuJSONobjectmethod::~TzuJSONobjectmethod() {
  FMemberName.clear();
  // A chain of members holding members is unwound here in a loop; any list or
  // object on the way frees its own children without recursion.
  std::unique_ptr<TzuJSONbase> value = std::move(FMemberValue);
  while (auto* member = detail::AsMember(value.get())) {
    member->FMemberName.clear();
    std::unique_ptr<TzuJSONbase> inner = std::move(member->FMemberValue);
    value = std::move(inner);
  }
}

}  // namespace zu
