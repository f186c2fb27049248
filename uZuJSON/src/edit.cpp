// edit.cpp - order-keeping edits of lists and objects, and the edits of
// objects by name, each keeping the name index exact as it goes.
//
// The index holds every name with the position of its first member. An edit
// changes only the entries it must:
// - a member leaves at p: the positions after p move one place forward; if
//   its name N was entered at p, N now belongs to the next member named N
//   (a scan from p), or leaves the index when there is none; the scan is
//   left out for a name the index never saw twice (`Repeated`), a mark
//   trusted only while the index's count of entries equals the list's (see
//   `Vouch`);
// - a member enters at p: the positions from p on move one place back; its
//   name N is entered at p unless a member before p has it already (the
//   index says so: N is then entered at a position below p);
// - a rename at p is a leave and an entry at the same place, with no
//   positions moved.
// An index that `RemoveChild` or `ReplaceChild` marked stale is left as it
// is: these edits change only the members then (finding names by a scan),
// and the next search by name rebuilds the index from the members, which
// gives the same entries. None of them marks the index stale.
//
// Like every edit, these are not const: the caller's lock (or some other
// handover) keeps every other thread away from the tree meanwhile, so they
// read the stale flag relaxed and never take the rebuild lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "name_units.h"
#include "node_class.h"
#include "uZuJSON/nodes.h"

namespace zu {

// ---- lists ------------------------------------------------------------------

std::unique_ptr<TzuJSONbase> TzuJSONcustomlist::DetachChild(
    std::int32_t position) {
  if (position < 0 || position >= FItems.Count()) return nullptr;
  return FItems.Extract(position);
}

void TzuJSONcustomlist::EraseChild(std::int32_t position) {
  // The child has left the list by the time it is freed.
  std::unique_ptr<TzuJSONbase> removed = DetachChild(position);
}

std::int32_t TzuJSONcustomlist::InsertChild(std::int32_t position,
                                            std::unique_ptr<TzuJSONbase> node) {
  if (!node) return -1;
  if (node.get() == this) {
    // As AppendChild: whoever owned the list before the call keeps it.
    (void)node.release();
    return -1;
  }
  if (position < 0 || position > FItems.Count()) return -1;
  return FItems.Insert(position, std::move(node));
}

// ---- objects ----------------------------------------------------------------

namespace {

const TzuJSONobjectmethod* MemberAt(const TzuJSONcustomlist::ItemList& items,
                                    std::int32_t position) noexcept {
  return detail::AsMember(items[position].get());
}

// The first position from `from` on of a member named `name`, or -1.
std::int32_t ScanForName(const TzuJSONcustomlist::ItemList& items,
                         std::u16string_view name, std::int32_t from) noexcept {
  const std::int32_t count = items.Count();
  for (std::int32_t i = from; i < count; ++i) {
    const TzuJSONobjectmethod* member = MemberAt(items, i);
    if (member != nullptr && member->FMemberName == name) return i;
  }
  return -1;
}

// Whether a member among `items` holds `value`: a scan, made only when an
// edit fails.
bool HoldsAsValue(const TzuJSONcustomlist::ItemList& items,
                  const TzuJSONbase* value) noexcept {
  for (std::int32_t i = 0; i < items.Count(); ++i) {
    const TzuJSONobjectmethod* member = MemberAt(items, i);
    if (member != nullptr && member->FMemberValue.get() == value) return true;
  }
  return false;
}

// The edits' view of an object's index: whether they keep it (an indexed
// object whose index is current), and where the first member of a name is.
class IndexKeeper {
 public:
  explicit IndexKeeper(TzuJSONobject& object,
                       const std::atomic<std::uint8_t>& stale) noexcept
      : FObject(object),
        FKept(object.FIndexed && stale.load(std::memory_order_relaxed) == 0) {}

  [[nodiscard]] bool Kept() const noexcept { return FKept; }

  // The position of the first member named `name`, or -1: from the index
  // when it is kept, by a scan otherwise.
  [[nodiscard]] std::int32_t First(std::u16string_view name) const noexcept {
    if (FKept) return FObject.FNameIndex.Find(name);
    return ScanForName(FObject.FItems, name, 0);
  }

  // The member named `name` at `position`, still in the list, is about to
  // leave it (or to lose the name); returns the position the name then
  // belongs to, counted before the change: -1 when it leaves the index, and
  // -2 when the index does not change for it.
  [[nodiscard]] std::int32_t HeirOf(std::u16string_view name,
                                    std::int32_t position) noexcept {
    if (!FKept || FObject.FNameIndex.Find(name) != position) return -2;
    // A name the index never saw twice has no later member: no scan. The
    // mark is read once the index vouches for it.
    if (Vouch() && !FObject.FNameIndex.Repeated(name)) return -1;
    return ScanForName(FObject.FItems, name, position + 1);
  }

