// access.cpp - reading and writing node values, lookups by key and by name,
// and the typed accessors.
#include "uZuJSON/nodes.h"

#if defined(__unix__)
#include <pthread.h>
#endif

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

#include "node_class.h"
#include "node_pool.h"
#include "zu/detail/int64_range.h"
#include "zu/exceptions.h"
#include "zu/text.h"
#include "zu/variant.h"

namespace zu {
namespace {

// The least magnitude that no longer rounds to a finite double: the largest
// double plus half its unit in the last place. It is exact in 80 bits, and the
// tie rounds up (to even), so it overflows too.
constexpr long double kDoubleOverflow = (2.0L - 0x1p-53L) * 0x1p1023L;

using detail::kTwoTo63;  // the first double beyond the signed 64-bit range

// Truncates toward zero to 64 bits and keeps the low 32 bits, so 4294967297
// gives 1 and 2147483648 gives -2147483648.
std::int32_t TruncateToLow32(double value) {
  const double truncated = std::trunc(value);
  if (!(truncated >= -kTwoTo63 && truncated < kTwoTo63)) throw EInvalidOp();
  // Modular since C++20: the low 32 bits, read as signed.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(truncated));
}

// The typed accessors of lists and objects differ only in how they find the
// node; these read it. Each checks the class (null gives the default),
// reads the value into a temporary Variant and converts it.

std::int32_t IntOf(const TzuJSONbase* node) {
  const auto* number = As<TzuJSONnumber>(node);
  if (number == nullptr) return 0;
  Variant value;
  number->ReadValue(value);
  return TruncateToLow32(value.ToDouble());
}

double DoubleOf(const TzuJSONbase* node) {
  const auto* number = As<TzuJSONnumber>(node);
  if (number == nullptr) return 0.0;
  Variant value;
  number->ReadValue(value);
  return value.ToDouble();
}

std::string StringOf(const TzuJSONbase* node) {
  const auto* text = As<TzuJSONstring>(node);
  if (text == nullptr) return {};
  Variant value;
  text->ReadValue(value);
  return value.ToString();
}

std::u16string WideStringOf(const TzuJSONbase* node) {
  const auto* text = As<TzuJSONstring>(node);
  if (text == nullptr) return {};
  Variant value;
  text->ReadValue(value);
  return value.ToOleStr();
}

bool BooleanOf(const TzuJSONbase* node) {
  const auto* flag = As<TzuJSONboolean>(node);
  if (flag == nullptr) return false;
  Variant value;
  flag->ReadValue(value);
  return value.ToBoolean();
}

// Returns the entry as a member node, or null for an absent entry and for a
// child of another class, which a search by name never takes for a member.
const TzuJSONobjectmethod* MemberOf(const TzuJSONbase* entry) noexcept {
  return detail::AsMember(entry);
}

}  // namespace

// ---- values -----------------------------------------------------------------

void TzuJSONbase::ReadValue(Variant& value) const { value = Variant::Null(); }

void TzuJSONbase::WriteValue(const Variant& /*value*/) {}

void TzuJSONnumber::ReadValue(Variant& value) const {
  // Checked before the narrowing, which is undefined for a value beyond the
  // target's range. NaNs and infinities narrow as they are.
  if (std::isfinite(FNumber) && std::fabs(FNumber) >= kDoubleOverflow) {
    throw EOverflow();
  }
  // Rounds to the nearest double, ties to the even one, under the default
  // rounding mode.
  value = Variant::Double(static_cast<double>(FNumber));
}

void TzuJSONnumber::WriteValue(const Variant& value) {
  FNumber = static_cast<long double>(value.ToDouble());  // widening is exact
}

void TzuJSONstring::ReadValue(Variant& value) const {
  value = Variant::OleStr(FText.str());
}

void TzuJSONstring::WriteValue(const Variant& value) {
  FText = value.ToOleStr();
}

void TzuJSONboolean::ReadValue(Variant& value) const {
  value = Variant::Boolean(FFlag != 0);
}

void TzuJSONboolean::WriteValue(const Variant& value) {
  FFlag = value.ToBoolean() ? 1 : 0;
}

void TzuJSONnull::ReadValue(Variant& value) const { value = Variant::Null(); }

// ---- lookups by key -------------------------------------------------------

TzuJSONbase* TzuJSONbase::Lookup(const Variant& /*key*/) { return this; }

TzuJSONbase* TzuJSONcustomlist::Lookup(const Variant& key) {
  if (key.IsNumeric()) return ChildAt(key.ToInteger());
  return this;
}

TzuJSONbase* TzuJSONobject::Lookup(const Variant& key) {
  if (key.IsText()) return FieldByName(key.ToOleStr());
  return TzuJSONcustomlist::Lookup(key);
}

// ---- typed accessors ------------------------------------------------------

std::int32_t TzuJSONcustomlist::IntAt(std::int32_t position) const {
  return IntOf(ChildAt(position));
}

std::string TzuJSONcustomlist::StringAt(std::int32_t position) const {
  return StringOf(ChildAt(position));
}

std::u16string TzuJSONcustomlist::WideStringAt(std::int32_t position) const {
  return WideStringOf(ChildAt(position));
}

double TzuJSONcustomlist::DoubleAt(std::int32_t position) const {
  return DoubleOf(ChildAt(position));
}

bool TzuJSONcustomlist::BooleanAt(std::int32_t position) const {
  return BooleanOf(ChildAt(position));
}

std::int32_t TzuJSONobject::IntAt(std::int32_t position) const {
  return IntOf(FieldAt(position));
}

std::string TzuJSONobject::StringAt(std::int32_t position) const {
  return StringOf(FieldAt(position));
}

std::u16string TzuJSONobject::WideStringAt(std::int32_t position) const {
  return WideStringOf(FieldAt(position));
}

double TzuJSONobject::DoubleAt(std::int32_t position) const {
  return DoubleOf(FieldAt(position));
}

bool TzuJSONobject::BooleanAt(std::int32_t position) const {
  return BooleanOf(FieldAt(position));
}

// ---- members by name and by position --------------------------------------

namespace {

// The name `NameAt` gives, as a view of the member's own: empty out of range
// and for an absent entry, EInvalidCast for a child that is no member node.
std::u16string_view NameViewAt(const TzuJSONobject& object,
                               std::int32_t position) {
  if (position < 0 || position >= object.ChildCount()) return {};
  const auto* member = As<TzuJSONobjectmethod>(object.FItems[position].get());
  if (member == nullptr) return {};  // an absent entry has no name
  return member->FMemberName;
}

}  // namespace

TzuJSONbase* TzuJSONobject::NamedChildAt(std::int32_t position,
                                         std::string& name) {
  // FieldAt would read the name a second time; this gives the same result.
  const std::u16string_view member_name = NameViewAt(*this, position);
  name = WideToAnsi(member_name);
  return member_name.empty() ? nullptr : FieldByName(member_name);
}

std::int32_t TzuJSONobject::IndexOfName(std::u16string_view name) const {
  if (FIndexed) {
    RefreshNameIndex();
    return FNameIndex.Find(name);
  }
  const std::int32_t count = FItems.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    const TzuJSONobjectmethod* member = MemberOf(FItems[i].get());
    if (member != nullptr && member->FMemberName == name) return i;
  }
  return -1;
}

