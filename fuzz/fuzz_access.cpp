// fuzz_access.cpp - drives the access layer with a sequence of operations
// that the input bytes choose, on twin trees: the root of one is an indexed
// object, the root of the other an unindexed one, and every object nested in
// them has the opposite setting of its counterpart.
//
// Each operation runs on both twins with the same arguments (a node argument
// is built twice from the same bytes) and must give the same outcome: the
// same result, or the same exception class and message. Only the library's
// own exceptions (zu::Exception) may come out of an operation; anything else
// aborts. After every operation the container it worked on, and every eighth
// time and at the end the whole twins, must write the same text, and every
// object in them must answer each name lookup (`IndexOfName`, `FieldByName`)
// as a scan of its members in order does: the first member of that name.
//
// The name index learns names from `AddField` and from `Insert` alone, so a
// member appended with `AppendChild` to an indexed object is entered into the
// index by hand, as the parser does; without that, the indexed twin would
// rightly not find it. A member whose name an earlier member has is not: the
// index is exact without it (the first position stays), though it never
// heard of that member, which the edits must then find all the same.
//
// Operations covered: the three `AddField` overloads, `AppendChild`,
// `RemoveChild`, `ReplaceChild` (also with null and with the very node that
// stands at the position), `Lookup` with every Variant kind, `ReadValue`,
// `WriteValue` with every Variant kind, the five typed accessors,
// `NamedChildAt`, `IndexOfChild`, `IndexOfName`, `FieldByName`, `NameAt` and
// `FieldAt`, and the order-keeping edits (`EraseChild`, `DetachChild`,
// `InsertChild`) and the edits by name (`RenameField`, `RenameFieldAt`,
// `RemoveField`, `DetachField`, `InsertField`, `SetField`, with UTF-16 and
// UTF-8 names), on the roots and on the containers nested in them. Those
// edits keep an index that is current exact in place, so while an object's
// index is not marked stale, it is also read directly against the scan.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report.h"
#include "uZuJSON/uZuJSON.h"
#include "zu/text.h"
#include "zu/variant.h"

namespace {

using zu::TzuJSONbase;
using zu::TzuJSONcustomlist;
using zu::TzuJSONobject;
using zu::TzuJSONobjectmethod;
using zu::Variant;

// Bounds that keep one input fast: the checks after each operation walk
// both trees.
constexpr int kMaxOperations = 200;
constexpr std::int32_t kMaxChildren = 64;
constexpr int kMaxNodeDepth = 3;

[[noreturn]] void Fail(std::string_view what, std::string_view first = {},
                       std::string_view second = {}) {
  zu_fuzz::Fail("fuzz_access", what, {"indexed", first}, {"unindexed", second});
}

// Hands out the input bytes in order; zeros once they run out.
class ByteSource {
 public:
  ByteSource(const std::uint8_t* data, std::size_t size)
      : FData(data), FSize(size) {}

  [[nodiscard]] bool Exhausted() const { return FPos >= FSize; }

  std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }

