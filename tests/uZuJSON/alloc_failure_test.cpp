// alloc_failure_test.cpp - every allocation of an operation fails in turn:
// the failure reaches the caller (or, for a parse, gives no tree), nothing
// leaks, and a tree that was being changed stays as it was and freeable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "failing_new.h"
#include "live_blocks.h"
#include "uZuJSON/uZuJSON.h"
#include "zu_test_util.h"

namespace zu_test {

// Names the mode in test listings, where GoogleTest would show its bytes.
void PrintTo(FailureMode mode, std::ostream* out) {
  *out << (mode == FailureMode::kOnce ? "once" : "from then on");
}

}  // namespace zu_test

namespace {

using zu::TzuJSONbase;
using zu_test::FailureMode;
using zu_test::LiveBlocks;

// Stops a loop whose operation never completes; no operation here comes near.
constexpr std::int64_t kMaxAttempts = 100000;

// The outcome of one run of an operation with the n-th allocation failing.
struct Attempt {
  bool Fired = false;  // the chosen allocation was reached and failed
  bool Threw = false;  // std::bad_alloc reached the caller
};

template <typename Operation>
Attempt RunFailing(std::int64_t n, FailureMode mode, Operation&& operation) {
  Attempt attempt;
  zu_test::ScopedAllocationFailure failure(n, mode);
  try {
    operation();
  } catch (const std::bad_alloc&) {
    attempt.Threw = true;
  }
  attempt.Fired = failure.Disarm();
  return attempt;
}

class AllocationFailure : public testing::TestWithParam<FailureMode> {};

INSTANTIATE_TEST_SUITE_P(BothModes, AllocationFailure,
                         testing::Values(FailureMode::kOnce,
                                         FailureMode::kFromThenOn),
                         [](const testing::TestParamInfo<FailureMode>& info) {
                           return info.param == FailureMode::kOnce
                                      ? std::string("Once")
                                      : std::string("FromThenOn");
                         });

TEST(FailingNew, CountsAndFailsTheChosenAllocation) {
  // No check runs while armed: GoogleTest may allocate inside its macros.
  // The operator functions are called directly, as the compiler may leave
  // out a new-expression whose block it can see is never used.
  const std::int64_t before = zu_test::LiveAllocations();
  std::int64_t live_with_one = 0;
  bool second_threw = false;
  void* third = nullptr;
  bool fired = false;
  {
    zu_test::ScopedAllocationFailure failure(2, FailureMode::kOnce);
    void* first = ::operator new(8);
    live_with_one = zu_test::LiveAllocations();
    try {
      ::operator delete(::operator new(8));
    } catch (const std::bad_alloc&) {
      second_threw = true;
    }
    third = ::operator new(8, std::nothrow);  // a single failure only
    ::operator delete(first);
    fired = failure.Disarm();
  }
  EXPECT_EQ(live_with_one, before + 1);
  EXPECT_TRUE(second_threw);
  EXPECT_NE(third, nullptr);
  ::operator delete(third);
  EXPECT_TRUE(fired);
  EXPECT_EQ(zu_test::LiveAllocations(), before);

  void* first = nullptr;
  void* second = nullptr;
  {
    zu_test::ScopedAllocationFailure failure(1, FailureMode::kFromThenOn);
    first = ::operator new(8, std::nothrow);
    second = ::operator new[](8, std::align_val_t{64}, std::nothrow);
    fired = failure.Disarm();
  }
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(fired);

  {
    zu_test::ScopedAllocationFailure unreached(1000, FailureMode::kOnce);
    fired = unreached.Disarm();
  }
  EXPECT_FALSE(fired);
}

// ---- AddField ---------------------------------------------------------------

// What a caller can see of an object: its members and their lookups.
struct MemberView {
  std::u16string Name;
  zu::TzuJSONkind Kind;
  long double Number;
  std::u16string Text;
  std::int32_t Found;             // IndexOfName of the name
  const TzuJSONbase* FoundValue;  // FieldByName of the name
  std::int32_t InIndex;           // the name index's own answer

