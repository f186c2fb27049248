// tree.cpp - whole-tree equality and deep copies, walked with a stack of
// open containers instead of recursion.
#include "uZuJSON/tree.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "node_class.h"
#include "uZuJSON/nodes.h"
#include "zu/detail/extended_fields.h"

namespace zu {
namespace {

// The library class a node compares and copies as (`detail::Classify`): its
// own class, or for a class of the caller's the library class it derives
// from. Unlike in the generator, the custom list and the base are classes of
// their own here, since a copy must keep them.
using detail::Classified;
using detail::Classify;
using detail::NodeClass;
using detail::Reach;

// The entries of a list, object or custom list, read as the generator reads
// them: straight from FItems for the library's own classes, through the
// virtual calls for a subclass.
struct Entries {
  const TzuJSONbase* Node;
  const TzuJSONcustomlist::ItemList* Items;  // null: use the virtual calls
  std::int32_t Count;

  [[nodiscard]] const TzuJSONbase* At(std::int32_t position) const {
    return Items != nullptr ? (*Items)[position].get()
                            : Node->ChildAt(position);
  }

  // Asks for the node at `position`, when there is one, to be fetched: the
  // nodes of a tree lie apart in memory, and the walk would otherwise wait
  // for each in turn.
  void Prefetch(std::int32_t position) const noexcept {
    if (Items != nullptr && position < Count) {
      __builtin_prefetch((*Items)[position].get());
    }
  }
};

// How far ahead of the entry being read its container's nodes are fetched.
constexpr std::int32_t kFetchAhead = 4;

Entries EntriesOf(const TzuJSONbase& node, bool exact) {
  if (exact) {
    const auto& list = static_cast<const TzuJSONcustomlist&>(node);
    return {&node, &list.FItems, list.FItems.Count()};
  }
  return {&node, nullptr, node.ChildCount()};
}

// ---- Equal ------------------------------------------------------------------

// Whether two numbers are the same as `by_value` asks: their ten bytes of
// encoding (never the padding after them), or their values.
bool SameNumber(const long double& a, const long double& b, bool by_value) {
  if (!by_value) return std::memcmp(&a, &b, 10) == 0;
  const detail::Extended x = detail::SplitExtended(a);
  const detail::Extended y = detail::SplitExtended(b);
  const bool x_top = x.BiasedExponent == detail::kMaxBiasedExponent;
  const bool y_top = y.BiasedExponent == detail::kMaxBiasedExponent;
  if (x_top || y_top) {
    // The largest exponent holds the NaNs, which equal nothing, and the
    // infinities, a pseudo-infinity (integer bit clear) among them as the
    // writers read it; the FPU would take that one for a NaN.
    if (!x_top || !y_top) return false;
    if ((x.Mantissa << 1) != 0 || (y.Mantissa << 1) != 0) return false;
    return x.Negative == y.Negative;
  }
  // Finite by their bits: the FPU compares the values once unnormals and
  // pseudo-denormals stand in their usual encoding (0 and -0 are equal).
  return detail::CanonicalValue(a) == detail::CanonicalValue(b);
}

// A pair of open containers being compared, with the next position.
struct OpenPair {
  Entries A;
  Entries B;
  std::int32_t Next;
};

class TreeComparer {
 public:
  explicit TreeComparer(const TzuJSONequalOptions& options)
      : FByValue(options.NumbersByValue) {}

  bool Run(const TzuJSONbase* a, const TzuJSONbase* b) {
    if (!Step(a, b)) return false;
    while (!FOpen.empty()) {
      OpenPair& top = FOpen.back();
      if (top.Next == top.A.Count) {
        FOpen.pop_back();
        continue;
      }
      const std::int32_t position = top.Next++;
      top.A.Prefetch(position + kFetchAhead);
      top.B.Prefetch(position + kFetchAhead);
      // Step may push a pair and so move the stack: read both entries first.
      const TzuJSONbase* x = top.A.At(position);
      const TzuJSONbase* y = top.B.At(position);
      if (!Step(x, y)) return false;
    }
    return true;
  }

