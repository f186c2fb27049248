// tree_test.cpp - Equal and Clone: pairs of trees that differ in one thing,
// chains a million levels deep on a small stack, copies of the shared data
// and of random trees with their name indexes checked against a scan, and
// running out of memory half-way through a copy.
#include "uZuJSON/tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "data_files.h"
#include "extended_bits.h"
#include "failing_new.h"
#include "live_blocks.h"
#include "node_builders.h"
#include "random_tree.h"
#include "thread_stack.h"
#include "uZuJSON/json.h"
#include "uZuJSON/nodes.h"

namespace {

using zu::TzuJSONbase;
using zu::TzuJSONequalOptions;
using zu::TzuJSONlist;
using zu::TzuJSONobject;
using zu::TzuJSONobjectmethod;
using zu_test::Boolean;
using zu_test::ExtendedOf;
using zu_test::List;
using zu_test::Member;
using zu_test::Null;
using zu_test::Number;
using zu_test::String;

using Node = std::unique_ptr<TzuJSONbase>;

constexpr TzuJSONequalOptions kByBits{};
constexpr TzuJSONequalOptions kByValue{.NumbersByValue = true};

Node Parse(std::string_view text) {
  Node root = zu::TzuJSON::FromText(text);
  if (root == nullptr) ADD_FAILURE() << "no tree from " << text;
  return root;
}

// Appends `node` to `container`, an absent entry for null (which
// AppendChild refuses).
void Add(zu::TzuJSONcustomlist& container, Node node) {
  container.FItems.Add(std::move(node));
}

Node ListOf(std::vector<Node> entries) {
  auto list = List();
  for (Node& entry : entries) Add(*list, std::move(entry));
  return list;
}

Node ObjectWith(bool indexed, Node member) {
  auto object = std::make_unique<TzuJSONobject>(indexed);
  Add(*object, std::move(member));
  return object;
}

// A number whose padding bytes, after its ten bytes of encoding, hold
// something other than what the FPU leaves there.
Node NumberWithPadding(long double value, unsigned char padding) {
  auto node = Number(value);
  auto* bytes = reinterpret_cast<unsigned char*>(&node->FNumber);
  std::memset(bytes + 10, padding, sizeof(long double) - 10);
  return node;
}

// Classes of the caller's: each compares and copies as the library class it
// derives from.
class OwnNumber : public zu::TzuJSONnumber {};
class OwnBase : public TzuJSONbase {};
// A list that shows its entries last to first, as ToText writes it.
class ReversedList : public TzuJSONlist {
 public:
  [[nodiscard]] TzuJSONbase* ChildAt(
      std::int32_t position) const noexcept override {
    if (position < 0 || position >= ChildCount()) return nullptr;
    return TzuJSONlist::ChildAt(ChildCount() - 1 - position);
  }
};

Node Reversed(Node a, Node b) {
  auto list = std::make_unique<ReversedList>();
  Add(*list, std::move(a));
  Add(*list, std::move(b));
  return list;
}

Node Values(Node a, Node b) {
  std::vector<Node> entries;
  entries.push_back(std::move(a));
  entries.push_back(std::move(b));
  return ListOf(std::move(entries));
}

struct PairCase {
  const char* Name;
  std::function<Node()> A;
  std::function<Node()> B;
  bool ByBits;   // Equal with the default options
  bool ByValue;  // Equal with NumbersByValue
};

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

std::vector<PairCase> PairCases() {
  const long double nan_a = zu_test::FromBits(0xC000000000000001u, 0x7FFF);
  const long double nan_b = zu_test::FromBits(0xC000000000000002u, 0x7FFF);
  return {
      {"the same document",
       [] { return Parse(R"({"a":[1,"x",true,null,{}],"b":{"c":-2.5E-7}})"); },
       [] { return Parse(R"({"a":[1,"x",true,null,{}],"b":{"c":-2.5E-7}})"); },
       true, true},
      {"number and null", [] { return Number(0); }, [] { return Null(); },
       false, false},
      {"string and number", [] { return String(u"1"); },
       [] { return Number(1); }, false, false},
      {"array and object", [] { return Parse("[]"); },
       [] { return Parse("{}"); }, false, false},
      {"array and custom list", [] { return List(); },
       [] { return std::make_unique<zu::TzuJSONcustomlist>(); }, false, false},
      {"custom lists alike",
       [] {
         auto list = std::make_unique<zu::TzuJSONcustomlist>();
         Add(*list, Number(1));
         return list;
       },
       [] {
         auto list = std::make_unique<zu::TzuJSONcustomlist>();
         Add(*list, Number(1));
         return list;
       },
       true, true},
      {"base and null", [] { return std::make_unique<TzuJSONbase>(); },
       [] { return Null(); }, false, false},
      {"two bases", [] { return std::make_unique<TzuJSONbase>(); },
       [] { return std::make_unique<TzuJSONbase>(); }, true, true},
      {"the last mantissa bit", [] { return Number(1); },
       [] { return Number(std::nextafter(1.0L, 2.0L)); }, false, false},
      {"-0 and 0", [] { return Number(-0.0L); }, [] { return Number(0.0L); },
       false, true},
      {"NaN payloads", [=] { return Number(nan_a); },
       [=] { return Number(nan_b); }, false, false},
      {"the same NaN", [=] { return Number(nan_a); },
       [=] { return Number(nan_a); }, true, false},
      {"an unnormal and its value",
       [] { return Number(ExtendedOf(false, 16383, std::uint64_t{1} << 62)); },
       [] { return Number(0.5L); }, false, true},
      {"a pseudo-denormal and its value",
       [] { return Number(ExtendedOf(true, 0, std::uint64_t{1} << 63)); },
       [] { return Number(-std::numeric_limits<long double>::min()); }, false,
       true},
      {"an unnormal zero and zero",
       [] { return Number(ExtendedOf(false, 20000, 0)); },
       [] { return Number(0.0L); }, false, true},
      {"an unnormal and a neighbour of its value",
       [] { return Number(ExtendedOf(false, 16383, std::uint64_t{1} << 62)); },
       [] { return Number(std::nextafter(0.5L, 1.0L)); }, false, false},
      {"padding bytes", [] { return NumberWithPadding(3.25L, 0x00); },
       [] { return NumberWithPadding(3.25L, 0xA5); }, true, true},
      {"infinities", [] { return Number(kInfinity); },
       [] { return Number(kInfinity); }, true, true},
      {"infinities of both signs", [] { return Number(kInfinity); },
       [] { return Number(-kInfinity); }, false, false},
      {"a pseudo-infinity and infinity",
       [] { return Number(ExtendedOf(true, 0x7FFF, 0)); },
       [] { return Number(-kInfinity); }, false, true},
      {"NaN and infinity", [=] { return Number(nan_a); },
       [] { return Number(kInfinity); }, false, false},
      {"true as 1 and as 2", [] { return Boolean(1); },
       [] { return Boolean(2); }, true, true},
      {"false and true", [] { return Boolean(0); }, [] { return Boolean(1); },
       false, false},
      {"a text unit", [] { return String(u"ab"); },
       [] { return String(u"ac"); }, false, false},
      {"a lone surrogate and U+FFFD", [] { return String(u"\xD800"); },
       [] { return String(u"\xFFFD"); }, false, false},
      {"a longer text", [] { return String(u"ab"); },
       [] { return String(u"a"); }, false, false},
      {"a name", [] { return Parse(R"({"a":1})"); },
       [] { return Parse(R"({"b":1})"); }, false, false},
      {"the order of members", [] { return Parse(R"({"a":1,"b":2})"); },
       [] { return Parse(R"({"b":2,"a":1})"); }, false, false},
      {"the order of elements", [] { return Parse("[1,2]"); },
       [] { return Parse("[2,1]"); }, false, false},
      {"one more element", [] { return Parse("[1]"); },
       [] { return Parse("[1,1]"); }, false, false},
      {"an absent entry and null", [] { return Values(Number(1), nullptr); },
       [] { return Values(Number(1), Null()); }, false, false},
      {"absent entries", [] { return Values(nullptr, Number(1)); },
       [] { return Values(nullptr, Number(1)); }, true, true},
      {"a member without value and one holding null",
       [] { return ObjectWith(true, Member(u"m", nullptr)); },
       [] { return ObjectWith(true, Member(u"m", Null())); }, false, false},
      {"members without value",
       [] { return ObjectWith(true, Member(u"m", nullptr)); },
       [] { return ObjectWith(true, Member(u"m", nullptr)); }, true, true},
      {"indexed and unindexed objects",
       [] { return ObjectWith(true, Member(u"m", Number(1))); },
       [] { return ObjectWith(false, Member(u"m", Number(1))); }, true, true},
      {"a stale index and a fresh one",
       [] {
         Node root = Parse(R"({"a":1,"b":2,"c":3})");
         static_cast<TzuJSONobject*>(root.get())->RemoveChild(0);  // c, b
         return root;
       },
       [] { return Parse(R"({"c":3,"b":2})"); }, true, true},
      {"members outside objects", [] { return Member(u"m", String(u"v")); },
       [] { return Member(u"m", String(u"v")); }, true, true},
      {"a member and its value", [] { return Member(u"m", String(u"v")); },
       [] { return String(u"v"); }, false, false},
      {"a member's value", [] { return Member(u"m", String(u"v")); },
       [] { return Member(u"m", String(u"w")); }, false, false},
      {"a member and a number in an object",
       [] { return ObjectWith(true, Member(u"m", Number(1))); },
       [] { return ObjectWith(true, Number(1)); }, false, false},
      {"numbers in objects", [] { return ObjectWith(true, Number(1)); },
       [] { return ObjectWith(false, Number(1)); }, true, true},
      {"a number of the caller's class",
       [] {
         auto node = std::make_unique<OwnNumber>();
         node->FNumber = 7;
         return node;
       },
       [] { return Number(7); }, true, true},
      {"a base of the caller's class",
       [] { return std::make_unique<OwnBase>(); },
       [] { return std::make_unique<TzuJSONbase>(); }, true, true},
      {"a list that shows its entries reversed",
       [] { return Reversed(Number(1), String(u"x")); },
       [] { return Values(String(u"x"), Number(1)); }, true, true},
      {"a list that shows its entries reversed, in stored order",
       [] { return Reversed(Number(1), String(u"x")); },
       [] { return Values(Number(1), String(u"x")); }, false, false},
      {"nothing and a null node", [] { return Node(); }, [] { return Null(); },
       false, false},
      {"nothing and nothing", [] { return Node(); }, [] { return Node(); },
       true, true},
  };
}

// `node` as the last entry of a list that is the value of an object's
// member, after entries alike in both trees: a difference below the root,
// behind equal siblings.
Node Nested(Node node) {
  Node root = Parse(R"([1,{"x":[true,"s",[]],"y":[false]}])");
  auto* object = static_cast<TzuJSONobject*>(root->ChildAt(1));
  Add(*static_cast<TzuJSONlist*>(object->FieldByName(u"y")), std::move(node));
  return root;
}

TEST(Equal, PairsThatDifferInOneThing) {
  for (const PairCase& c : PairCases()) {
    SCOPED_TRACE(c.Name);
    for (const bool nested : {false, true}) {
      SCOPED_TRACE(nested ? "nested" : "at the root");
      const Node a = nested ? Nested(c.A()) : c.A();
      const Node b = nested ? Nested(c.B()) : c.B();
      EXPECT_EQ(zu::Equal(a.get(), b.get()), c.ByBits);
      EXPECT_EQ(zu::Equal(b.get(), a.get()), c.ByBits);
      EXPECT_EQ(zu::Equal(a.get(), b.get(), kByValue), c.ByValue);
      EXPECT_EQ(zu::Equal(b.get(), a.get(), kByValue), c.ByValue);
    }
  }
}

// A tree equals itself by bits, and by value unless it holds a NaN.
TEST(Equal, TreeEqualsItself) {
  const Node root = Parse(R"({"a":[1,"x",{"b":null}],"c":-0})");
  EXPECT_TRUE(zu::Equal(root.get(), root.get()));
  EXPECT_TRUE(zu::Equal(root.get(), root.get(), kByValue));
  const Node nan = Number(std::numeric_limits<long double>::quiet_NaN());
  EXPECT_TRUE(zu::Equal(nan.get(), nan.get()));
  EXPECT_FALSE(zu::Equal(nan.get(), nan.get(), kByValue));
}

// ---- the index of a copy
// ------------------------------------------------------

// Every name of the index with its position, read from the tree itself.
std::map<std::u16string, std::int32_t> IndexEntries(
    const zu::TzuBalTree& tree) {
  std::map<std::u16string, std::int32_t> entries;
  std::vector<const zu::TzuBalNode*> pending{tree.Root()};
  while (!pending.empty()) {
    const zu::TzuBalNode* node = pending.back();
    pending.pop_back();
    if (node == tree.Sentinel()) continue;
    entries.emplace(std::u16string(node->Name), node->Position);
    pending.push_back(node->Left);
    pending.push_back(node->Right);
  }
  return entries;
}

// Each member name with its first position, from a scan of the members.
std::map<std::u16string, std::int32_t> ScannedNames(
    const TzuJSONobject& object) {
  std::map<std::u16string, std::int32_t> names;
  for (std::int32_t i = 0; i < object.ChildCount(); ++i) {
    if (const auto* member =
            dynamic_cast<const TzuJSONobjectmethod*>(object.ChildAt(i))) {
      names.emplace(member->FMemberName, i);
    }
  }
  return names;
}

// Walks a source and its copy side by side: the copy's nodes are new, of the
// library class the source's is or derives from, each object indexed as its
// source and its index, as built (not rebuilt), equal to a scan of its
// members. Returns the first fault, or "".
std::string CopyFault(const TzuJSONbase* source, const TzuJSONbase* copy) {
  std::vector<std::pair<const TzuJSONbase*, const TzuJSONbase*>> pending{
      {source, copy}};
  while (!pending.empty()) {
    const auto [s, c] = pending.back();
    pending.pop_back();
    if ((s == nullptr) != (c == nullptr)) return "an entry came or went";
    if (s == nullptr) continue;
    if (s == c) return "a node is shared";
    if (typeid(*s) != typeid(*c)) {
      return std::string("a ") + typeid(*s).name() + " became a " +
             typeid(*c).name();
    }
    if (const auto* member = dynamic_cast<const TzuJSONobjectmethod*>(s)) {
      pending.emplace_back(
          member->FMemberValue.get(),
          static_cast<const TzuJSONobjectmethod*>(c)->FMemberValue.get());
      continue;
    }
    if (const auto* object = dynamic_cast<const TzuJSONobject*>(s)) {
      const auto& copied = static_cast<const TzuJSONobject&>(*c);
      if (copied.FIndexed != object->FIndexed) return "FIndexed changed";
      const auto index = IndexEntries(copied.FNameIndex);
      if (copied.FIndexed ? index != ScannedNames(copied) : !index.empty()) {
        return "an index differs from a scan";
      }
    }
    if (s->ChildCount() != c->ChildCount()) return "a count changed";
    for (std::int32_t i = 0; i < s->ChildCount(); ++i) {
      pending.emplace_back(s->ChildAt(i), c->ChildAt(i));
    }
  }
  return "";
}

// Numbers of every kind, bit patterns the FPU never makes among them, the
// flag's byte, absent entries, members without value and outside objects,
// other children in objects, repeated and empty names, and both kinds of
// object.
Node EveryForm() {
  Node root =
      Parse(R"({"a":[1,-0,"text \u00e9\ud83d\ude00",true,false,null,[],{}],)"
            R"("a":{"":1,"":2,"x":{"y":[[{"z":"deep"}]]}},"b":0.1})");
  auto* object = static_cast<TzuJSONobject*>(root.get());
  auto list = List();
  Add(*list, nullptr);
  Add(*list, Number(ExtendedOf(false, 16383, std::uint64_t{1} << 62)));
  Add(*list, Number(ExtendedOf(true, 0, std::uint64_t{1} << 63)));
  Add(*list, Number(zu_test::FromBits(0xC000000000000123u, 0xFFFF)));
  Add(*list, Number(zu_test::FromBits(0x8000000000000001u, 0x7FFF)));  // SNaN
  Add(*list, Number(kInfinity));
  Add(*list, NumberWithPadding(2.5L, 0x5A));
  Add(*list, Boolean(0x80));
  Add(*list, Member(u"outside", String(u"\xDC00")));
  Add(*list, Member(u"chain", Member(u"of", Member(u"members", Number(3)))));
  Add(*list, std::make_unique<TzuJSONbase>());
  Add(*list, std::make_unique<zu::TzuJSONcustomlist>());
  object->AddField(u"list", std::move(list));
  auto plain = std::make_unique<TzuJSONobject>(false);
  plain->AddField(u"p", Number(1));
  Add(*plain, Member(u"no value", nullptr));
  Add(*plain, nullptr);
  Add(*plain, Number(9));  // not a member
  plain->AddField(u"p", String(u"again"));
  object->AddField(u"plain", std::move(plain));
  auto indexed = std::make_unique<TzuJSONobject>(true);
  Add(*indexed, String(u"first, no member"));
  Add(*indexed, Member(u"m", nullptr));
  indexed->AddField(u"m", Number(2));
  object->AddField(u"indexed", std::move(indexed));
  return root;
}

bool SameNumberBits(const TzuJSONbase* a, const TzuJSONbase* b) {
  return std::memcmp(&static_cast<const zu::TzuJSONnumber*>(a)->FNumber,
                     &static_cast<const zu::TzuJSONnumber*>(b)->FNumber,
                     10) == 0;
}

TEST(Clone, KeepsEveryFormBitForBit) {
  const Node source = EveryForm();
  const Node copy = zu::Clone(source.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(CopyFault(source.get(), copy.get()), "");
  EXPECT_TRUE(zu::Equal(source.get(), copy.get()));
  EXPECT_EQ(zu::TzuJSON::ToText(copy.get()), zu::TzuJSON::ToText(source.get()));
  // What Equal leaves aside: the flag's own byte, a number's padding.
  const TzuJSONbase* list =
      static_cast<TzuJSONobject*>(copy.get())->FieldByName(u"list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(static_cast<const zu::TzuJSONboolean*>(list->ChildAt(7))->FFlag,
            0x80);
  for (std::int32_t i = 1; i <= 6; ++i) {
    const TzuJSONbase* original =
        static_cast<TzuJSONobject*>(source.get())->FieldByName(u"list");
    EXPECT_TRUE(SameNumberBits(original->ChildAt(i), list->ChildAt(i))) << i;
  }
  // The copy's searches find what the source's find, the first of a name.
  const auto* object = static_cast<const TzuJSONobject*>(copy.get());
  EXPECT_EQ(object->IndexOfName(u"a"), 0);
  EXPECT_EQ(object->IndexOfName(u"plain"), 4);
  const auto* plain =
      static_cast<const TzuJSONobject*>(object->FieldByName(u"plain"));
  EXPECT_EQ(plain->IndexOfName(u"p"), 0);
  EXPECT_EQ(plain->IndexOfName(u"no value"), 1);
}

TEST(Clone, NullGivesNull) { EXPECT_EQ(zu::Clone(nullptr), nullptr); }

// The source's own index is stale after a removal; the copy's is built from
// the members as they stand.
TEST(Clone, IndexesTheMembersAsTheyStand) {
  Node source = Parse(R"({"a":1,"b":2,"a":3,"c":4})");
  static_cast<TzuJSONobject*>(source.get())->RemoveChild(0);  // c, b, a
  const Node copy = zu::Clone(source.get());
  EXPECT_EQ(CopyFault(source.get(), copy.get()), "");
  const auto& copied = static_cast<const TzuJSONobject&>(*copy);
  EXPECT_EQ(IndexEntries(copied.FNameIndex),
            (std::map<std::u16string, std::int32_t>{
                {u"c", 0}, {u"b", 1}, {u"a", 2}}));
}

TEST(Clone, CopiesClassesOfTheCallersAsTheLibraryClass) {
  auto own = std::make_unique<OwnNumber>();
  own->FNumber = -12.5L;
  Node source = Reversed(std::move(own), std::make_unique<OwnBase>());
  const Node copy = zu::Clone(source.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(typeid(*copy), typeid(TzuJSONlist));
  ASSERT_EQ(copy->ChildCount(), 2);
  // Read through the subclass's ChildAt: the entries as it shows them.
  EXPECT_EQ(typeid(*copy->ChildAt(0)), typeid(TzuJSONbase));
  EXPECT_EQ(typeid(*copy->ChildAt(1)), typeid(zu::TzuJSONnumber));
  EXPECT_EQ(static_cast<const zu::TzuJSONnumber*>(copy->ChildAt(1))->FNumber,
            -12.5L);
  EXPECT_TRUE(zu::Equal(source.get(), copy.get()));
  EXPECT_EQ(zu::TzuJSON::ToText(copy.get()), zu::TzuJSON::ToText(source.get()));
}

TEST(Clone, RandomTreesRoundTrip) {
  for (const auto numbers : {zu_test::RandomNumbers::kClassic,
                             zu_test::RandomNumbers::kWholeRange}) {
    zu_test::RandomTree random(0x5EED + static_cast<int>(numbers), numbers);
    for (int round = 0; round < 200; ++round) {
      SCOPED_TRACE(round);
      const Node source = random.Value(6);
      const Node copy = zu::Clone(source.get());
      ASSERT_EQ(CopyFault(source.get(), copy.get()), "");
      ASSERT_TRUE(zu::Equal(source.get(), copy.get()));
      ASSERT_EQ(zu::TzuJSON::ToText(copy.get()),
                zu::TzuJSON::ToText(source.get()));
    }
  }
}

TEST(Clone, SharedDataRoundTrips) {
  if (!zu_test::HaveSharedData()) GTEST_SKIP() << "no shared data folder";
  for (const char* name :
       {"twitter.json", "citm_catalog.json", "canada.json"}) {
    SCOPED_TRACE(name);
    const Node source = zu_test::ParseDataFile(name);
    ASSERT_NE(source, nullptr);
    Node copy = zu::Clone(source.get());
    EXPECT_EQ(CopyFault(source.get(), copy.get()), "");
    EXPECT_TRUE(zu::Equal(source.get(), copy.get()));
    EXPECT_TRUE(zu::Equal(source.get(), copy.get(), kByValue));
    EXPECT_EQ(zu::TzuJSON::ToText(copy.get()),
              zu::TzuJSON::ToText(source.get()));
    // Freed on its own, the copy gives back every block it took (the
    // leak checker of the sanitizer builds sees the rest).
    const std::int64_t before = zu_test::LiveBlocks();
    Node second = zu::Clone(copy.get());
    second.reset();
    EXPECT_EQ(zu_test::LiveBlocks(), before);
  }
}

// ---- depth ------------------------------------------------------------------

// A chain `depth` levels deep above `leaf`, each level an array, an object
// (indexed) or a member node as `pattern` says ('[', '{' or ':', repeated).
Node Chain(int depth, std::string_view pattern, Node leaf) {
  Node node = std::move(leaf);
  for (int level = 0; level < depth; ++level) {
    switch (pattern[static_cast<std::size_t>(level) % pattern.size()]) {
      case '[': {
        auto list = List();
        list->AppendChild(std::move(node));
        node = std::move(list);
        break;
      }
      case '{': {
        auto object = std::make_unique<TzuJSONobject>(true);
        object->AddField(u"k", std::move(node));
        node = std::move(object);
        break;
      }
      default:
        node = Member(u"m", std::move(node));
        break;
    }
  }
  return node;
}

TEST(Equal, MillionLevelChainsOnASmallStack) {
  constexpr int kDepth = 1000000;
  for (const std::string_view pattern : {"[", "{", ":", "[{:", ":{"}) {
    SCOPED_TRACE(pattern);
    const Node a = Chain(kDepth, pattern, Number(1));
    const Node same = Chain(kDepth, pattern, Number(1));
    const Node other = Chain(kDepth, pattern, Number(2));
    bool equal = false;
    bool differs = true;
    bool copy_equal = false;
    std::string fault = "not run";
    // No assertion on the small stack; the copy is made and freed there.
    ASSERT_TRUE(zu_test::RunOnStack(zu_test::kSmallThreadStack, [&] {
      equal = zu::Equal(a.get(), same.get());
      differs = zu::Equal(a.get(), other.get(), kByValue);
      Node copy = zu::Clone(a.get());
      copy_equal = zu::Equal(copy.get(), same.get());
      fault = copy->Kind() == a->Kind() ? "" : "another kind";
    }));
    EXPECT_TRUE(equal);
    EXPECT_FALSE(differs);
    EXPECT_TRUE(copy_equal);
    EXPECT_EQ(fault, "");
  }
}

// ---- out of memory ----------------------------------------------------------

// Copies and compares with the n-th allocation failing, for n = 1, 2, ...
// until an attempt succeeds: each failed one throws std::bad_alloc and
// leaves nothing behind, and the source is unchanged.
TEST(Clone, RunningOutOfMemoryLeavesNothingBehind) {
  const Node source = EveryForm();
  const std::string text = zu::TzuJSON::ToText(source.get());
  for (const auto mode :
       {zu_test::FailureMode::kOnce, zu_test::FailureMode::kFromThenOn}) {
    const std::int64_t before = zu_test::LiveBlocks();
    std::int64_t failed = 0;
    for (std::int64_t n = 1; n < 100000; ++n) {
      Node copy;
      bool threw = false;
      bool fired = false;
      {
        zu_test::ScopedAllocationFailure failure(n, mode);
        try {
          copy = zu::Clone(source.get());
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        fired = failure.Disarm();
      }
      ASSERT_EQ(threw, fired) << n;
      if (!fired) {
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(zu::Equal(source.get(), copy.get()));
        break;
      }
      ++failed;
      ASSERT_EQ(copy, nullptr);
      ASSERT_EQ(zu_test::LiveBlocks(), before) << n;
    }
    EXPECT_GT(failed, 10);  // the copy takes many allocations
    EXPECT_EQ(zu::TzuJSON::ToText(source.get()), text);
  }
}

}  // namespace