  template <typename T>
  T Raw() {
    unsigned char bytes[sizeof(T)];
    for (unsigned char& byte : bytes) byte = Byte();
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

// A position: mostly near the valid range, sometimes far outside it.
std::int32_t Position(ByteSource& in) {
  const std::uint8_t pick = in.Byte();
  if (pick < 240) return static_cast<std::int32_t>(pick % 12) - 2;
  switch (pick % 4) {
    case 0:
      return std::numeric_limits<std::int32_t>::min();
    case 1:
      return std::numeric_limits<std::int32_t>::max();
    default:
      return in.Raw<std::int32_t>();
  }
}

// Short names from a few units, so that names repeat and differ only a
// little: by case, by a NUL, by a unit above the ASCII range, by a surrogate.
std::u16string Name(ByteSource& in) {
  static constexpr char16_t kUnits[] = {u'a', u'b',    u'A',      u'\0',
                                        u'1', u'\xE9', u'\xD83D', u'-'};
  const int length = in.Byte() % 5;
  std::u16string name;
  for (int i = 0; i < length; ++i) name += kUnits[in.Byte() % 8];
  return name;
}

// Texts for values and keys: words and numbers the conversions read, and
// near misses.
std::string_view Text(ByteSource& in) {
  static constexpr std::string_view kTexts[] = {
      "",       "a",   "b",  "True",       "fALSE",      "1",     "-1", "2.5",
      "1e3",    "1,5", " 1", "abc",        "1e400",      "nan",   "-0", "0x10",
      "1e-400", ".5",  "5.", "2147483648", "4294967297", "1.5E3", "+7", "Ab"};
  return kTexts[in.Byte() % (sizeof(kTexts) / sizeof(kTexts[0]))];
}

double Double(ByteSource& in) {
  static constexpr double kDoubles[] = {
      0.0,
      -0.0,
      0.5,
      1.0,
      1.5,
      2.5,
      3.5,
      -2.5,
      -0.5,
      2147483647.4,
      2147483648.0,
      -2147483648.5,
      1e10,
      4294967297.0,
      9.3e18,
      -9.3e18,
      1e300,
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::max(),
  };
  constexpr std::size_t kCount = sizeof(kDoubles) / sizeof(kDoubles[0]);
  const std::uint8_t pick = in.Byte();
  if (pick < 200) return kDoubles[pick % kCount];
  return in.Raw<double>();  // any bit pattern, NaNs with payloads included
}

// An extended value in its canonical encoding (an x87 load may rewrite the
// other ones, which no arithmetic produces).
long double Extended(ByteSource& in) {
  const std::uint8_t pick = in.Byte();
  if (pick < 128) return static_cast<long double>(Double(in));
  switch (pick % 6) {
    case 0:
      return std::numeric_limits<long double>::max();
    case 1:
      return std::numeric_limits<long double>::denorm_min();
    case 2:
      return 1e4000L;  // beyond the double range: ReadValue overflows
    default: {
      const auto mantissa = in.Raw<std::uint64_t>() | (1ULL << 63);
      const int exponent = static_cast<int>(in.Raw<std::int16_t>() % 16445);
      const long double value =
          std::ldexp(static_cast<long double>(mantissa), exponent - 63);
      return (pick & 1) != 0 ? -value : value;
    }
  }
}

std::int32_t Int32(ByteSource& in) {
  const std::uint8_t pick = in.Byte();
  if (pick < 200) return static_cast<std::int32_t>(pick % 8) - 2;
  return in.Raw<std::int32_t>();
}

Variant MakeVariant(ByteSource& in) {
  switch (in.Byte() % 16) {
    case 0:
      return Variant::Empty();
    case 1:
      return Variant::Null();
    case 2:
      return Variant::Smallint(in.Raw<std::int16_t>());
    case 3:
      return Variant::Integer(Int32(in));
    case 4:
      return Variant::Int64((in.Byte() & 1) != 0 ? in.Raw<std::int64_t>()
                                                 : Int32(in));
    case 5:
      return Variant::ShortInt(in.Raw<std::int8_t>());
    case 6:
      return Variant::Byte(in.Byte());
    case 7:
      return Variant::Word(in.Raw<std::uint16_t>());
    case 8:
      return Variant::LongWord(in.Raw<std::uint32_t>());
    case 9:
      return Variant::Single(static_cast<float>(Double(in)));
    case 10:
      return Variant::Double(Double(in));
    case 11:
      return Variant::Currency(in.Raw<std::int64_t>());
    case 12:
      return Variant::Date(Double(in));
    case 13:
      return Variant::Boolean((in.Byte() & 1) != 0);
    case 14:
      if ((in.Byte() & 1) != 0) return Variant::OleStr(Name(in));
      return Variant::OleStr(zu::AnsiToWide(Text(in)));
    default:
      return Variant::String(std::string(Text(in)));
  }
}

// Builds a node of any class, or null; objects get the `indexed` setting.
std::unique_ptr<TzuJSONbase> BuildNode(ByteSource& in, bool indexed,
                                       int depth) {
  const int kinds = depth < kMaxNodeDepth ? 10 : 5;
  switch (in.Byte() % kinds) {
    case 0:
      return nullptr;
    case 1:
      return zu::TzuJSONnumber::Make(Extended(in));
    case 2:
      return zu::TzuJSONstring::Make(
          (in.Byte() & 1) != 0 ? Name(in) : zu::AnsiToWide(Text(in)));
    case 3: {
      auto flag = std::make_unique<zu::TzuJSONboolean>();
      flag->FFlag = in.Byte();  // any byte: every non-zero one reads as true
      return flag;
    }
    case 4:
      return std::make_unique<zu::TzuJSONnull>();
    case 5: {
      auto list = std::make_unique<zu::TzuJSONlist>();
      for (int i = in.Byte() % 4; i > 0; --i) {
        list->AppendChild(BuildNode(in, !indexed, depth + 1));
      }
      return list;
    }
    case 6: {
      auto object = std::make_unique<TzuJSONobject>(indexed);
      for (int i = in.Byte() % 4; i > 0; --i) {
        std::u16string name = Name(in);
        object->AddField(name, BuildNode(in, !indexed, depth + 1));
      }
      return object;
    }
    case 7: {
      auto member = std::make_unique<TzuJSONobjectmethod>();
      member->FMemberName = Name(in);
      member->FMemberValue = BuildNode(in, indexed, depth + 1);
      return member;
    }
    case 8:
      return std::make_unique<TzuJSONbase>();
    default: {
      auto list = std::make_unique<TzuJSONcustomlist>();
      for (int i = in.Byte() % 3; i > 0; --i) {
        list->AppendChild(BuildNode(in, !indexed, depth + 1));
      }
      return list;
    }
  }
}

// Builds the same node for both twins from the same bytes: the objects in
// the second copy have the opposite index setting.
std::pair<std::unique_ptr<TzuJSONbase>, std::unique_ptr<TzuJSONbase>>
BuildTwinNodes(ByteSource& in, bool first_indexed) {
  ByteSource again = in;
  auto first = BuildNode(in, first_indexed, 1);
  auto second = BuildNode(again, !first_indexed, 1);
  return {std::move(first), std::move(second)};
}

// ---- describing results ---------------------------------------------------

std::string Hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return text;
}

std::string Units(std::u16string_view text) {
  std::string out;
  for (const char16_t unit : text) out += Hex(unit) + " ";
  return out;
}

std::string DoubleBits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return Hex(bits);
}