  // Makes the index's Repeated marks trustworthy and returns true; false
  // when memory for the count runs out (the caller then scans). The marks
  // hold only for the entries the index was told of: a member that
  // AppendChild added, whose name an earlier member has, passed no Insert
  // and left its name unmarked. The index counts the entries it is told of
  // (every Insert, which AddField and these edits make, and the entries
  // these edits add or take away otherwise); while that count equals the
  // list's, every entry is accounted for. Otherwise, once after such an
  // append (and once in the life of a parsed object, whose index has no
  // count yet), one recount of every entry, logarithmic each, sets the
  // marks and the count right.
  [[nodiscard]] bool Vouch() noexcept {
    TzuBalTree& index = FObject.FNameIndex;
    const TzuJSONcustomlist::ItemList& items = FObject.FItems;
    const std::int32_t count = items.Count();
    if (index.Accounts(count)) return true;
    if (!index.BeginRecount()) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      const TzuJSONobjectmethod* member = MemberAt(items, i);
      if (member != nullptr) {
        index.RecountEntry(member->FMemberName, i);
      } else {
        index.CountEntries(1);
      }
    }
    return true;
  }

  // Notes that `delta` entries came in or left without an Insert.
  void CountEntries(std::int32_t delta) noexcept {
    if (FKept) FObject.FNameIndex.CountEntries(delta);
  }

  // Notes that a member after the first has `name`, which the index holds:
  // an Insert it refuses does that, and allocates nothing.
  void NoteRepeated(std::u16string_view name) noexcept {
    (void)FObject.FNameIndex.Insert(name, 0);
  }

  // Gives `name` to `heir` as HeirOf found it, after the positions from
  // `shift_from` on moved by `delta`.
  void Bequeath(std::u16string_view name, std::int32_t heir,
                std::int32_t shift_from, std::int32_t delta) noexcept {
    if (heir == -2) return;
    if (heir == -1) {
      FObject.FNameIndex.Remove(name);
    } else {
      FObject.FNameIndex.SetPosition(name,
                                     heir >= shift_from ? heir + delta : heir);
    }
  }

 private:
  TzuJSONobject& FObject;
  bool FKept;
};

}  // namespace

std::unique_ptr<TzuJSONbase> TzuJSONobject::DetachChild(std::int32_t position) {
  if (position < 0 || position >= FItems.Count()) return nullptr;
  IndexKeeper index(*this, FIndexStale);
  const TzuJSONobjectmethod* member = MemberAt(FItems, position);
  std::int32_t heir = -2;
  if (member != nullptr) heir = index.HeirOf(member->FMemberName, position);
  std::unique_ptr<TzuJSONbase> removed = FItems.Extract(position);
  index.CountEntries(-1);
  if (index.Kept()) {
    // The last entry leaving moves no position.
    if (position < FItems.Count()) FNameIndex.ShiftPositions(position + 1, -1);
    // The member is out of the list but still alive, name and all.
    if (member != nullptr)
      index.Bequeath(member->FMemberName, heir, position, -1);
  }
  return removed;
}

void TzuJSONobject::EraseChild(std::int32_t position) {
  // Freed once the list and the index no longer hold it.
  std::unique_ptr<TzuJSONbase> removed = TzuJSONobject::DetachChild(position);
}

std::int32_t TzuJSONobject::InsertChild(std::int32_t position,
                                        std::unique_ptr<TzuJSONbase> node) {
  if (!node) return -1;
  if (node.get() == this) {
    (void)node.release();
    return -1;
  }
  if (position < 0 || position > FItems.Count()) return -1;
  IndexKeeper index(*this, FIndexStale);
  const TzuJSONobjectmethod* member = detail::AsMember(node.get());
  if (!index.Kept()) return FItems.Insert(position, std::move(node));
  const std::u16string_view name =
      member != nullptr ? std::u16string_view(member->FMemberName) : u"";
  const std::int32_t first = member != nullptr ? index.First(name) : -2;
  FItems.Insert(position, std::move(node));  // on bad_alloc the node is freed
  if (member != nullptr && first == -1) {
    // The one step of the index that may throw comes first, so that a
    // failure has only the list to put back: the node, taken back out, is
    // freed.
    try {
      FNameIndex.Insert(name, position);
    } catch (...) {
      std::unique_ptr<TzuJSONbase> taken_back = FItems.Extract(position);
      throw;
    }
  }
  // Every later entry moved, whatever the new one is (and the new name with
  // them, which goes back to `position` below); an entry appended moves none.
  if (position + 1 < FItems.Count()) FNameIndex.ShiftPositions(position, 1);
  if (member == nullptr) {
    index.CountEntries(1);  // no name enters, and no Insert counts it
    return position;
  }
  if (first == -1 || first >= position) {
    FNameIndex.SetPosition(name, position);
  }
  if (first != -1) index.NoteRepeated(name);  // one of the two comes later
  return position;
}

