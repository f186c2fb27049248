/*
 * Builds small trees of JSON nodes by hand and checks how containers treat what they are given:
 * the position a call returns, what it refuses, who owns a node afterwards, and in what order
 * nodes are freed. Freeing is observed through nodes that write their id into a vector of ints on
 * destruction, so a test declares that vector before the tree whose nodes refer to it. Raw
 * pointers taken before a node is moved away later show by identity where it went. The destruction
 * tests go from hand-traced small trees to chains a million levels deep.
 */
#include "uZuJSON/nodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "logged_node.h"
#include "uZuJSON/json.h"
#include "zu_test_util.h"

namespace {

using testing::ElementsAre;
using zu::TzuJSONbase;
using zu::TzuJSONkind;

using zu_test::LoggedNull;

// The node refers to the caller's log and adds `id` to it when destroyed, so `log` has to outlive
// the node. An id missing from the log means the node is still alive.
std::unique_ptr<LoggedNull> Logged(std::vector<int>& log, int id) {
  return std::make_unique<LoggedNull>(log, id);
}

// The plain custom list and the object member have no kind of their own: both report jsBase, as
// the base class does, so a kind of jsBase does not tell these classes apart.
TEST(Nodes, KindsAndKindNames) {
  struct KindCase {
    std::unique_ptr<TzuJSONbase> Node;
    TzuJSONkind Kind;
    const char* Name;
  };
  // A plain array builds each case in place. An initializer list for a vector would have to copy
  // the cases, which the unique_ptr in them forbids.
  KindCase cases[] = {
      {std::make_unique<TzuJSONbase>(), TzuJSONkind::jsBase, "jsBase"},
      {std::make_unique<zu::TzuJSONnumber>(), TzuJSONkind::jsNumber,
       "jsNumber"},
      {std::make_unique<zu::TzuJSONstring>(), TzuJSONkind::jsString,
       "jsString"},
      {std::make_unique<zu::TzuJSONboolean>(), TzuJSONkind::jsBoolean,
       "jsBoolean"},
      {std::make_unique<zu::TzuJSONnull>(), TzuJSONkind::jsNull, "jsNull"},
      {std::make_unique<zu::TzuJSONcustomlist>(), TzuJSONkind::jsBase,
       "jsBase"},
      {std::make_unique<zu::TzuJSONlist>(), TzuJSONkind::jsList, "jsList"},
      {std::make_unique<zu::TzuJSONobject>(true), TzuJSONkind::jsObject,
       "jsObject"},
      {std::make_unique<zu::TzuJSONobjectmethod>(), TzuJSONkind::jsBase,
       "jsBase"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Node->Kind(), c.Kind);
    EXPECT_EQ(static_cast<int>(c.Node->Kind()), static_cast<int>(c.Kind));
    EXPECT_EQ(c.Node->KindName(), c.Name);
    // No node starts with children, and a position out of range is absent.
    EXPECT_EQ(c.Node->ChildCount(), 0);
    EXPECT_EQ(c.Node->ChildAt(0), nullptr);
    EXPECT_EQ(c.Node->ChildAt(-1), nullptr);
  }
}

TEST(Nodes, ConstructionState) {
  zu::TzuJSONnumber number;
  const long double zero = 0.0L;
  // The bytes are compared because -0.0L == 0.0L would hide a wrong sign. Ten bytes are enough for
  // an x87 long double, whose value takes 80 bits; the rest of the object is padding with no fixed
  // content.
  EXPECT_EQ(std::memcmp(&number.FNumber, &zero, 10), 0);  // positive zero
  EXPECT_TRUE(zu::TzuJSONstring().FText.empty());
  EXPECT_EQ(zu::TzuJSONboolean().FFlag, 0);
  zu::TzuJSONobjectmethod member;
  EXPECT_EQ(member.FMemberValue, nullptr);
  EXPECT_TRUE(member.FMemberName.empty());
  zu::TzuJSONobject plain(false);
  EXPECT_FALSE(plain.FIndexed);
  // Level 0 is the report of an index without entries; the tests below rely on the same text to
  // show that nothing was indexed.
  EXPECT_EQ(plain.NameIndex().Report(), "Balanced tree root node level is 0");
  EXPECT_TRUE(zu::TzuJSONobject(true).FIndexed);
}

// The values are picked to break on a detour through a narrower type. Where long double is wider
// than double, a third would lose its low bits and the smallest denormal would become zero. The
// text has a zero at index 2, so code that stops at a terminator would keep 2 of its 4 characters.
TEST(Nodes, FactoriesKeepTheValueExactly) {
  const long double third = 1.0L / 3.0L;
  EXPECT_EQ(zu::TzuJSONnumber::Make(third)->FNumber, third);
  const long double tiny = std::numeric_limits<long double>::denorm_min();
  EXPECT_EQ(zu::TzuJSONnumber::Make(tiny)->FNumber, tiny);
  const std::u16string text{u'a', u'\u00E9', u'\0', u'b'};
  EXPECT_EQ(zu::TzuJSONstring::Make(text)->FText, text);
}

TEST(TzuJSONcustomlist, AppendChildGivesPositionsAndRefusesNull) {
  zu::TzuJSONlist list;
  // A refused null takes no position: the count stays 0, and the next child still gets 0.
  EXPECT_EQ(list.AppendChild(nullptr), -1);
  EXPECT_EQ(list.ChildCount(), 0);
  auto first = std::make_unique<zu::TzuJSONnull>();
  TzuJSONbase* first_raw = first.get();
  EXPECT_EQ(list.AppendChild(std::move(first)), 0);
  EXPECT_EQ(list.AppendChild(std::make_unique<zu::TzuJSONnull>()), 1);
  EXPECT_EQ(list.ChildCount(), 2);
  EXPECT_EQ(list.ChildAt(0), first_raw);
  EXPECT_EQ(list.ChildAt(2), nullptr);
  EXPECT_EQ(list.ChildAt(-1), nullptr);
}

TEST(TzuJSONcustomlist, RemoveChildMovesTheLastEntryIntoTheGap) {
  std::vector<int> log;
  zu::TzuJSONlist list;
  std::vector<TzuJSONbase*> nodes;
  nodes.reserve(4);
  for (int id = 0; id < 4; ++id) {
    // AppendChild returns the new position, which ChildAt turns back into the node's address.
    // These addresses do not own anything, and nodes[1] dangles once child 1 is removed, so the
    // checks below compare the other three.
    nodes.push_back(list.ChildAt(list.AppendChild(Logged(log, id))));
  }
  // With four children the valid positions are 0 to 3. One past the end and -1 are both ignored,
  // and nothing is freed.
  list.RemoveChild(4);
  list.RemoveChild(-1);
  EXPECT_EQ(list.ChildCount(), 4);
  list.RemoveChild(1);  // a, b, c, d -> a, d, c
  EXPECT_THAT(log, ElementsAre(1));
  ASSERT_EQ(list.ChildCount(), 3);
  EXPECT_EQ(list.ChildAt(0), nodes[0]);
  EXPECT_EQ(list.ChildAt(1), nodes[3]);
  EXPECT_EQ(list.ChildAt(2), nodes[2]);
  // The last entry leaves no gap, so nothing moves: c, at position 2 since the first removal, is
  // freed and a, d stay where they were.
  list.RemoveChild(2);  // the last one: a, d
  EXPECT_THAT(log, ElementsAre(1, 2));
  EXPECT_EQ(list.ChildCount(), 2);
}

TEST(TzuJSONcustomlist, ReplaceChildInAndOutOfRange) {
  std::vector<int> log;
  zu::TzuJSONlist list;
  list.AppendChild(Logged(log, 0));
  std::unique_ptr<TzuJSONbase> outsider = Logged(log, 9);
  // Position 5 does not exist in a list of one. ReplaceChild then leaves the caller's unique_ptr
  // filled, unlike AppendChild, whose callers learn of a refusal from -1.
  list.ReplaceChild(5, std::move(outsider));
  EXPECT_NE(outsider, nullptr);  // refused: still the caller's
  TzuJSONbase* raw = outsider.get();
  // A successful replacement empties the caller's pointer and frees the node that stood there,
  // hence id 0 in the log.
  list.ReplaceChild(0, std::move(outsider));
  EXPECT_EQ(outsider, nullptr);
  EXPECT_THAT(log, ElementsAre(0));
  EXPECT_EQ(list.ChildAt(0), raw);
  // The very node that stands there: the list keeps it, nothing is freed.
  std::unique_ptr<TzuJSONbase> same(raw);
  // Here `same` and the list both own one node. The call has to empty `same` without deleting it;
  // freeing the old entry first would leave the list with a dangling pointer and put 9 in the log
  // too early.
  list.ReplaceChild(0, std::move(same));
  EXPECT_EQ(same, nullptr);
  EXPECT_EQ(list.ChildAt(0), raw);
  EXPECT_THAT(log, ElementsAre(0));
  // An absent node leaves an absent entry.
  list.ReplaceChild(0, nullptr);
  // The entry still counts although ChildAt gives null for it, so a null from ChildAt alone does
  // not mean that the position is out of range.
  EXPECT_EQ(list.ChildCount(), 1);
  EXPECT_EQ(list.ChildAt(0), nullptr);
  EXPECT_THAT(log, ElementsAre(0, 9));
}

// A container handed to itself would make the tree a cycle that ToText never
// leaves. Each way in is refused: nothing changes, and the container stays
// with its owner (here the root), so a second pointer to it must be released
// by the call, never freed.
TEST(TzuJSONcustomlist, ContainerItselfIsRefused) {
  using Insert = std::function<std::int32_t(zu::TzuJSONcustomlist&,
                                            std::unique_ptr<TzuJSONbase>)>;
  // One way to insert a node. `Call` gets the container and a second unique_ptr to that same
  // container; `Object` says whether the container must be an object, as the AddField cases
  // require.
  struct SelfCase {
    const char* What;
    bool Object;
    Insert Call;  // -1 for a refusal; ReplaceChild gives 0 when it kept `node`
  };
  // The cast is unchecked, so it may be used just for the cases with `Object` set, where the
  // container was made as a TzuJSONobject.
  auto object_of = [](zu::TzuJSONcustomlist& c) -> zu::TzuJSONobject& {
    return static_cast<zu::TzuJSONobject&>(c);
  };
  const SelfCase cases[] = {
      {"list AppendChild", false,
       [](zu::TzuJSONcustomlist& c, std::unique_ptr<TzuJSONbase> n) {
         return c.AppendChild(std::move(n));
       }},
      {"object AppendChild", true,
       [](zu::TzuJSONcustomlist& c, std::unique_ptr<TzuJSONbase> n) {
         return c.AppendChild(std::move(n));
       }},
      {"AddField, view name", true,
       [&](zu::TzuJSONcustomlist& c, std::unique_ptr<TzuJSONbase> n) {
         return object_of(c).AddField(std::u16string_view(u"me"), std::move(n));
       }},
      {"AddField, name handed over", true,
       [&](zu::TzuJSONcustomlist& c, std::unique_ptr<TzuJSONbase> n) {
         return object_of(c).AddField(std::u16string(u"me"), std::move(n));
       }},
      {"AddField, zero-terminated name", true,
       [&](zu::TzuJSONcustomlist& c, std::unique_ptr<TzuJSONbase> n) {
         return object_of(c).AddField(u"me", std::move(n));
       }},
      {"list ReplaceChild", false,
       [](zu::TzuJSONcustomlist& c, std::unique_ptr<TzuJSONbase> n) {
         c.ReplaceChild(0, std::move(n));
         // A refusing ReplaceChild leaves the container in the parameter `n`, whose destructor
         // would delete it at the end of this lambda while the root still owns it. So the outcome
         // is noted first and the pointer released after. The append cases need no such step, as
         // those calls let go of the pointer themselves.
         const bool kept = n != nullptr;  // still the caller's
         (void)n.release();
         return kept ? -1 : 0;
       }},
      {"object ReplaceChild", true,
       [](zu::TzuJSONcustomlist& c, std::unique_ptr<TzuJSONbase> n) {
         c.ReplaceChild(0, std::move(n));
         const bool kept = n != nullptr;
         (void)n.release();
         return kept ? -1 : 0;
       }},
  };
  // Each case starts from a fresh root holding one container with one child, so a refusal must
  // leave exactly one child behind.
  for (const SelfCase& c : cases) {
    SCOPED_TRACE(c.What);
    zu::TzuJSONlist root;
    zu::TzuJSONcustomlist* container = nullptr;
    if (c.Object) {
      auto object = std::make_unique<zu::TzuJSONobject>(true);
      object->AddField(u"a", 1);
      container = object.get();
      root.AppendChild(std::move(object));
    } else {
      auto list = std::make_unique<zu::TzuJSONlist>();
      list->AppendChild(zu::TzuJSONnumber::Make(1));
      container = list.get();
      root.AppendChild(std::move(list));
    }
    const std::string before = zu::TzuJSON::ToText(&root);
    // The child's address is kept as well as the text, since a child replaced by an equal one
    // would give the same text.
    TzuJSONbase* const child = container->ChildAt(0);
    // Two owners now exist for one container. This ends well because the refused call gives up its
    // pointer; if it freed the container, the checks below would read freed memory and the root
    // would delete it again.
    EXPECT_EQ(c.Call(*container, std::unique_ptr<TzuJSONbase>(container)), -1);
    EXPECT_EQ(root.ChildAt(0), container);
    EXPECT_EQ(container->ChildCount(), 1);
    EXPECT_EQ(container->ChildAt(0), child);
    EXPECT_EQ(zu::TzuJSON::ToText(&root), before);
    if (c.Object) {
      // A refused AddField may not leave its name in the object: "me" is not found, and "a" keeps
      // position 0.
      EXPECT_EQ(object_of(*container).IndexOfName(u"me"), -1);
      EXPECT_EQ(object_of(*container).IndexOfName(u"a"), 0);
    }
    // Still usable: it takes a new child as before.
    EXPECT_EQ(container->AppendChild(std::make_unique<zu::TzuJSONnull>()), 1);
  }
}

TEST(TzuJSONcustomlist, NamedChildAtNamesThePosition) {
  zu::TzuJSONlist list;
  list.AppendChild(std::make_unique<zu::TzuJSONnull>());
  std::string name;
  EXPECT_EQ(list.NamedChildAt(0, name), list.ChildAt(0));
  EXPECT_EQ(name, "0");
  // The name is written even when there is no child at the position, so a caller cannot judge from
  // `name` whether one was found; the returned pointer tells.
  EXPECT_EQ(list.NamedChildAt(7, name), nullptr);
  EXPECT_EQ(name, "7");
  EXPECT_EQ(list.NamedChildAt(-1, name), nullptr);
  EXPECT_EQ(name, "-1");
}

// An object's children are its members, and a value hangs one level lower in FMemberValue. The
// search compares addresses among the direct children and does not go down, so the value of "b" is
// not found while its member is, at 1.
TEST(TzuJSONcustomlist, IndexOfChildByIdentity) {
  zu::TzuJSONobject object(true);
  auto value = std::make_unique<zu::TzuJSONnull>();
  const TzuJSONbase* value_raw = value.get();
  object.AddField(u"a", std::make_unique<zu::TzuJSONnull>());
  object.AddField(u"b", std::move(value));
  zu::TzuJSONnull stranger;
  EXPECT_EQ(object.IndexOfChild(&stranger), -1);
  EXPECT_EQ(object.IndexOfChild(value_raw), -1);  // a value is no child
  EXPECT_EQ(object.IndexOfChild(object.ChildAt(1)), 1);
}

TEST(TzuJSONobject, AddFieldOverloads) {
  zu::TzuJSONobject object(true);
  EXPECT_EQ(object.AddField(u"n", -5), 0);
  EXPECT_EQ(object.AddField(u"max", std::numeric_limits<std::int32_t>::max()),
            1);
  // The smallest 32-bit integer has no positive counterpart in its type, so a conversion that
  // negated it first would overflow.
  EXPECT_EQ(object.AddField(u"min", std::numeric_limits<std::int32_t>::min()),
            2);
  EXPECT_EQ(object.AddField(u"s", std::string_view("param4711")), 3);
  EXPECT_EQ(object.AddField(u"empty", std::string_view("")), 4);
  // In Windows-1252 the byte 80 is the euro sign, U+20AC, while a Latin-1 reading would give
  // U+0080. E9 is U+00E9 in both, so the first byte is the one that tells them apart.
  EXPECT_EQ(object.AddField(u"ansi", std::string_view("\x80\xE9")), 5);
  ASSERT_EQ(object.ChildCount(), 6);

  // Goes from the object's child, a member, to the value it owns. As throws if either is of
  // another class, so a wrong node type fails the test with an exception instead of being misread.
  const auto number_at = [&](int i) {
    auto* member = zu::As<zu::TzuJSONobjectmethod>(object.ChildAt(i));
    return zu::As<zu::TzuJSONnumber>(member->FMemberValue.get())->FNumber;
  };
  const auto text_at = [&](int i) {
    auto* member = zu::As<zu::TzuJSONobjectmethod>(object.ChildAt(i));
    return zu::As<zu::TzuJSONstring>(member->FMemberValue.get())->FText;
  };
  EXPECT_EQ(number_at(0), -5.0L);
  EXPECT_EQ(number_at(1), 2147483647.0L);
  EXPECT_EQ(number_at(2), -2147483648.0L);
  EXPECT_EQ(text_at(3), u"param4711");
  EXPECT_EQ(text_at(4), u"");
  EXPECT_EQ(text_at(5), u"\u20AC\u00E9");  // through Windows-1252
  EXPECT_EQ(zu::As<zu::TzuJSONobjectmethod>(object.ChildAt(3))->FMemberName,
            u"s");
  EXPECT_EQ(object.NameIndex().Find(u"s"), 3);
}

// Every way of naming a member gives the same member and the same index
// entry: a view, a string handed over, a literal, a null pointer (the empty
// name).
TEST(TzuJSONobject, AddFieldNameForms) {
  zu::TzuJSONobject object(true);
  // At 36 characters the name is too long for the small buffer inside a std::u16string, so handing
  // such a string over really involves its heap storage, not just a copy of a few characters.
  const std::u16string kept = u"kept name longer than a short string";
  std::u16string handed = u"handed name longer than a short string";
  EXPECT_EQ(object.AddField(std::u16string_view(kept), 1), 0);
  EXPECT_EQ(object.AddField(std::move(handed), std::string_view("v")), 1);
  EXPECT_EQ(object.AddField(u"literal", std::make_unique<zu::TzuJSONnull>()),
            2);
  // The cast gives the null pointer the type of a zero-terminated name. The member is stored under
  // the empty name, which the index then finds at 3.
  EXPECT_EQ(object.AddField(static_cast<const char16_t*>(nullptr), 4), 3);
  EXPECT_EQ(object.AddField(std::u16string(u"kept name longer than a short "
                                           u"string"),
                            5),
            4);  // a repeated name handed over
  // The value is absent, so the call is refused although its name was handed over. The count stays
  // 5 and "x" is not indexed.
  EXPECT_EQ(
      object.AddField(std::u16string(u"x"), std::unique_ptr<TzuJSONbase>()),
      -1);
  ASSERT_EQ(object.ChildCount(), 5);
  EXPECT_EQ(kept, u"kept name longer than a short string");  // only viewed

  const char16_t* const expected[] = {u"kept name longer than a short string",
                                      u"handed name longer than a short string",
                                      u"literal", u"",
                                      u"kept name longer than a short string"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(zu::As<zu::TzuJSONobjectmethod>(object.ChildAt(i))->FMemberName,
              expected[i])
        << i;
  }
  // The name stands at positions 0 and 4, and the index answers with the first.
  EXPECT_EQ(object.NameIndex().Find(kept), 0);
  EXPECT_EQ(object.NameIndex().Find(u"handed name longer than a short string"),
            1);
  EXPECT_EQ(object.NameIndex().Find(u"literal"), 2);
  EXPECT_EQ(object.NameIndex().Find(u""), 3);
  EXPECT_EQ(object.NameIndex().Find(u"x"), -1);
}

// The name must not reach the index either: an entry for "a" would point to a position that holds
// no member.
TEST(TzuJSONobject, AddFieldRefusesAbsentValue) {
  zu::TzuJSONobject object(true);
  EXPECT_EQ(object.AddField(u"a", std::unique_ptr<TzuJSONbase>()), -1);
  EXPECT_EQ(object.ChildCount(), 0);
  EXPECT_EQ(object.NameIndex().Find(u"a"), -1);
}

TEST(TzuJSONobject, RepeatedNameKeepsBothMembersAndTheFirstPosition) {
  zu::TzuJSONobject object(true);
  EXPECT_EQ(object.AddField(u"a", 1), 0);
  EXPECT_EQ(object.AddField(u"a", 2), 1);
  EXPECT_EQ(object.ChildCount(), 2);
  // The second "a" is a full member at position 1, but the index goes on giving 0, so finding the
  // later one takes a walk over the children.
  EXPECT_EQ(object.NameIndex().Find(u"a"), 0);
  EXPECT_EQ(object.NameIndex().Report(), "Balanced tree root node level is 1");
}

// Members are stored as usual, but their names are not indexed. On such an object a -1 from
// NameIndex().Find does not mean that the member is missing.
TEST(TzuJSONobject, UnindexedObjectLeavesItsIndexEmpty) {
  zu::TzuJSONobject object(false);
  object.AddField(u"a", 1);
  object.AddField(u"b", 2);
  EXPECT_EQ(object.ChildCount(), 2);
  EXPECT_EQ(object.NameIndex().Find(u"a"), -1);
  EXPECT_EQ(object.NameIndex().Report(), "Balanced tree root node level is 0");
}

TEST(Destruction, ListFreesChildrenLastToFirst) {
  std::vector<int> log;
  auto list = std::make_unique<zu::TzuJSONlist>();
  for (int id = 0; id < 3; ++id) list->AppendChild(Logged(log, id));
  // AppendChild refuses null, so an absent entry is made in two steps: a node takes position 3,
  // then ReplaceChild puts null there.
  list->AppendChild(std::make_unique<zu::TzuJSONnull>());
  list->ReplaceChild(3, nullptr);  // an absent entry is skipped
  list.reset();
  EXPECT_THAT(log, ElementsAre(2, 1, 0));
}

TEST(Destruction, NestedTreeFreesInPostOrder) {
  // [0, [1, {"a": 2, "b": [3, 4]}], "m": 5 as a loose member, 6]
  std::vector<int> log;
  auto root = std::make_unique<zu::TzuJSONlist>();
  root->AppendChild(Logged(log, 0));
  auto inner = std::make_unique<zu::TzuJSONlist>();
  inner->AppendChild(Logged(log, 1));
  auto object = std::make_unique<zu::TzuJSONobject>(true);
  object->AddField(u"a", Logged(log, 2));
  auto pair = std::make_unique<zu::TzuJSONlist>();
  pair->AppendChild(Logged(log, 3));
  pair->AppendChild(Logged(log, 4));
  object->AddField(u"b", std::move(pair));
  inner->AppendChild(std::move(object));
  root->AppendChild(std::move(inner));
  // A member is an ordinary node and can be put into a list directly, without an object. Its value
  // must be freed all the same.
  auto member = std::make_unique<zu::TzuJSONobjectmethod>();
  member->FMemberName = std::u16string(u"m");
  member->FMemberValue = Logged(log, 5);
  root->AppendChild(std::move(member));
  root->AppendChild(Logged(log, 6));
  root.reset();
  // At each level the last child goes first: 6, then the loose member's 5. In the inner list the
  // object's "b" gives 4 and 3 and its "a" gives 2, followed by 1, and 0 comes last. The
  // containers do not log here, so this shows the order of the leaves alone.
  EXPECT_THAT(log, ElementsAre(6, 5, 4, 3, 2, 1, 0));
}

// The root is a member here, not a container, so the freeing has to start from FMemberValue; the
// list below it then frees its children last to first.
TEST(Destruction, MemberRootFreesItsValue) {
  std::vector<int> log;
  auto member = std::make_unique<zu::TzuJSONobjectmethod>();
  auto list = std::make_unique<zu::TzuJSONlist>();
  list->AppendChild(Logged(log, 0));
  list->AppendChild(Logged(log, 1));
  member->FMemberValue = std::move(list);
  member.reset();
  EXPECT_THAT(log, ElementsAre(1, 0));
}

// Freeing must not recurse on the call stack: a tree a million levels deep,
// lists, objects and members in turn, is freed in a loop.
TEST(Destruction, MillionLevelsDeep) {
  std::vector<int> log;
  auto root = std::make_unique<zu::TzuJSONlist>();
  // `tip` is the deepest container so far and owns nothing. The address of the next one is taken
  // before its unique_ptr is moved into the tree.
  zu::TzuJSONcustomlist* tip = root.get();
  for (int level = 0; level < 1000000; ++level) {
    // Even levels put an object into a list; odd levels put a member holding a list into that
    // object. So every two turns add three nodes, and `tip` is a list again at the end.
    if (level % 2 == 0) {
      auto object = std::make_unique<zu::TzuJSONobject>(true);
      zu::TzuJSONobject* next = object.get();
      tip->AppendChild(std::move(object));
      tip = next;
    } else {
      auto member = std::make_unique<zu::TzuJSONobjectmethod>();
      auto list = std::make_unique<zu::TzuJSONlist>();
      zu::TzuJSONlist* next = list.get();
      member->FMemberValue = std::move(list);
      tip->AppendChild(std::move(member));
      tip = next;
    }
  }
  // The single logged node sits at the very bottom, so its id in the log shows that freeing got
  // all the way down.
  tip->AppendChild(Logged(log, 7));
  root.reset();
  EXPECT_THAT(log, ElementsAre(7));

  // The same with members alone, each the value of the one before. No child list is involved, so
  // the loop must also follow FMemberValue without the call stack growing.
  auto chain = std::make_unique<zu::TzuJSONobjectmethod>();
  zu::TzuJSONobjectmethod* end = chain.get();
  for (int level = 0; level < 1000000; ++level) {
    auto next = std::make_unique<zu::TzuJSONobjectmethod>();
    zu::TzuJSONobjectmethod* raw = next.get();
    end->FMemberValue = std::move(next);
    end = raw;
  }
  end->FMemberValue = Logged(log, 8);
  chain.reset();
  EXPECT_THAT(log, ElementsAre(7, 8));
}

// Subclasses of the library's classes, which freeing cannot tell by their
// exact class: they take the checked cast and must be freed in the same order,
// without recursion. Each logs from its own destructor body, which runs before
// the base class frees what the node owns, so a list's id comes before its
// children's.
using LoggedList = zu_test::Logged<zu::TzuJSONlist>;
using LoggedMember = zu_test::Logged<zu::TzuJSONobjectmethod>;

TEST(Destruction, SubclassesFreeInPostOrder) {
  // [list 10: [0, member 11: list 12: [1, 2]], member 13: 3, 4]
  std::vector<int> log;
  auto root = std::make_unique<LoggedList>(log, 10);
  root->AppendChild(Logged(log, 0));
  auto member = std::make_unique<LoggedMember>(log, 11);
  auto inner = std::make_unique<LoggedList>(log, 12);
  inner->AppendChild(Logged(log, 1));
  inner->AppendChild(Logged(log, 2));
  member->FMemberValue = std::move(inner);
  root->AppendChild(std::move(member));
  auto scalar_member = std::make_unique<LoggedMember>(log, 13);
  scalar_member->FMemberValue = Logged(log, 3);
  root->AppendChild(std::move(scalar_member));
  root->AppendChild(Logged(log, 4));
  root.reset();
  // The root's destructor body runs before its children are freed, so 10 comes first. Below the
  // root a node is freed after what it owns: 4, then value 3 before its member 13, then 2 and 1
  // before their list 12, then member 11, and last 0.
  EXPECT_THAT(log, ElementsAre(10, 4, 3, 13, 2, 1, 12, 11, 0));
}

// Repeats the deep chain with classes that take the checked cast, so that this path too is shown
// to work without recursion.
TEST(Destruction, MillionSubclassLevelsDeep) {
  std::vector<int> log;
  auto root = std::make_unique<LoggedList>(log, -1);
  zu::TzuJSONlist* tip = root.get();
  for (int level = 0; level < 1000000; ++level) {
    auto member = std::make_unique<LoggedMember>(log, -2);
    auto list = std::make_unique<LoggedList>(log, -3);
    zu::TzuJSONlist* next = list.get();
    member->FMemberValue = std::move(list);
    tip->AppendChild(std::move(member));
    tip = next;
  }
  tip->AppendChild(Logged(log, 7));
  root.reset();
  // One root, a million members, a million lists and the leaf make 2,000,002 entries: each node
  // was destroyed once. The assertion stops the test here, as the lines below index into the log.
  ASSERT_EQ(log.size(), 2000002u);
  EXPECT_EQ(log[0], -1);      // the root's own destructor body
  EXPECT_EQ(log[1], 7);       // then the deepest node
  // The root's direct member has the whole chain below it, so it can go only after everything else
  // in the tree has gone.
  EXPECT_EQ(log.back(), -2);  // and the root's member last
}

// As has three outcomes: the same address when the class fits, null for a null pointer without
// throwing, and EInvalidCast for a node of another class. Callers that may hold null must
// therefore test the result themselves.
TEST(As, ChecksTheClass) {
  zu::TzuJSONnull null_node;
  TzuJSONbase* base = &null_node;
  EXPECT_EQ(zu::As<zu::TzuJSONnull>(base), &null_node);
  EXPECT_EQ(zu::As<zu::TzuJSONnull>(static_cast<TzuJSONbase*>(nullptr)),
            nullptr);
  EXPECT_THAT([&] { (void)zu::As<zu::TzuJSONstring>(base); },
              testing::ThrowsMessage<zu::EInvalidCast>(
                  testing::StrEq("Invalid class typecast")));
}

}  // namespace