  bool operator==(const MemberView&) const = default;
};

std::vector<MemberView> View(const zu::TzuJSONobject& object) {
  std::vector<MemberView> view;
  for (std::int32_t i = 0; i < object.ChildCount(); ++i) {
    const auto* member = zu::As<zu::TzuJSONobjectmethod>(object.ChildAt(i));
    MemberView entry{member->FMemberName.str(),
                     member->FMemberValue->Kind(),
                     0.0L,
                     u"",
                     object.IndexOfName(member->FMemberName),
                     object.FieldByName(member->FMemberName),
                     object.NameIndex().Find(member->FMemberName)};
    if (const auto* number = dynamic_cast<const zu::TzuJSONnumber*>(
            member->FMemberValue.get())) {
      entry.Number = number->FNumber;
    }
    if (const auto* text = dynamic_cast<const zu::TzuJSONstring*>(
            member->FMemberValue.get())) {
      entry.Text = text->FText;
    }
    view.push_back(entry);
  }
  return view;
}

enum class Overload { kNode, kBytes, kInteger };

struct AddFieldCase {
  bool Indexed;
  int Prefilled;  // members added before; 4 and 16 fill the list's storage
  Overload Kind;
  bool RepeatedName;
};

std::vector<AddFieldCase> AddFieldCases() {
  std::vector<AddFieldCase> cases;
  for (const bool indexed : {true, false}) {
    for (const int prefilled : {0, 1, 3, 4, 16, 100}) {
      for (const Overload kind :
           {Overload::kNode, Overload::kBytes, Overload::kInteger}) {
        for (const bool repeated : {false, true}) {
          if (prefilled == 0 && repeated) continue;
          cases.push_back({indexed, prefilled, kind, repeated});
        }
      }
    }
  }
  return cases;
}

// A text value that takes a block from the heap, past the node pool's
// largest (128 bytes), as UTF-16 and as the bytes the ANSI form converts.
constexpr std::u16string_view kValue =
    u"a value past any short buffer and past the largest block of the node "
    u"pool, 128 bytes";
constexpr std::string_view kValueBytes =
    "a value past any short buffer and past the largest block of the node "
    "pool, 128 bytes";

// Adds one member with the n-th allocation failing, for n = 1, 2, ..., until
// an attempt succeeds; every failed attempt must leave the object as it was.
void AddFieldUnderFailures(const AddFieldCase& c, FailureMode mode) {
  auto object = std::make_unique<zu::TzuJSONobject>(c.Indexed);
  for (int i = 0; i < c.Prefilled; ++i) {
    object->AddField(zu_test::Wide("m" + std::to_string(i)), i);
  }
  // Long enough that no string keeps it in place without allocating, and
  // past the 128 bytes of the node pool's largest block, which the pool's
  // slabs could otherwise serve without a call of operator new.
  const std::u16string name =
      c.RepeatedName ? u"m0"
                     : u"a new member name past any short buffer and past the "
                       u"largest block of the node pool";
  const std::vector<MemberView> before = View(*object);
  const std::int32_t found_before = object->IndexOfName(name);

  std::int64_t attempts = 0;
  std::int32_t position = -2;
  for (std::int64_t n = 1; n <= kMaxAttempts; ++n) {
    const Attempt attempt = RunFailing(n, mode, [&] {
      switch (c.Kind) {
        case Overload::kNode:
          position = object->AddField(name, zu::TzuJSONstring::Make(kValue));
          break;
        case Overload::kBytes:
          position = object->AddField(name, std::string_view(kValueBytes));
          break;
        case Overload::kInteger:
          position = object->AddField(name, -7);
          break;
      }
    });
    ++attempts;
    ASSERT_EQ(attempt.Threw, attempt.Fired) << "attempt " << n;
    if (!attempt.Fired) break;
    ASSERT_EQ(View(*object), before) << "attempt " << n;
    ASSERT_EQ(object->IndexOfName(name), found_before) << "attempt " << n;
  }
  // AddField allocates, so some attempt failed; only a number under a short
  // name already present may find all it needs in the node pool's slabs,
  // which the members before it keep.
  if (c.Kind != Overload::kInteger || !c.RepeatedName || c.Prefilled == 0) {
    EXPECT_GT(attempts, 1);
  }

  // The last attempt added the member behind the others.
  ASSERT_EQ(position, c.Prefilled);
  ASSERT_EQ(object->ChildCount(), c.Prefilled + 1);
  const std::vector<MemberView> after = View(*object);
  EXPECT_EQ(std::vector<MemberView>(after.begin(), after.end() - 1), before);
  EXPECT_EQ(after.back().Name, name);
  // A repeated name still finds its first member.
  const std::int32_t expected_found = c.RepeatedName ? 0 : c.Prefilled;
  EXPECT_EQ(after.back().Found, expected_found);
  EXPECT_EQ(after.back().InIndex, c.Indexed ? expected_found : -1);
}

// An empty list or object is its node alone: no child storage, no index block
// and no sentinel of its own until something is added. Searches and the
// index's report allocate nothing lasting either.
TEST(EmptyContainers, HoldNothingBeyondTheirNode) {
  // One node of each size first, so that the pool has a block at hand and
  // takes no slab during the count.
  std::make_unique<zu::TzuJSONobject>(true).reset();
  std::make_unique<zu::TzuJSONlist>().reset();
  const std::int64_t node = UZUJSON_NODE_POOL ? 0 : 1;
  for (const bool indexed : {true, false}) {
    const std::int64_t before = zu_test::LiveAllocations();
    auto object = std::make_unique<zu::TzuJSONobject>(indexed);
    const std::int64_t made = zu_test::LiveAllocations() - before;
    EXPECT_EQ(object->IndexOfName(u"x"), -1);
    EXPECT_EQ(object->FieldByName(u""), nullptr);
    EXPECT_EQ(object->NameIndex().Report(),
              "Balanced tree root node level is 0");
    EXPECT_EQ(object->NameIndex().Root(), object->NameIndex().Sentinel());
    EXPECT_EQ(zu_test::LiveAllocations() - before, made);
    EXPECT_EQ(made, node) << "indexed " << indexed;
  }
  const std::int64_t before = zu_test::LiveAllocations();
  auto list = std::make_unique<zu::TzuJSONlist>();
  EXPECT_EQ(zu_test::LiveAllocations() - before, node);
}
TEST_P(AllocationFailure, AddFieldLeavesTheObjectAsItWas) {
  const FailureMode mode = GetParam();
  for (const AddFieldCase& c : AddFieldCases()) {
    SCOPED_TRACE(testing::Message()
                 << testing::PrintToString(mode) << ", indexed " << c.Indexed
                 << ", " << c.Prefilled << " members, overload "
                 << static_cast<int>(c.Kind) << ", repeated "
                 << c.RepeatedName);
    const std::int64_t baseline = LiveBlocks();
    AddFieldUnderFailures(c, mode);
    EXPECT_EQ(LiveBlocks(), baseline);  // nothing leaked
  }
}

// ---- ToText -----------------------------------------------------------------

// A tree with every kind of node, a string past the first growth of the
// text, and a member node standing in a list.
std::unique_ptr<TzuJSONbase> EveryKind() {
  auto root = std::make_unique<zu::TzuJSONobject>(true);
  root->AddField(u"n", zu::TzuJSONnumber::Make(-2.5L));
  root->AddField(u"s", zu::TzuJSONstring::Make(u"a\tb\u0001\u00E9"));
  auto flag = std::make_unique<zu::TzuJSONboolean>();
  flag->FFlag = 1;
  root->AddField(u"t", std::move(flag));
  root->AddField(u"f", std::make_unique<zu::TzuJSONboolean>());
  root->AddField(u"z", std::make_unique<zu::TzuJSONnull>());
  auto list = std::make_unique<zu::TzuJSONlist>();
  list->AppendChild(zu::TzuJSONnumber::Make(1.0L));
  list->AppendChild(zu::TzuJSONstring::Make(u"x"));
  list->AppendChild(std::make_unique<zu::TzuJSONlist>());
  list->AppendChild(std::make_unique<zu::TzuJSONobject>(false));
  auto member = std::make_unique<zu::TzuJSONobjectmethod>();
  // Assigning the literal itself trips a false -Wrestrict in GCC 12.
  member->FMemberName = std::u16string(u"m");
  member->FMemberValue = zu::TzuJSONnumber::Make(1e21L);
  list->AppendChild(std::move(member));
  root->AddField(u"l", std::move(list));
  auto inner = std::make_unique<zu::TzuJSONobject>(true);
  auto inner_list = std::make_unique<zu::TzuJSONlist>();
  inner_list->AppendChild(std::make_unique<zu::TzuJSONnull>());
  inner->AddField(u"k", std::move(inner_list));
  root->AddField(u"o", std::move(inner));
  root->AddField(u"long", zu::TzuJSONstring::Make(std::u16string(60000, u'a')));
  return root;
}

// EveryKind's text, written out by hand.
std::string EveryKindText() {
  return "{\"n\":-2.5,\"s\":\"a\\tb\\u0001\xC3\xA9\",\"t\":true,\"f\":false,"
         "\"z\":null,\"l\":[1,\"x\",[],{},\"m\":1E21],\"o\":{\"k\":[null]},"
         "\"long\":\"" +
         std::string(60000, 'a') + "\"}";
}

TEST_P(AllocationFailure, ToTextPassesTheFailureOnAndLeavesTheTree) {
  const FailureMode mode = GetParam();
  const std::unique_ptr<TzuJSONbase> tree = EveryKind();
  const std::string expected = EveryKindText();
  ASSERT_EQ(zu::TzuJSON::ToText(tree.get()), expected);

  std::int64_t attempts = 0;
  for (std::int64_t n = 1; n <= kMaxAttempts; ++n) {
    SCOPED_TRACE(testing::Message()
                 << testing::PrintToString(mode) << ", attempt " << n);
    const std::int64_t baseline = LiveBlocks();
    bool right_text = false;
    const Attempt attempt = RunFailing(n, mode, [&] {
      right_text = zu::TzuJSON::ToText(tree.get()) == expected;
    });
    ++attempts;
    EXPECT_EQ(LiveBlocks(), baseline);  // the text is gone
    ASSERT_EQ(attempt.Threw, attempt.Fired);
    if (!attempt.Fired) {
      EXPECT_TRUE(right_text);
      break;
    }
    EXPECT_FALSE(right_text);
    ASSERT_EQ(zu::TzuJSON::ToText(tree.get()), expected);  // tree unchanged
  }
  EXPECT_GT(attempts, 1);
}

// ---- FromText ---------------------------------------------------------------

// Every kind of value, an escape, raw UTF-8, a repeated name, the
// leniencies, and a string long enough to need its own block.
const std::string kEveryKindDocument =
    "\xEF\xBB\xBF {\"n\":-1.5e3,\"s\":\"a\\u00e9\\n\xC3\xA9\",\"t\":true,"
    "\"f\":false,\"z\":null,\"l\":[1 2,\"x\",[],{},],"
    "\"o\":{\"k\":[null],\"k\":0},\"long\":\"" +
    std::string(300, 'a') + "\"}";

// The tree of kEveryKindDocument, written out by hand.
const std::string kEveryKindParsed =
    "{\"n\":-1500,\"s\":\"a\xC3\xA9\\n\xC3\xA9\",\"t\":true,\"f\":false,"
    "\"z\":null,\"l\":[1,2,\"x\",[],{}],\"o\":{\"k\":[null],\"k\":0},"
    "\"long\":\"" +
    std::string(300, 'a') + "\"}";

TEST_P(AllocationFailure, FromTextGivesNoTreeAndLeavesNothing) {
  const FailureMode mode = GetParam();
  std::int64_t attempts = 0;
  for (std::int64_t n = 1; n <= kMaxAttempts; ++n) {
    SCOPED_TRACE(testing::Message()
                 << testing::PrintToString(mode) << ", attempt " << n);
    const std::int64_t baseline = LiveBlocks();
    std::unique_ptr<TzuJSONbase> tree;
    const Attempt attempt = RunFailing(
        n, mode, [&] { tree = zu::TzuJSON::FromText(kEveryKindDocument); });
    ++attempts;
    ASSERT_FALSE(attempt.Threw);  // FromText catches everything
    if (!attempt.Fired) {
      ASSERT_NE(tree, nullptr);
      EXPECT_EQ(zu::TzuJSON::ToText(tree.get()), kEveryKindParsed);
      tree.reset();
      EXPECT_EQ(LiveBlocks(), baseline);
      break;
    }
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(LiveBlocks(), baseline);  // nothing built survives
  }
  EXPECT_GT(attempts, 1);
}

}  // namespace
