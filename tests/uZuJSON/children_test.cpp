// Range-based for over the children of lists and objects, and over the
// members of objects.
#include "uZuJSON/children.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "node_builders.h"
#include "uZuJSON/nodes.h"
#include "zu/exceptions.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;
using zu::TzuJSONbase;
using zu_test::Number;

// Checked at compile time, since the standard range algorithms used below constrain their
// arguments; losing multi-pass iteration or a const begin() would stop the build here first.
static_assert(std::forward_iterator<zu::TzuJSONchildIterator>);
static_assert(std::forward_iterator<zu::TzuJSONmemberIterator>);
static_assert(std::ranges::forward_range<zu::TzuJSONchildRange>);
static_assert(std::ranges::forward_range<zu::TzuJSONmemberRange>);

// The numbers that a sequence of nodes holds, -1 for a null node and -2 for
// a node that is no number.
template <typename Range>
std::vector<long double> NumbersOf(const Range& nodes) {
  std::vector<long double> out;
  for (const TzuJSONbase* node : nodes) {
    // Null must be tested before the cast: dynamic_cast of a null pointer gives null, so an absent
    // entry would otherwise fall through to -2 and look like a node of another kind.
    if (node == nullptr) {
      out.push_back(-1);
    } else if (const auto* n = dynamic_cast<const zu::TzuJSONnumber*>(node)) {
      out.push_back(n->FNumber);
    } else {
      out.push_back(-2);
    }
  }
  return out;
}

TEST(Children, VisitsEveryElementOfAListInOrder) {
  zu::TzuJSONlist list;
  // The values 10 to 14 differ from the positions 0 to 4, so a range that mixed up the two could
  // not pass.
  for (int i = 0; i < 5; ++i) list.AppendChild(Number(10 + i));
  EXPECT_EQ(NumbersOf(zu::Children(list)),
            (std::vector<long double>{10, 11, 12, 13, 14}));
  EXPECT_EQ(zu::Children(list).size(), 5u);

  // Each step yields the very node that ChildAt gives, not a copy.
  std::int32_t position = 0;
  for (TzuJSONbase* child : zu::Children(&list)) {
    EXPECT_EQ(child, list.ChildAt(position));
    ++position;
  }
  // Without this count, a loop that stopped early or never ran would pass, as the checks inside it
  // cover only the nodes visited.
  EXPECT_EQ(position, 5);
}

TEST(Children, NodesWithoutChildrenGiveAnEmptyRange) {
  zu::TzuJSONlist empty_list;
  zu::TzuJSONobject empty_object(/*indexed=*/true);
  zu::TzuJSONnull null_node;
  zu::TzuJSONstring text;
  zu::TzuJSONobjectmethod member;
  member.FMemberValue = Number(1);  // a member's value is not its child
  // The last entry is a null pointer, so Children must also accept having no node at all and give
  // an empty range for it.
  const TzuJSONbase* nodes[] = {&empty_list, &empty_object, &null_node,
                                &text,       &member,       nullptr};
  for (const TzuJSONbase* node : nodes) {
    const zu::TzuJSONchildRange range = zu::Children(node);
    EXPECT_TRUE(range.begin() == range.end());
    EXPECT_EQ(range.size(), 0u);
    EXPECT_EQ(std::ranges::distance(range), 0);
  }
}

TEST(Children, AbsentEntryIsVisitedAsNull) {
  zu::TzuJSONlist list;
  for (int i = 1; i <= 3; ++i) list.AppendChild(Number(i));
  // Replacing with null keeps the slot, so the list still has three entries and the loop must
  // yield the gap instead of skipping it or ending there.
  list.ReplaceChild(1, nullptr);
  EXPECT_EQ(NumbersOf(zu::Children(list)),
            (std::vector<long double>{1, -1, 3}));
}

TEST(Children, ObjectYieldsItsMemberNodes) {
  zu::TzuJSONobject object(/*indexed=*/false);
  object.AddField(u"a", 1);
  object.AddField(u"b", 2);
  std::vector<const TzuJSONbase*> seen;
  for (const TzuJSONbase* child : zu::Children(object)) seen.push_back(child);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], object.ChildAt(0));
  EXPECT_EQ(seen[1], object.ChildAt(1));
  // An object's children are the member nodes that wrap the values, not the values 1 and 2
  // themselves; Members is what unwraps them.
  EXPECT_NE(dynamic_cast<const zu::TzuJSONobjectmethod*>(seen[0]), nullptr);
}

TEST(Children, WorksWithRangeAlgorithms) {
  zu::TzuJSONlist list;
  list.AppendChild(Number(1));
  list.AppendChild(std::make_unique<zu::TzuJSONnull>());
  list.AppendChild(Number(2));
  list.AppendChild(std::make_unique<zu::TzuJSONnull>());
  const auto range = zu::Children(list);
  EXPECT_EQ(std::ranges::count_if(range,
                                  [](const TzuJSONbase* node) {
                                    return node->Kind() ==
                                           zu::TzuJSONkind::jsNull;
                                  }),
            2);
  // The search compares pointers, so it finds this very node by identity, whatever number it
  // holds.
  const auto it = std::ranges::find(range, list.ChildAt(2));
  // Must stop the test on failure, because the end of the range has no position to ask for.
  ASSERT_FALSE(it == range.end());
  EXPECT_EQ(it.Position(), 2);
  // A forward iterator: a copy walks on its own.
  auto first = range.begin();
  auto second = first++;
  EXPECT_EQ(second.Position(), 0);
  EXPECT_EQ(first.Position(), 1);
  EXPECT_TRUE(first != second);
}