std::string Describe(const TzuJSONbase* node) {
  if (node == nullptr) return "absent";
  return node->KindName() + " " + zu::TzuJSON::ToText(node);
}

// Where `found` stands relative to the node it was looked up in.
std::string Where(const TzuJSONbase* container, const TzuJSONbase* found) {
  if (found == nullptr) return "absent";
  if (found == container) return "itself";
  for (std::int32_t i = 0; i < container->ChildCount(); ++i) {
    const TzuJSONbase* child = container->ChildAt(i);
    if (child == found) return "child " + std::to_string(i);
    const auto* member = dynamic_cast<const TzuJSONobjectmethod*>(child);
    if (member != nullptr && member->FMemberValue.get() == found) {
      return "value of " + std::to_string(i);
    }
  }
  return "elsewhere: " + Describe(found);
}

std::string DescribeVariant(const Variant& value) {
  std::string text(value.KindName());
  switch (value.Kind()) {
    case zu::VariantKind::Empty:
    case zu::VariantKind::Null:
      break;
    case zu::VariantKind::Single:
    case zu::VariantKind::Double:
    case zu::VariantKind::Date:
      text += " " + DoubleBits(value.FloatPayload());
      break;
    case zu::VariantKind::OleStr:
      text += " " + Units(value.OleStrPayload());
      break;
    case zu::VariantKind::String:
      text += " " + value.StringPayload();
      break;
    default:
      text += " " + std::to_string(value.IntPayload());
      break;
  }
  return text;
}

// Runs one operation and describes its outcome; only the library's own
// exceptions may leave it.
template <typename Operation>
std::string Outcome(const char* name, Operation&& operation) {
  try {
    return operation();
  } catch (const zu::Exception& error) {
    return std::string("throws ") + error.ClassName() + ": " + error.what();
  } catch (const std::exception& error) {
    Fail(std::string(name) + " let out " + error.what());
  } catch (...) {
    Fail(std::string(name) + " let out an unknown exception");
  }
}

// ---- the twins ------------------------------------------------------------

// The value of the member at `position`, or the child there when it is no
// member; null when there is neither.
TzuJSONbase* ValueAt(const TzuJSONbase& container, std::int32_t position) {
  TzuJSONbase* child = container.ChildAt(position);
  if (auto* member = dynamic_cast<TzuJSONobjectmethod*>(child)) {
    return member->FMemberValue.get();
  }
  return child;
}