 private:
  // Compares `a` with `b` as far as they go without their entries: a chain
  // of members is followed to its end here, and a pair of containers with
  // the same number of entries is pushed, its entries compared later.
  bool Step(const TzuJSONbase* a, const TzuJSONbase* b) {
    for (;;) {
      if (a == nullptr || b == nullptr) return a == b;
      const Classified ca = Classify(*a);
      const Classified cb = Classify(*b);
      if (ca.Class != cb.Class) return false;
      switch (ca.Class) {
        case NodeClass::kBase:
        case NodeClass::kNull:
          return true;
        case NodeClass::kNumber:
          return SameNumber(Reach<TzuJSONnumber>(*a, ca.Exact).FNumber,
                            Reach<TzuJSONnumber>(*b, cb.Exact).FNumber,
                            FByValue);
        case NodeClass::kString:
          return Reach<TzuJSONstring>(*a, ca.Exact).FText ==
                 Reach<TzuJSONstring>(*b, cb.Exact).FText;
        case NodeClass::kBoolean:
          return (Reach<TzuJSONboolean>(*a, ca.Exact).FFlag != 0) ==
                 (Reach<TzuJSONboolean>(*b, cb.Exact).FFlag != 0);
        case NodeClass::kCustomList:
        case NodeClass::kList:
        case NodeClass::kObject: {
          const Entries ea = EntriesOf(*a, ca.Exact);
          const Entries eb = EntriesOf(*b, cb.Exact);
          if (ea.Count != eb.Count) return false;
          if (ea.Count > 0) {
            for (std::int32_t i = 0; i < kFetchAhead; ++i) {
              ea.Prefetch(i);
              eb.Prefetch(i);
            }
            FOpen.push_back({ea, eb, 0});
          }
          return true;
        }
        case NodeClass::kMember: {
          const auto& ma = Reach<TzuJSONobjectmethod>(*a, ca.Exact);
          const auto& mb = Reach<TzuJSONobjectmethod>(*b, cb.Exact);
          if (ma.FMemberName != mb.FMemberName) return false;
          a = ma.FMemberValue.get();
          b = mb.FMemberValue.get();
          continue;
        }
        case NodeClass::kOther:  // Classify never gives it
          break;
      }
      return false;
    }
  }

  bool FByValue;
  std::vector<OpenPair> FOpen;
};

// ---- Clone ------------------------------------------------------------------

// A container being copied: the source's entries, the copy, and the next
// position.
struct OpenCopy {
  Entries Source;
  TzuJSONcustomlist* Copy;
  // The copy is an indexed object: each member's name enters its index as
  // the member is added.
  bool Indexed;
  std::int32_t Next;
};

class TreeCopier {
 public:
  std::unique_ptr<TzuJSONbase> Run(const TzuJSONbase* root) {
    std::unique_ptr<TzuJSONbase> copy;
    Step(root, copy);
    // Every copy made is in the tree below `copy` as soon as it is made, so
    // an exception from here on frees all of it with `copy`.
    while (!FOpen.empty()) {
      OpenCopy& top = FOpen.back();
      if (top.Next == top.Source.Count) {
        FOpen.pop_back();
        continue;
      }
      const std::int32_t position = top.Next++;
      top.Source.Prefetch(position + kFetchAhead);
      const TzuJSONbase* source = top.Source.At(position);
      TzuJSONcustomlist* parent = top.Copy;
      const bool indexed = top.Indexed;
      // The room was made when the container opened: this cannot throw.
      parent->FItems.Add(nullptr);
      std::unique_ptr<TzuJSONbase>& slot = parent->FItems[position];
      // Step may push a container and so move the stack: `top` is not used
      // after it, and `slot` lies in the parent's own entries.
      Step(source, slot);
      if (indexed) {
        if (const TzuJSONobjectmethod* member = detail::AsMember(slot.get())) {
          static_cast<TzuJSONobject*>(parent)->FNameIndex.Insert(
              member->FMemberName, position);
        }
      }
    }
    return copy;
  }