// The loop reads ChildCount and ChildAt at every step, so changing the list
// inside it never reads past the end.
TEST(Children, ChangingTheListInsideTheLoopStaysInRange) {
  zu::TzuJSONlist list;
  for (int i = 0; i < 4; ++i) list.AppendChild(Number(i));
  std::vector<long double> seen;
  for (TzuJSONbase* child : zu::Children(list)) {
    // The number is copied out before the list is changed, and child is not touched again after
    // the removal below.
    const long double value = dynamic_cast<zu::TzuJSONnumber*>(child)->FNumber;
    seen.push_back(value);
    // Removing position 0 moves the last element (3) there: the loop goes on
    // at position 1 and so never sees it.
    if (value == 0) list.RemoveChild(0);
    // By now the list is 3, 1, 2 and the loop stands at position 2, so the 9 lands at position 3,
    // which the next step reaches.
    if (value == 2) list.AppendChild(Number(9));  // appended: visited too
  }
  EXPECT_EQ(seen, (std::vector<long double>{0, 1, 2, 9}));

  // The list starts as 3, 1, 2, 9. The steps at positions 0 and 1 each drop the last entry,
  // leaving two, so position 2 is already past the end and the loop stops.
  for (TzuJSONbase* child : zu::Children(list)) {
    (void)child;
    list.RemoveChild(list.ChildCount() - 1);  // shrink from the end
  }
  EXPECT_EQ(list.ChildCount(), 2);
}

TEST(Members, YieldsEachMembersOwnNameAndValue) {
  zu::TzuJSONobject object(/*indexed=*/true);
  object.AddField(u"a", 1);
  object.AddField(u"b", 2);
  object.AddField(u"a", 3);  // repeated: FieldAt(2) would give the first
  std::vector<std::u16string> names;
  std::vector<const TzuJSONbase*> values;
  for (auto [name, value] : zu::Members(object)) {
    names.emplace_back(name);
    values.push_back(value);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b", u"a"}));
  EXPECT_EQ(NumbersOf(values), (std::vector<long double>{1, 2, 3}));
  // FieldAt goes by the name found at the position, so it gives the node holding 1, while the
  // range took the one holding 3 straight from the third member.
  EXPECT_NE(values[2], object.FieldAt(2));
  EXPECT_EQ(zu::Members(object).size(), 3u);
}

TEST(Members, EmptyObjectGivesNothing) {
  const zu::TzuJSONobject object(/*indexed=*/false);
  const zu::TzuJSONmemberRange range = zu::Members(object);
  EXPECT_TRUE(range.begin() == range.end());
}

TEST(Members, AbsentEntryAndMemberWithoutValue) {
  zu::TzuJSONobject object(/*indexed=*/false);
  object.AddField(u"kept", 1);
  object.AddField(u"gone", 2);
  object.ReplaceChild(1, nullptr);
  // A member node with neither name nor value, appended directly since AddField would set both.
  object.AppendChild(std::make_unique<zu::TzuJSONobjectmethod>());
  std::vector<zu::TzuJSONmember> members;
  for (const zu::TzuJSONmember member : zu::Members(object)) {
    members.push_back(member);
  }
  // Guards the indexing below; the absent entry counts as a member, which makes three.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].Name, u"kept");
  EXPECT_EQ(NumbersOf(std::vector<const TzuJSONbase*>{members[0].Value}),
            (std::vector<long double>{1}));
  // An absent entry and a blank member look the same through Members: both give an empty name and
  // a null value.
  EXPECT_EQ(members[1].Name, u"");
  EXPECT_EQ(members[1].Value, nullptr);
  EXPECT_EQ(members[2].Name, u"");
  EXPECT_EQ(members[2].Value, nullptr);
}

TEST(Members, ChildThatIsNoMemberThrowsInvalidCast) {
  zu::TzuJSONobject object(/*indexed=*/false);
  object.AddField(u"a", 1);
  // A bare number placed directly among the members, without the node that would give it a name.
  object.AppendChild(Number(2));
  // The iterator outlives the temporary range it came from, so it must not depend on that range
  // object.
  auto it = zu::Members(object).begin();
  EXPECT_EQ((*it).Name, u"a");
  ++it;
  // Stepping onto the bad child is harmless; the cast is made, and fails, only on dereferencing.
  EXPECT_THAT([&] { (void)*it; },
              ThrowsMessage<zu::EInvalidCast>(StrEq("Invalid class typecast")));
  // The failed dereference leaves the position unchanged, so one more step goes from 1 to 2, the
  // child count, and meets the sentinel.
  ++it;
  EXPECT_TRUE(it == std::default_sentinel);
}

}  // namespace