// Follows the same path of positions in a twin: each step enters the value
// at that position. Stops where the path leads to no node.
TzuJSONbase* Follow(TzuJSONbase& root, const std::vector<std::int32_t>& path) {
  TzuJSONbase* node = &root;
  for (const std::int32_t position : path) {
    TzuJSONbase* next = ValueAt(*node, position);
    if (next == nullptr) break;
    node = next;
  }
  return node;
}

// Whether an object's index is marked for a rebuild: the flag is protected,
// and a pointer to it taken through a subclass reads it on any list.
struct StaleFlag : TzuJSONcustomlist {
  static bool Of(const TzuJSONcustomlist& list) {
    constexpr auto kFlag = &StaleFlag::FIndexStale;
    return (list.*kFlag).load(std::memory_order_relaxed) != 0;
  }
};

// Checks one object's lookups by name against a scan of its members in
// order: each name finds its first member, a name no member has finds
// nothing, and no lookup throws. A current index is read directly first, as
// the edits left it, before a search could rebuild it.
void CheckNameLookups(const TzuJSONobject& object,
                      const std::vector<std::u16string>& probes) {
  std::map<std::u16string_view, std::int32_t> first_position;
  for (std::int32_t i = 0; i < object.ChildCount(); ++i) {
    const auto* member =
        dynamic_cast<const TzuJSONobjectmethod*>(object.ChildAt(i));
    if (member != nullptr) first_position.emplace(member->FMemberName, i);
  }
  const auto fail = [&](std::u16string_view name, const char* what) {
    const std::string text = zu::TzuJSON::ToText(&object);
    Fail(std::string(what) + " for the name " + Units(name),
         object.FIndexed ? text : "", object.FIndexed ? "" : text);
  };
  if (object.FIndexed && !StaleFlag::Of(object)) {
    for (const auto& [name, position] : first_position) {
      if (object.FNameIndex.Find(name) != position) {
        fail(name, "the current index misses the first member");
      }
    }
    for (const std::u16string& name : probes) {
      if (first_position.count(name) == 0 &&
          object.FNameIndex.Find(name) != -1) {
        fail(name, "the current index finds");
      }
    }
  }
  try {
    for (const auto& [name, position] : first_position) {
      if (object.IndexOfName(name) != position) {
        fail(name, "IndexOfName misses the first member");
      }
      if (object.FieldByName(name) != ValueAt(object, position)) {
        fail(name, "FieldByName misses the first member's value");
      }
    }
    for (const std::u16string& name : probes) {
      if (first_position.count(name) != 0) continue;
      if (object.IndexOfName(name) != -1) fail(name, "IndexOfName finds");
      if (object.FieldByName(name) != nullptr) fail(name, "FieldByName finds");
    }
  } catch (const zu::Exception& error) {
    Fail(std::string("a lookup by name throws ") + error.ClassName());
  }
}

// Walks both twins side by side: the same shape, and every object answers
// lookups by name as its scan does.
void CheckTwins(const TzuJSONbase& first, const TzuJSONbase& second,
                const std::vector<std::u16string>& probes) {
  const std::string first_text = zu::TzuJSON::ToText(&first);
  const std::string second_text = zu::TzuJSON::ToText(&second);
  if (first_text != second_text) {
    Fail("the twins write different texts", first_text, second_text);
  }
  std::vector<std::pair<const TzuJSONbase*, const TzuJSONbase*>> pending{
      {&first, &second}};
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    if ((a == nullptr) != (b == nullptr)) Fail("one twin lacks a node");
    if (a == nullptr) continue;
    if (a->KindName() != b->KindName() || a->ChildCount() != b->ChildCount()) {
      Fail("the twins differ in shape", Describe(a), Describe(b));
    }
    const auto* object_a = dynamic_cast<const TzuJSONobject*>(a);
    const auto* object_b = dynamic_cast<const TzuJSONobject*>(b);
    if ((object_a == nullptr) != (object_b == nullptr)) {
      Fail("an object stands against a non-object");
    }
    if (object_a != nullptr) {
      if (object_a->FIndexed == object_b->FIndexed) {
        Fail("twin objects with the same index setting");
      }
      CheckNameLookups(*object_a, probes);
      CheckNameLookups(*object_b, probes);
    }
    const auto* member_a = dynamic_cast<const TzuJSONobjectmethod*>(a);
    if (member_a != nullptr) {
      const auto* member_b = dynamic_cast<const TzuJSONobjectmethod*>(b);
      if (member_b == nullptr ||
          member_a->FMemberName != member_b->FMemberName) {
        Fail("twin members differ");
      }
      pending.emplace_back(member_a->FMemberValue.get(),
                           member_b->FMemberValue.get());
      continue;
    }
    for (std::int32_t i = 0; i < a->ChildCount(); ++i) {
      pending.emplace_back(a->ChildAt(i), b->ChildAt(i));
    }
  }
}