TzuJSONbase* TzuJSONobject::FieldByName(std::u16string_view name) const {
  const std::int32_t position = IndexOfName(name);
  if (position == -1) return nullptr;
  // The index is never stale here, so the read stays in range; it is still
  // the bounds-verified one, and a non-member found there through an index
  // filled by hand is still not read as a member.
  const TzuJSONobjectmethod* member = MemberOf(FItems.Get(position).get());
  return member != nullptr ? member->FMemberValue.get() : nullptr;
}

std::u16string TzuJSONobject::NameAt(std::int32_t position) const {
  return std::u16string(NameViewAt(*this, position));
}

TzuJSONbase* TzuJSONobject::FieldAt(std::int32_t position) const {
  // The member's own name, not a copy: the search changes no member, and a
  // rebuild of the index it may make reads the names without moving them.
  const std::u16string_view name = NameViewAt(*this, position);
  if (name.empty()) return nullptr;
  return FieldByName(name);
}

// ---- the index's rebuild ----------------------------------------------------
//
// Const calls may come from many threads at once, and a search on a stale
// index rebuilds it, so the rebuild is guarded. Who writes what:
// - RemoveChild and ReplaceChild (non-const: the caller keeps every other
//   user away) change FItems and store FIndexStale = 1.
// - A rebuild runs only under the lock that the object's address picks from
//   RebuildLocks. Under it, it reads FIndexStale again; if still 1 it
//   disposes of FNameIndex, fills it from FItems, and then stores
//   FIndexStale = 0 with release, still under the lock. FNameIndex is
//   written nowhere else while readers may be about (AddField and the
//   parser's insertions are non-const too).
// - Every reader loads FIndexStale with acquire before it touches
//   FNameIndex. Seeing 0, it reads the index without a lock: that load
//   synchronizes with the release store after the last rebuild (or with
//   whatever handed the object over, when no rebuild was ever needed), so
//   every write of that rebuild is visible, and none comes after it until a
//   non-const call. Seeing 1, it takes the lock; a thread that rebuilt in
//   the meantime released the same lock, so the re-check sees its 0 and its
//   index, and the index is rebuilt once.
// - A rebuild that throws std::bad_alloc never stores 0: the index stays
//   stale, no reader reads the half-built tree, and the next search starts
//   over.
// On x86 the acquire load is a plain load, so a search on a current index
// costs what it did. Objects share the locks, but while a rebuild holds one
// it calls no user code and takes no lock but the allocators' own (the node
// pool's and the heap's), which never wait for a rebuild lock in turn; so
// the sharing can only make two rebuilds wait for each other, never
// deadlock.
//
// fork(): a child must not inherit a rebuild lock held by a thread that does
// not exist there. Handlers registered while the program starts take every
// rebuild lock around a fork. Registered after the node pool's handlers,
// they run before them when a fork prepares: the locks are taken in the
// order a rebuild takes them, rebuild lock first, pool lock after.
namespace {

constexpr std::size_t kRebuildLocks = 64;

// One lock per cache line, so that rebuilds of different objects at once do
// not fight over a line.
struct alignas(64) RebuildLock {
  std::mutex Mutex;
};

// std::mutex has a constexpr constructor: the table is ready before any
// dynamic initialization, so a search from a static constructor is safe.
constinit std::array<RebuildLock, kRebuildLocks> RebuildLocks;

std::mutex& RebuildLockOf(const void* object) noexcept {
  // Nodes are 16-byte aligned pool blocks: skip the always-zero bits and fold
  // in higher ones, so neighbouring objects get different locks.
  const auto address = reinterpret_cast<std::uintptr_t>(object);
  return RebuildLocks[((address >> 4) ^ (address >> 10)) % kRebuildLocks].Mutex;
}

#if defined(__unix__)
void LockRebuildsForFork() noexcept {
  for (RebuildLock& lock : RebuildLocks) lock.Mutex.lock();
}

void UnlockRebuildsAfterFork() noexcept {
  for (RebuildLock& lock : RebuildLocks) lock.Mutex.unlock();
}

// Registered while the program starts, before any thread of its own: a
// registration on first use would sit behind a static's guard, which a fork
// amid it would leave the child held. The node pool is made first, so that
// its handlers are registered before these and these run before them.
[[maybe_unused]] const bool kRebuildLocksForkSafe =
    (detail::TrimNodePool(),
     pthread_atfork(LockRebuildsForFork, UnlockRebuildsAfterFork,
                    UnlockRebuildsAfterFork) == 0);
#endif

}  // namespace

void TzuJSONobject::RefreshNameIndex() const {
  if (!FIndexed || FIndexStale.load(std::memory_order_acquire) == 0) return;
  RebuildNameIndex();
}

void TzuJSONobject::RebuildNameIndex() const {
  const std::lock_guard<std::mutex> lock(RebuildLockOf(this));
  // Another reader may have rebuilt it while this one waited.
  if (FIndexStale.load(std::memory_order_relaxed) == 0) return;
  FNameIndex.DisposeAll();
  const std::int32_t count = FItems.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    const TzuJSONobjectmethod* member = MemberOf(FItems[i].get());
    // In order, so that a repeated name keeps its first position.
    if (member != nullptr) FNameIndex.Insert(member->FMemberName, i);
  }
  FIndexStale.store(0, std::memory_order_release);
}

}  // namespace zu