 private:
  // Copies `source` into `slot`, as far as it goes without entries: a chain
  // of members to its end, and a container with its room for the entries
  // made, pushed to be filled.
  void Step(const TzuJSONbase* source, std::unique_ptr<TzuJSONbase>& slot) {
    std::unique_ptr<TzuJSONbase>* target = &slot;
    for (;;) {
      if (source == nullptr) return;
      const Classified c = Classify(*source);
      switch (c.Class) {
        case NodeClass::kBase:
          *target = std::make_unique<TzuJSONbase>();
          return;
        case NodeClass::kNumber: {
          auto node = std::make_unique<TzuJSONnumber>();
          // Byte for byte, never through the FPU: every encoding stays as it
          // is, one the FPU never makes and a signalling NaN too.
          std::memcpy(&node->FNumber,
                      &Reach<TzuJSONnumber>(*source, c.Exact).FNumber,
                      sizeof node->FNumber);
          *target = std::move(node);
          return;
        }
        case NodeClass::kString: {
          auto node = std::make_unique<TzuJSONstring>();
          node->FText = Reach<TzuJSONstring>(*source, c.Exact).FText;
          *target = std::move(node);
          return;
        }
        case NodeClass::kBoolean: {
          auto node = std::make_unique<TzuJSONboolean>();
          // The flag's very byte: a copy keeps whatever non-zero value the
          // source holds.
          node->FFlag = Reach<TzuJSONboolean>(*source, c.Exact).FFlag;
          *target = std::move(node);
          return;
        }
        case NodeClass::kNull:
          *target = std::make_unique<TzuJSONnull>();
          return;
        case NodeClass::kCustomList:
          Open(*source, c.Exact, std::make_unique<TzuJSONcustomlist>(), false,
               *target);
          return;
        case NodeClass::kList:
          Open(*source, c.Exact, std::make_unique<TzuJSONlist>(), false,
               *target);
          return;
        case NodeClass::kObject: {
          const bool indexed = Reach<TzuJSONobject>(*source, c.Exact).FIndexed;
          Open(*source, c.Exact, std::make_unique<TzuJSONobject>(indexed),
               indexed, *target);
          return;
        }
        case NodeClass::kMember: {
          const auto& member = Reach<TzuJSONobjectmethod>(*source, c.Exact);
          auto node = std::make_unique<TzuJSONobjectmethod>();
          node->FMemberName = member.FMemberName;
          auto* copy = node.get();
          *target = std::move(node);
          source = member.FMemberValue.get();
          target = &copy->FMemberValue;
          continue;
        }
        case NodeClass::kOther:  // Classify never gives it
          break;
      }
      return;
    }
  }

  // Stores the empty copy of a container in `target` and pushes it, with
  // room for exactly as many entries as the source has.
  void Open(const TzuJSONbase& source, bool exact,
            std::unique_ptr<TzuJSONcustomlist> copy, bool indexed,
            std::unique_ptr<TzuJSONbase>& target) {
    const Entries entries = EntriesOf(source, exact);
    if (entries.Count > 0) {
      copy->FItems.EnsureCapacity(static_cast<std::size_t>(entries.Count));
    }
    TzuJSONcustomlist* list = copy.get();
    target = std::move(copy);
    if (entries.Count > 0) {
      for (std::int32_t i = 0; i < kFetchAhead; ++i) entries.Prefetch(i);
      FOpen.push_back({entries, list, indexed, 0});
    }
  }

  std::vector<OpenCopy> FOpen;
};

}  // namespace

bool Equal(const TzuJSONbase* a, const TzuJSONbase* b,
           const TzuJSONequalOptions& options) {
  return TreeComparer(options).Run(a, b);
}

std::unique_ptr<TzuJSONbase> Clone(const TzuJSONbase* node) {
  return TreeCopier().Run(node);
}

}  // namespace zu