// The arguments of one operation, read once and applied to both twins.
struct Operation {
  int Code = 0;
  std::vector<std::int32_t> Path;  // the container: a path from the root
  std::int32_t Position = 0;
  std::u16string Name;
  std::string Bytes;
  std::int32_t Integer = 0;
  Variant Value;
  std::u16string Other;  // a second name: what a rename gives
};

// Applies one operation to one twin; `node` is that twin's copy of the node
// argument and is left null when the twin took it.
std::string Apply(TzuJSONbase& root, const Operation& op,
                  std::unique_ptr<TzuJSONbase>& node) {
  TzuJSONbase* target = Follow(root, op.Path);
  auto* list = dynamic_cast<TzuJSONcustomlist*>(target);
  auto* object = dynamic_cast<TzuJSONobject*>(target);
  const std::int32_t count = target->ChildCount();
  const bool in_range = op.Position >= 0 && op.Position < count;
  switch (op.Code) {
    case 0:  // AddField with a node
      if (object == nullptr || count >= kMaxChildren) return "skipped";
      return Outcome("AddField", [&] {
        const bool present = node != nullptr;
        const std::int32_t position =
            object->AddField(op.Name, std::move(node));
        if (position != (present ? count : -1)) Fail("AddField's position");
        return std::to_string(position);
      });
    case 1:  // AddField with bytes
      if (object == nullptr || count >= kMaxChildren) return "skipped";
      return Outcome("AddField", [&] {
        if (object->AddField(op.Name, std::string_view(op.Bytes)) != count) {
          Fail("AddField's position");
        }
        return Describe(object->ChildAt(count));
      });
    case 2:  // AddField with an integer
      if (object == nullptr || count >= kMaxChildren) return "skipped";
      return Outcome("AddField", [&] {
        if (object->AddField(op.Name, op.Integer) != count) {
          Fail("AddField's position");
        }
        return Describe(object->ChildAt(count));
      });
    case 3:  // AppendChild
      if (list == nullptr || count >= kMaxChildren) return "skipped";
      return Outcome("AppendChild", [&] {
        const bool present = node != nullptr;
        const auto* member = dynamic_cast<TzuJSONobjectmethod*>(node.get());
        const std::u16string name =
            member ? member->FMemberName.str() : std::u16string();
        bool repeated = false;
        for (std::int32_t i = 0; object != nullptr && i < count; ++i) {
          const auto* earlier =
              dynamic_cast<const TzuJSONobjectmethod*>(object->ChildAt(i));
          repeated = repeated || (earlier && earlier->FMemberName == name);
        }
        const std::int32_t position = list->AppendChild(std::move(node));
        if (position != (present ? count : -1)) Fail("AppendChild's position");
        // The name index learns names only from Insert, as in the parser; a
        // repeated name needs none.
        if (member != nullptr && object != nullptr && object->FIndexed &&
            !repeated) {
          object->FNameIndex.Insert(name, position);
        }
        return std::to_string(position);
      });
    case 4:  // RemoveChild
      if (list == nullptr) return "skipped";
      return Outcome("RemoveChild", [&] {
        list->RemoveChild(op.Position);
        if (list->ChildCount() != (in_range ? count - 1 : count)) {
          Fail("RemoveChild's count");
        }
        return std::string("done");
      });
    case 5:  // ReplaceChild
      return Outcome("ReplaceChild", [&] {
        const bool takes = list != nullptr && in_range;
        const bool present = node != nullptr;
        target->ReplaceChild(op.Position, std::move(node));
        if (target->ChildCount() != count) Fail("ReplaceChild's count");
        if (takes && node != nullptr) Fail("ReplaceChild did not take a node");
        if (!takes && present && node == nullptr) {
          Fail("ReplaceChild took a node it refused");
        }
        return std::string(takes ? "taken" : "refused");
      });
    case 6:  // ReplaceChild with the very node that stands there
      if (list == nullptr || !in_range) return "skipped";
      return Outcome("ReplaceChild", [&] {
        std::unique_ptr<TzuJSONbase> same(list->ChildAt(op.Position));
        list->ReplaceChild(op.Position, std::move(same));
        // The list owns that node either way; never free it from here.
        (void)same.release();
        return Describe(list->ChildAt(op.Position));
      });
    case 7:  // Lookup
      return Outcome("Lookup",
                     [&] { return Where(target, target->Lookup(op.Value)); });
    case 8:  // WriteValue, then ReadValue to show what it holds
      return Outcome("WriteValue", [&] {
        TzuJSONbase* value = in_range ? ValueAt(*target, op.Position) : target;
        if (value == nullptr) return std::string("no node");
        value->WriteValue(op.Value);
        Variant read;
        value->ReadValue(read);
        return DescribeVariant(read);
      });
    case 9:  // ReadValue
      return Outcome("ReadValue", [&] {
        TzuJSONbase* value = target->ChildAt(op.Position);
        if (value == nullptr) value = target;
        Variant read = Variant::String("left as it was on failure");
        value->ReadValue(read);
        return DescribeVariant(read);
      });
    case 10: {  // the typed accessors
      if (list == nullptr) return "skipped";
      std::string result = Outcome(
          "IntAt", [&] { return std::to_string(list->IntAt(op.Position)); });
      result += " | " + Outcome("DoubleAt", [&] {
                  return DoubleBits(list->DoubleAt(op.Position));
                });
      result += " | " + Outcome("StringAt",
                                [&] { return list->StringAt(op.Position); });
      result += " | " + Outcome("WideStringAt", [&] {
                  return Units(list->WideStringAt(op.Position));
                });
      result +=
          " | " + Outcome("BooleanAt", [&] {
            return std::string(list->BooleanAt(op.Position) ? "true" : "false");
          });
      return result;
    }
    case 11:  // NamedChildAt
      if (list == nullptr) return "skipped";
      return Outcome("NamedChildAt", [&] {
        std::string name = "left as it was on failure";
        TzuJSONbase* found = list->NamedChildAt(op.Position, name);
        return name + " -> " + Where(list, found);
      });
    case 12:  // IndexOfChild, of a child and of a member's value
      if (list == nullptr) return "skipped";
      return Outcome("IndexOfChild", [&] {
        return std::to_string(list->IndexOfChild(list->ChildAt(op.Position))) +
               " " +
               std::to_string(list->IndexOfChild(ValueAt(*list, op.Position)));
      });
    case 13: {  // NameAt and FieldAt
      if (object == nullptr) return "skipped";
      std::string result =
          Outcome("NameAt", [&] { return Units(object->NameAt(op.Position)); });
      result += " | " + Outcome("FieldAt", [&] {
                  return Where(object, object->FieldAt(op.Position));
                });
      return result;
    }
    case 15:  // EraseChild
      if (list == nullptr) return "skipped";
      return Outcome("EraseChild", [&] {
        list->EraseChild(op.Position);
        if (list->ChildCount() != (in_range ? count - 1 : count)) {
          Fail("EraseChild's count");
        }
        return std::string("done");
      });
    case 16:  // DetachChild
      if (list == nullptr) return "skipped";
      return Outcome("DetachChild", [&] {
        const TzuJSONbase* expected =
            in_range ? list->ChildAt(op.Position) : nullptr;
        const std::unique_ptr<TzuJSONbase> taken =
            list->DetachChild(op.Position);
        if (taken.get() != expected) Fail("DetachChild gave another node");
        if (list->ChildCount() != (in_range ? count - 1 : count)) {
          Fail("DetachChild's count");
        }
        return Describe(taken.get());
      });
    case 17:  // InsertChild
      if (list == nullptr || count >= kMaxChildren) return "skipped";
      return Outcome("InsertChild", [&] {
        const bool takes =
            node != nullptr && op.Position >= 0 && op.Position <= count;
        const std::int32_t position =
            list->InsertChild(op.Position, std::move(node));
        if (position != (takes ? op.Position : -1)) {
          Fail("InsertChild's position");
        }
        return std::to_string(position);
      });
    case 18:  // RenameFieldAt
      if (object == nullptr) return "skipped";
      return Outcome("RenameFieldAt", [&] {
        return std::string(object->RenameFieldAt(op.Position, op.Other)
                               ? "renamed"
                               : "not renamed");
      });
    case 19:  // RenameField, by UTF-16 or UTF-8 name
      if (object == nullptr) return "skipped";
      return Outcome("RenameField", [&] {
        const bool renamed =
            (op.Integer & 1) != 0
                ? object->RenameField(std::string_view(op.Bytes), op.Other)
                : object->RenameField(op.Name, op.Other);
        return std::string(renamed ? "renamed" : "not renamed");
      });
    case 20:  // RemoveField
      if (object == nullptr) return "skipped";
      return Outcome("RemoveField", [&] {
        const bool removed =
            (op.Integer & 1) != 0
                ? object->RemoveField(std::string_view(op.Bytes))
                : object->RemoveField(op.Name);
        return std::string(removed ? "removed" : "not removed");
      });
    case 21:  // DetachField
      if (object == nullptr) return "skipped";
      return Outcome("DetachField", [&] {
        return Describe(object->DetachField(op.Name).get());
      });
    case 22:  // InsertField
      if (object == nullptr || count >= kMaxChildren) return "skipped";
      return Outcome("InsertField", [&] {
        const bool takes =
            node != nullptr && op.Position >= 0 && op.Position <= count;
        const std::int32_t position =
            object->InsertField(op.Position, op.Name, std::move(node));
        if (position != (takes ? op.Position : -1)) {
          Fail("InsertField's position");
        }
        return std::to_string(position);
      });
    case 23:  // SetField
      if (object == nullptr || count >= kMaxChildren) return "skipped";
      return Outcome("SetField", [&] {
        return std::to_string(object->SetField(op.Name, std::move(node)));
      });
    default: {  // IndexOfName and FieldByName
      if (object == nullptr) return "skipped";
      std::string result = Outcome("IndexOfName", [&] {
        return std::to_string(object->IndexOfName(op.Name));
      });
      result += " | " + Outcome("FieldByName", [&] {
                  return Where(object, object->FieldByName(op.Name));
                });
      return result;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  ByteSource in(data, size);
  auto indexed = std::make_unique<TzuJSONobject>(true);
  auto unindexed = std::make_unique<TzuJSONobject>(false);
  // Names every check asks for besides the members' own: a few fixed ones
  // and the latest names the operations used.
  std::vector<std::u16string> probes = {u"", u"a", u"zz"};
  constexpr std::size_t kMaxProbes = 16;

  for (int step = 0; step < kMaxOperations && !in.Exhausted(); ++step) {
    Operation op;
    op.Code = in.Byte() % 25;
    for (int depth = in.Byte() % 4; depth > 1; --depth) {
      op.Path.push_back(Position(in));
    }
    op.Position = Position(in);
    op.Name = Name(in);
    op.Bytes = std::string(Text(in));
    op.Integer = Int32(in);
    op.Value = MakeVariant(in);
    op.Other = Name(in);
    auto [first_node, second_node] = BuildTwinNodes(in, true);
    if (probes.size() < kMaxProbes) {
      probes.push_back(op.Name);
    } else {
      probes[3 + step % (kMaxProbes - 3)] = op.Name;
    }

    const std::string first = Apply(*indexed, op, first_node);
    const std::string second = Apply(*unindexed, op, second_node);
    if (first != second) {
      Fail("operation " + std::to_string(op.Code) + " differs between twins",
           first, second);
    }
    if ((first_node == nullptr) != (second_node == nullptr)) {
      Fail("only one twin took the node");
    }
    // The container just used at once, the whole twins every eighth step:
    // walking both trees after every operation would cost most of the run.
    CheckTwins(*Follow(*indexed, op.Path), *Follow(*unindexed, op.Path),
               probes);
    if (step % 8 == 7) CheckTwins(*indexed, *unindexed, probes);
  }
  CheckTwins(*indexed, *unindexed, probes);
  return 0;
}