bool TzuJSONobject::RenameFieldAt(std::int32_t position, TzuJSONname new_name) {
  if (position < 0 || position >= FItems.Count()) return false;
  auto* member = detail::AsMember(FItems[position].get());
  if (member == nullptr) return false;
  WideString stored = detail::StoredName(new_name);  // may throw
  if (stored == member->FMemberName) return true;
  IndexKeeper index(*this, FIndexStale);
  if (index.Kept()) {
    // Where the old name goes, found while the index still tells of the
    // member under it (a recount there must see the entries as they are).
    const std::int32_t heir = index.HeirOf(member->FMemberName, position);
    // Then the new name: it is the one step that may throw, and nothing
    // has changed yet.
    const std::int32_t first = FNameIndex.Find(stored);
    if (first == -1) {
      FNameIndex.Insert(stored, position);
    } else {
      if (first > position) FNameIndex.SetPosition(stored, position);
      index.NoteRepeated(stored);
    }
    // The Insert counted the member, which the index counted already.
    index.CountEntries(-1);
    index.Bequeath(member->FMemberName, heir, position, 0);
  }
  member->FMemberName = std::move(stored);
  return true;
}

bool TzuJSONobject::RenameField(TzuJSONname name, TzuJSONname new_name) {
  const detail::SearchName search(name);
  if (!search.Valid()) return false;
  const std::int32_t position =
      IndexKeeper(*this, FIndexStale).First(search.Units());
  if (position < 0) return false;
  return RenameFieldAt(position, new_name);
}

bool TzuJSONobject::RemoveField(TzuJSONname name) {
  const detail::SearchName search(name);
  if (!search.Valid()) return false;
  const std::int32_t position =
      IndexKeeper(*this, FIndexStale).First(search.Units());
  if (position < 0) return false;
  TzuJSONobject::EraseChild(position);
  return true;
}

std::unique_ptr<TzuJSONbase> TzuJSONobject::DetachField(TzuJSONname name) {
  const detail::SearchName search(name);
  if (!search.Valid()) return nullptr;
  const std::int32_t position =
      IndexKeeper(*this, FIndexStale).First(search.Units());
  if (position < 0) return nullptr;
  std::unique_ptr<TzuJSONbase> removed = TzuJSONobject::DetachChild(position);
  auto* member = detail::AsMember(removed.get());
  // The member node goes; its value is the caller's.
  return member != nullptr ? std::move(member->FMemberValue) : nullptr;
}

std::int32_t TzuJSONobject::InsertNamedNode(
    std::int32_t position, TzuJSONname name,
    std::unique_ptr<TzuJSONbase> value) {
  if (!value) return -1;
  if (value.get() == this) {
    (void)value.release();
    return -1;
  }
  if (position < 0 || position > FItems.Count()) return -1;
  auto member = std::make_unique<TzuJSONobjectmethod>();
  member->FMemberName = detail::StoredName(name);
  member->FMemberValue = std::move(value);
  return InsertChild(position, std::move(member));
}

std::int32_t TzuJSONobject::SetNamedNode(TzuJSONname name,
                                         std::unique_ptr<TzuJSONbase> value) {
  if (!value) return -1;
  if (value.get() == this) {
    (void)value.release();
    return -1;
  }
  // Until the value stands in its place, `value` may be the very value a
  // member holds (which is kept, not freed): should the search for a long
  // name run out of memory, the object, not this call, keeps it.
  std::int32_t position = -1;
  try {
    const detail::SearchName search(name);
    if (search.Valid()) {
      position = IndexKeeper(*this, FIndexStale).First(search.Units());
    }
  } catch (...) {
    if (HoldsAsValue(FItems, value.get())) (void)value.release();
    throw;
  }
  if (position < 0) {
    // A new member at the end; a name that is not UTF-8 throws here.
    auto member = std::make_unique<TzuJSONobjectmethod>();
    member->FMemberName = detail::StoredName(name);
    member->FMemberValue = std::move(value);
    return AddMember(std::move(member));
  }
  auto* member = detail::AsMember(FItems.Get(position).get());
  if (member == nullptr) {
    // Only an index filled by hand points elsewhere than at a member.
    return -1;
  }
  if (member->FMemberValue.get() == value.get()) {
    // The very value already stands there: keep it, not free it.
    (void)value.release();
    return position;
  }
  member->FMemberValue = std::move(value);  // frees the old value
  return position;
}

}  // namespace zu
