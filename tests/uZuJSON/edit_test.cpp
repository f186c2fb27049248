// Order-keeping edits of lists and objects and the edits of objects by name:
// results, misses and refusals, the order afterwards, the name index against
// a scan after each edit, destruction order, and running out of memory.
#include "uZuJSON/nodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failing_new.h"
#include "live_blocks.h"
#include "node_builders.h"
#include "uZuJSON/json.h"
#include "zu/exceptions.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;
using zu::TzuJSON;
using zu::TzuJSONbase;
using zu::TzuJSONlist;
using zu::TzuJSONobject;
using zu::TzuJSONobjectmethod;
using zu_test::Member;
using zu_test::Number;
using zu_test::ScanForName;

// The names the checks ask for: every name the fixtures use, one they never
// use, and the empty name.
const std::u16string kNames[] = {u"a", u"b", u"c", u"d", u"", u"\u00E4", u"zz"};

// The index of an indexed object, read directly (a search would rebuild a
// stale one first), and every search, against a scan of the members.
void ExpectIndexMatchesScan(const TzuJSONobject& obj) {
  for (const std::u16string& name : kNames) {
    const std::int32_t expected = ScanForName(obj, name);
    if (obj.FIndexed) {
      EXPECT_EQ(obj.FNameIndex.Find(name), expected)
          << "index, name of " << name.size() << " units";
    }
    EXPECT_EQ(obj.IndexOfName(name), expected);
  }
}

// {"a":1,"b":2,"a":3,"c":4}: a repeated name, its first member first.
std::unique_ptr<TzuJSONobject> Fixture(bool indexed) {
  auto obj = std::make_unique<TzuJSONobject>(indexed);
  obj->AddField(u"a", 1);
  obj->AddField(u"b", 2);
  obj->AddField(u"a", 3);
  obj->AddField(u"c", 4);
  return obj;
}

constexpr std::string_view kFixtureText = R"({"a":1,"b":2,"a":3,"c":4})";

// The number a node holds, or -1 for none: what the edits that give a node
// back return, in the table below.
std::int32_t NumberIn(const TzuJSONbase* node) {
  const auto* number = dynamic_cast<const zu::TzuJSONnumber*>(node);
  return number == nullptr ? -1 : static_cast<std::int32_t>(number->FNumber);
}

struct EditCase {
  const char* What;
  std::function<std::int32_t(TzuJSONobject&)> Edit;
  std::int32_t Result;  // the call's result; a bool as 1 or 0
  std::string_view Text;
};

const EditCase kEditCases[] = {
    // Removal by name: the first member of the name, the others in order.
    {"RemoveField first of a repeated name",
     [](TzuJSONobject& o) { return o.RemoveField("a") ? 1 : 0; }, 1,
     R"({"b":2,"a":3,"c":4})"},
    {"RemoveField by UTF-16 name",
     [](TzuJSONobject& o) { return o.RemoveField(u"b") ? 1 : 0; }, 1,
     R"({"a":1,"a":3,"c":4})"},
    {"RemoveField of the last member",
     [](TzuJSONobject& o) { return o.RemoveField("c") ? 1 : 0; }, 1,
     R"({"a":1,"b":2,"a":3})"},
    {"RemoveField misses",
     [](TzuJSONobject& o) { return o.RemoveField("zz") ? 1 : 0; }, 0,
     kFixtureText},
    {"RemoveField of a name that is not UTF-8 finds nothing",
     [](TzuJSONobject& o) { return o.RemoveField("\xFF") ? 1 : 0; }, 0,
     kFixtureText},
    {"DetachField gives the value",
     [](TzuJSONobject& o) { return NumberIn(o.DetachField("a").get()); }, 1,
     R"({"b":2,"a":3,"c":4})"},
    {"DetachField misses",
     [](TzuJSONobject& o) { return NumberIn(o.DetachField(u"d").get()); }, -1,
     kFixtureText},
    // Renames: in place, the index following.
    {"RenameField to a later member's name",
     [](TzuJSONobject& o) { return o.RenameField("a", "c") ? 1 : 0; }, 1,
     R"({"c":1,"b":2,"a":3,"c":4})"},
    {"RenameField to an earlier member's name",
     [](TzuJSONobject& o) { return o.RenameField("c", "b") ? 1 : 0; }, 1,
     R"({"a":1,"b":2,"a":3,"b":4})"},
    {"RenameField to the same name",
     [](TzuJSONobject& o) { return o.RenameField("b", "b") ? 1 : 0; }, 1,
     kFixtureText},
    {"RenameField to a new UTF-8 name",
     [](TzuJSONobject& o) { return o.RenameField(u8"b", u8"\u00E4") ? 1 : 0; },
     1, "{\"a\":1,\"\xC3\xA4\":2,\"a\":3,\"c\":4}"},
    {"RenameField to the empty name",
     [](TzuJSONobject& o) { return o.RenameField("c", "") ? 1 : 0; }, 1,
     R"({"a":1,"b":2,"a":3,"":4})"},
    {"RenameField misses",
     [](TzuJSONobject& o) { return o.RenameField("d", "a") ? 1 : 0; }, 0,
     kFixtureText},
    {"RenameFieldAt the second of a repeated name",
     [](TzuJSONobject& o) { return o.RenameFieldAt(2, "d") ? 1 : 0; }, 1,
     R"({"a":1,"b":2,"d":3,"c":4})"},
    {"RenameFieldAt the first of a repeated name",
     [](TzuJSONobject& o) { return o.RenameFieldAt(0, "d") ? 1 : 0; }, 1,
     R"({"d":1,"b":2,"a":3,"c":4})"},
    {"RenameFieldAt past the end",
     [](TzuJSONobject& o) { return o.RenameFieldAt(4, "d") ? 1 : 0; }, 0,
     kFixtureText},
    {"RenameFieldAt before the start",
     [](TzuJSONobject& o) { return o.RenameFieldAt(-1, "d") ? 1 : 0; }, 0,
     kFixtureText},
    // Insertion at a position.
    {"InsertField at the front, before a later member of the name",
     [](TzuJSONobject& o) { return o.InsertField(0, "c", 9); }, 0,
     R"({"c":9,"a":1,"b":2,"a":3,"c":4})"},
    {"InsertField in the middle, a new name",
     [](TzuJSONobject& o) { return o.InsertField(2, u"d", 9); }, 2,
     R"({"a":1,"b":2,"d":9,"a":3,"c":4})"},
    {"InsertField after an earlier member of the name",
     [](TzuJSONobject& o) { return o.InsertField(1, "a", 9); }, 1,
     R"({"a":1,"a":9,"b":2,"a":3,"c":4})"},
    {"InsertField at the end",
     [](TzuJSONobject& o) { return o.InsertField(4, "b", 9); }, 4,
     R"({"a":1,"b":2,"a":3,"c":4,"b":9})"},
    {"InsertField past the end",
     [](TzuJSONobject& o) { return o.InsertField(5, "d", 9); }, -1,
     kFixtureText},
    {"InsertField before the start",
     [](TzuJSONobject& o) { return o.InsertField(-1, "d", 9); }, -1,
     kFixtureText},
    {"InsertField of a null node",
     [](TzuJSONobject& o) {
       return o.InsertField(1, "d", std::unique_ptr<TzuJSONbase>());
     },
     -1, kFixtureText},
    {"InsertChild of a member",
     [](TzuJSONobject& o) { return o.InsertChild(3, Member(u"b", Number(9))); },
     3, R"({"a":1,"b":2,"a":3,"b":9,"c":4})"},
    {"InsertChild of a null pointer",
     [](TzuJSONobject& o) { return o.InsertChild(0, nullptr); }, -1,
     kFixtureText},
    // Setting by name.
    {"SetField of a repeated name sets the first",
     [](TzuJSONobject& o) { return o.SetField("a", 9); }, 0,
     R"({"a":9,"b":2,"a":3,"c":4})"},
    {"SetField of a new name appends",
     [](TzuJSONobject& o) { return o.SetField(u"d", 9); }, 4,
     R"({"a":1,"b":2,"a":3,"c":4,"d":9})"},
    {"SetField of a null node",
     [](TzuJSONobject& o) {
       return o.SetField("a", std::unique_ptr<TzuJSONbase>());
     },
     -1, kFixtureText},
    // Order-keeping removal by position.
    {"EraseChild of the first of a repeated name",
     [](TzuJSONobject& o) {
       o.EraseChild(0);
       return 0;
     },
     0, R"({"b":2,"a":3,"c":4})"},
    {"EraseChild in the middle",
     [](TzuJSONobject& o) {
       o.EraseChild(1);
       return 0;
     },
     0, R"({"a":1,"a":3,"c":4})"},
    {"EraseChild out of range",
     [](TzuJSONobject& o) {
       o.EraseChild(4);
       o.EraseChild(-1);
       return 0;
     },
     0, kFixtureText},
    {"DetachChild gives the member",
     [](TzuJSONobject& o) {
       const std::unique_ptr<TzuJSONbase> member = o.DetachChild(2);
       const auto* as_member = dynamic_cast<TzuJSONobjectmethod*>(member.get());
       return as_member != nullptr && as_member->FMemberName == u"a"
                  ? NumberIn(as_member->FMemberValue.get())
                  : -2;
     },
     3, R"({"a":1,"b":2,"c":4})"},
    {"DetachChild out of range",
     [](TzuJSONobject& o) { return o.DetachChild(4) == nullptr ? 0 : 1; }, 0,
     kFixtureText},
};

class ObjectEdit : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(IndexedAndPlain, ObjectEdit, testing::Bool());

TEST_P(ObjectEdit, ResultOrderAndIndexOfEachEdit) {
  for (const EditCase& c : kEditCases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<TzuJSONobject> obj = Fixture(GetParam());
    EXPECT_EQ(c.Edit(*obj), c.Result);
    EXPECT_EQ(TzuJSON::ToText(obj.get()), c.Text);
    ExpectIndexMatchesScan(*obj);
    // The edit left the object whole for the next one: a second edit on top
    // keeps the index too.
    obj->InsertField(0, "b", 7);
    obj->RemoveField("a");
    ExpectIndexMatchesScan(*obj);
  }
}

// A child that is no member node (a null node) or an absent entry takes a
// position, but no name: the names after it move, nothing enters.
TEST_P(ObjectEdit, NonMembersTakePositionsButNoName) {
  std::unique_ptr<TzuJSONobject> obj = Fixture(GetParam());
  EXPECT_EQ(obj->InsertChild(1, zu_test::Null()), 1);
  EXPECT_EQ(obj->IndexOfName(u"b"), 2);
  EXPECT_EQ(obj->IndexOfName(u""), -1);
  ExpectIndexMatchesScan(*obj);
  EXPECT_FALSE(obj->RenameFieldAt(1, "d"));  // no member there
  EXPECT_EQ(obj->IndexOfName(u"d"), -1);
  obj->EraseChild(0);  // {null,"b":2,"a":3,"c":4}
  EXPECT_EQ(obj->IndexOfName(u"a"), 2);
  ExpectIndexMatchesScan(*obj);
  const std::unique_ptr<TzuJSONbase> null = obj->DetachChild(0);
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->KindName(), "jsNull");
  EXPECT_EQ(TzuJSON::ToText(obj.get()), R"({"b":2,"a":3,"c":4})");
  ExpectIndexMatchesScan(*obj);
}

// The object itself is refused as a child or value: -1, nothing changed,
// and the pointer released, so the caller's owner still has it (a freed
// object would be read after its release below).
TEST_P(ObjectEdit, RefusesTheObjectItself) {
  std::unique_ptr<TzuJSONobject> obj = Fixture(GetParam());
  EXPECT_EQ(obj->InsertChild(0, std::unique_ptr<TzuJSONbase>(obj.get())), -1);
  EXPECT_EQ(obj->InsertField(0, "d", std::unique_ptr<TzuJSONbase>(obj.get())),
            -1);
  EXPECT_EQ(obj->SetField("a", std::unique_ptr<TzuJSONbase>(obj.get())), -1);
  EXPECT_EQ(obj->SetField("d", std::unique_ptr<TzuJSONbase>(obj.get())), -1);
  EXPECT_EQ(TzuJSON::ToText(obj.get()), kFixtureText);
  ExpectIndexMatchesScan(*obj);
}

// SetField given the very value the member holds keeps it rather than free
// what it then stores.
TEST_P(ObjectEdit, SetFieldOfTheSameValueKeepsIt) {
  std::unique_ptr<TzuJSONobject> obj = Fixture(GetParam());
  std::unique_ptr<TzuJSONbase> same(obj->FieldByName(u"b"));
  EXPECT_EQ(obj->SetField("b", std::move(same)), 1);
  EXPECT_EQ(same, nullptr);
  EXPECT_EQ(TzuJSON::ToText(obj.get()), kFixtureText);
}

TEST_P(ObjectEdit, NewNameThatIsNotUTF8ThrowsAndChangesNothing) {
  std::unique_ptr<TzuJSONobject> obj = Fixture(GetParam());
  const auto invalid_at_0 = ThrowsMessage<zu::EConvertError>(
      StrEq("invalid UTF-8 byte 0xFF at offset 0"));
  EXPECT_THAT([&] { obj->RenameField("a", "\xFF"); }, invalid_at_0);
  EXPECT_THAT([&] { obj->RenameFieldAt(1, "\xFF"); }, invalid_at_0);
  EXPECT_THAT([&] { obj->InsertField(1, "\xFF", 9); }, invalid_at_0);
  EXPECT_THAT([&] { obj->SetField("\xFF", 9); }, invalid_at_0);
  EXPECT_THAT([&] { obj->RenameFieldAt(0, "ok\xC3("); },
              ThrowsMessage<zu::EConvertError>(
                  StrEq("invalid UTF-8 byte 0xC3 at offset 2")));
  EXPECT_EQ(TzuJSON::ToText(obj.get()), kFixtureText);
  ExpectIndexMatchesScan(*obj);
}

// An index that the designed RemoveChild left stale stays stale and
// untouched through the edits (they find names by a scan meanwhile); the next
// search rebuilds it from the members.
TEST(ObjectEdit, StaleIndexIsLeftToTheNextSearch) {
  std::unique_ptr<TzuJSONobject> obj = Fixture(true);
  obj->RemoveChild(0);  // {"c":4,"b":2,"a":3}
  EXPECT_TRUE(obj->RemoveField("b"));
  EXPECT_TRUE(obj->RenameField("c", "d"));
  EXPECT_EQ(obj->InsertField(0, "b", 9), 0);
  EXPECT_EQ(TzuJSON::ToText(obj.get()), R"({"b":9,"d":4,"a":3})");
  // Untouched: the entries from before the removal.
  EXPECT_EQ(obj->FNameIndex.Find(u"c"), 3);
  EXPECT_EQ(obj->FNameIndex.Find(u"d"), -1);
  EXPECT_EQ(obj->IndexOfName(u"d"), 1);  // rebuilt here
  ExpectIndexMatchesScan(*obj);
  EXPECT_TRUE(obj->RemoveField("b"));  // and now kept in place again
  ExpectIndexMatchesScan(*obj);
}

// A member that AppendChild adds, whose name an earlier member has, leaves
// the index exact without an Insert (the first position stays), but the index
// never heard of the second member: the edits must still find it when the
// first one goes. Each case appends such a member to an object in some state
// (fresh from AddField, parsed, or already edited), then edits.
struct AppendedCase {
  const char* What;
  std::function<std::unique_ptr<TzuJSONobject>()> Start;
  std::function<void(TzuJSONobject&)> Edit;
  std::string_view Text;
};

std::unique_ptr<TzuJSONobject> Built(
    std::initializer_list<std::pair<std::u16string_view, int>> members) {
  auto obj = std::make_unique<TzuJSONobject>(true);
  for (const auto& [name, value] : members) obj->AddField(name, Number(value));
  return obj;
}

std::unique_ptr<TzuJSONobject> Parsed(std::string_view text) {
  std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text);
  auto* obj = dynamic_cast<TzuJSONobject*>(root.get());
  if (obj == nullptr) return nullptr;
  (void)root.release();
  return std::unique_ptr<TzuJSONobject>(obj);
}

const AppendedCase kAppendedCases[] = {
    {"RemoveField of the first of a built object",
     [] {
       return Built({{u"a", 1}});
     },
     [](TzuJSONobject& o) { o.RemoveField("a"); }, R"({"a":2})"},
    {"EraseChild of the first of a parsed object",
     [] { return Parsed(R"({"a":1,"b":5})"); },
     [](TzuJSONobject& o) { o.EraseChild(0); }, R"({"b":5,"a":2})"},
    {"DetachField after the index was counted",
     [] {
       auto o = Built({{u"b", 5}, {u"a", 1}, {u"c", 6}});
       o->RemoveField("c");  // an edit that made the index count its entries
       return o;
     },
     [](TzuJSONobject& o) { (void)o.DetachField("a"); }, R"({"b":5,"a":2})"},
    {"RenameFieldAt away from the name",
     [] {
       auto o = Built({{u"a", 1}, {u"b", 5}});
       o->EraseChild(1);
       return o;
     },
     [](TzuJSONobject& o) { o.RenameFieldAt(0, "z"); }, R"({"z":1,"a":2})"},
    {"RenameField after a non-member came in by AppendChild too",
     [] {
       auto o = Built({{u"a", 1}});
       o->AppendChild(std::make_unique<zu::TzuJSONnull>());
       return o;
     },
     [](TzuJSONobject& o) { o.RenameField("a", "z"); },
     R"({"z":1,null,"a":2})"},
};

TEST(ObjectEdit, MemberAppendedWithoutTheIndexIsFoundWhenTheFirstGoes) {
  for (const AppendedCase& c : kAppendedCases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<TzuJSONobject> obj = c.Start();
    ASSERT_NE(obj, nullptr);
    ASSERT_GE(obj->AppendChild(Member(u"a", Number(2))), 0);
    ExpectIndexMatchesScan(*obj);
    c.Edit(*obj);
    EXPECT_EQ(TzuJSON::ToText(obj.get()), c.Text);
    ExpectIndexMatchesScan(*obj);
    // Once more, with the appended member the first now.
    obj->RemoveField("a");
    ExpectIndexMatchesScan(*obj);
  }
}

// Each name of a long run of renames, removals and insertions by name keeps
// finding its first member, on an object large enough that the index
// compacts its blocks on the way.
TEST_P(ObjectEdit, ManyEditsByNameKeepTheIndex) {
  TzuJSONobject obj(GetParam());
  for (int i = 0; i < 3000; ++i) {
    obj.AddField(u"m" + std::u16string(1, static_cast<char16_t>(u'0' + i % 50)),
                 i);
  }
  for (int i = 0; i < 3000; ++i) {
    const std::u16string name =
        u"m" + std::u16string(1, static_cast<char16_t>(u'0' + i % 50));
    const std::u16string renamed =
        u"r" + std::u16string(1, static_cast<char16_t>(u'0' + i % 7));
    switch (i % 3) {
      case 0:
        ASSERT_TRUE(obj.RenameField(name, renamed));
        break;
      case 1:
        ASSERT_TRUE(obj.RemoveField(name));
        break;
      default:
        ASSERT_EQ(obj.InsertField(i % obj.ChildCount(), renamed, i),
                  i % obj.ChildCount());
        break;
    }
  }
  for (int c = 0; c < 50; ++c) {
    for (const char16_t* stem : {u"m", u"r"}) {
      const std::u16string name =
          stem + std::u16string(1, static_cast<char16_t>(u'0' + c));
      ASSERT_EQ(obj.IndexOfName(name), ScanForName(obj, name));
      if (obj.FIndexed) {
        ASSERT_EQ(obj.FNameIndex.Find(name), ScanForName(obj, name));
      }
    }
  }
}

// ---- lists ----------------------------------------------------------------

std::string ListText(const TzuJSONlist& list) { return TzuJSON::ToText(&list); }

std::unique_ptr<TzuJSONlist> Numbers() {
  auto list = std::make_unique<TzuJSONlist>();
  for (int i = 0; i < 4; ++i) list->AppendChild(Number(i));
  return list;
}

struct ListCase {
  const char* What;
  std::function<std::int32_t(TzuJSONlist&)> Edit;
  std::int32_t Result;
  std::string_view Text;
};

const ListCase kListCases[] = {
    {"EraseChild first",
     [](TzuJSONlist& l) {
       l.EraseChild(0);
       return 0;
     },
     0, "[1,2,3]"},
    {"EraseChild in the middle keeps the order",
     [](TzuJSONlist& l) {
       l.EraseChild(1);
       return 0;
     },
     0, "[0,2,3]"},
    {"EraseChild last",
     [](TzuJSONlist& l) {
       l.EraseChild(3);
       return 0;
     },
     0, "[0,1,2]"},
    {"EraseChild out of range",
     [](TzuJSONlist& l) {
       l.EraseChild(4);
       l.EraseChild(-1);
       return 0;
     },
     0, "[0,1,2,3]"},
    {"DetachChild gives the child",
     [](TzuJSONlist& l) { return NumberIn(l.DetachChild(2).get()); }, 2,
     "[0,1,3]"},
    {"DetachChild out of range",
     [](TzuJSONlist& l) { return NumberIn(l.DetachChild(-1).get()); }, -1,
     "[0,1,2,3]"},
    {"InsertChild at the front",
     [](TzuJSONlist& l) { return l.InsertChild(0, Number(9)); }, 0,
     "[9,0,1,2,3]"},
    {"InsertChild in the middle",
     [](TzuJSONlist& l) { return l.InsertChild(2, Number(9)); }, 2,
     "[0,1,9,2,3]"},
    {"InsertChild at the end appends",
     [](TzuJSONlist& l) { return l.InsertChild(4, Number(9)); }, 4,
     "[0,1,2,3,9]"},
    {"InsertChild past the end",
     [](TzuJSONlist& l) { return l.InsertChild(5, Number(9)); }, -1,
     "[0,1,2,3]"},
    {"InsertChild before the start",
     [](TzuJSONlist& l) { return l.InsertChild(-1, Number(9)); }, -1,
     "[0,1,2,3]"},
    {"InsertChild of a null pointer",
     [](TzuJSONlist& l) { return l.InsertChild(1, nullptr); }, -1, "[0,1,2,3]"},
};

TEST(ListEdit, ResultAndOrderOfEachEdit) {
  for (const ListCase& c : kListCases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<TzuJSONlist> list = Numbers();
    EXPECT_EQ(c.Edit(*list), c.Result);
    EXPECT_EQ(ListText(*list), c.Text);
  }
}

TEST(ListEdit, EditsOfAnEmptyAndAOneEntryList) {
  TzuJSONlist list;
  list.EraseChild(0);
  EXPECT_EQ(list.DetachChild(0), nullptr);
  EXPECT_EQ(list.InsertChild(1, Number(1)), -1);
  EXPECT_EQ(list.InsertChild(0, Number(1)), 0);  // kept in the list's own slot
  EXPECT_EQ(list.InsertChild(0, Number(0)), 0);  // now on the heap
  EXPECT_EQ(ListText(list), "[0,1]");
  list.EraseChild(0);
  EXPECT_EQ(NumberIn(list.DetachChild(0).get()), 1);
  EXPECT_EQ(ListText(list), "[]");
  list.AppendChild(nullptr);  // refused: nothing appended
  EXPECT_EQ(list.InsertChild(0, Number(5)), 0);
  EXPECT_EQ(ListText(list), "[5]");
}

TEST(ListEdit, RefusesTheListItself) {
  std::unique_ptr<TzuJSONlist> list = Numbers();
  EXPECT_EQ(list->InsertChild(1, std::unique_ptr<TzuJSONbase>(list.get())), -1);
  EXPECT_EQ(ListText(*list), "[0,1,2,3]");
}

// ---- destruction order ----------------------------------------------------

// A node that notes, when it is freed, whether its parent still holds it and,
// in an object, whether the index already agrees with a scan.
template <typename Base>
class Probe : public Base {
 public:
  Probe(std::vector<std::string>& log, const zu::TzuJSONcustomlist& parent)
      : FLog(log), FParent(parent) {}
  ~Probe() override {
    std::string note = FParent.IndexOfChild(this) == -1 ? "out" : "held";
    if (const auto* obj = dynamic_cast<const TzuJSONobject*>(&FParent)) {
      bool agrees = true;
      for (const std::u16string& name : kNames) {
        agrees =
            agrees && obj->FNameIndex.Find(name) == ScanForName(*obj, name);
      }
      note += agrees ? ", index agrees" : ", index behind";
    }
    FLog.push_back(note);
  }
  std::vector<std::string>& FLog;
  const zu::TzuJSONcustomlist& FParent;
};

TEST(EditDestruction, AChildLeavesTheListBeforeItIsFreed) {
  std::vector<std::string> log;
  TzuJSONlist list;
  list.AppendChild(Number(0));
  list.AppendChild(std::make_unique<Probe<zu::TzuJSONnull>>(log, list));
  list.AppendChild(Number(2));
  list.EraseChild(1);
  EXPECT_EQ(log, std::vector<std::string>{"out"});
  EXPECT_EQ(ListText(list), "[0,2]");
}

TEST(EditDestruction, AMemberLeavesTheObjectAndItsIndexBeforeItIsFreed) {
  std::vector<std::string> log;
  TzuJSONobject obj(true);
  obj.AddField(u"a", 1);
  auto probe = std::make_unique<Probe<TzuJSONobjectmethod>>(log, obj);
  probe->FMemberName = u"b";
  probe->FMemberValue = Number(2);
  obj.AppendChild(std::move(probe));
  obj.FNameIndex.Insert(u"b", 1);  // appended by hand, entered by hand
  obj.AddField(u"b", 3);
  obj.AddField(u"c", 4);
  EXPECT_TRUE(obj.RemoveField("b"));
  EXPECT_EQ(log, std::vector<std::string>{"out, index agrees"});
  EXPECT_EQ(obj.IndexOfName(u"b"), 1);
  // SetField frees the old value once the new one stands in its place.
  std::vector<std::string> value_log;
  obj.SetField("c", std::make_unique<Probe<zu::TzuJSONnull>>(value_log, obj));
  EXPECT_TRUE(value_log.empty());
  obj.SetField("c", 5);
  EXPECT_EQ(value_log, std::vector<std::string>{"out, index agrees"});
}

// ---- running out of memory --------------------------------------------------

// Every allocation of an edit fails in turn: the edit either completes or
// throws std::bad_alloc with the object as it was (text, index, and the
// blocks the heap holds: the node given in is freed).
TEST(EditAllocationFailure, ObjectIsUnchangedWhenAnEditRunsOutOfMemory) {
  // Names past the short-string room, so that each one allocates.
  const std::u16string long_a = u"a-name-long-enough-to-allocate";
  // A new name whose index node is too large for a pool block: the index's
  // block comes from the heap, and so can fail too.
  const std::u16string long_new(80, u'n');
  const std::function<void(TzuJSONobject&)> edits[] = {
      [&](TzuJSONobject& o) { o.InsertField(1, long_new, 9); },
      [&](TzuJSONobject& o) { o.InsertChild(0, Member(long_new, Number(9))); },
      [&](TzuJSONobject& o) { o.RenameFieldAt(2, long_new); },
      [&](TzuJSONobject& o) { o.RenameField(long_a, long_new); },
      [&](TzuJSONobject& o) { o.SetField(long_new, 9); },
      [&](TzuJSONobject& o) { o.RemoveField(long_a); },
  };
  for (const bool indexed : {true, false}) {
    for (std::size_t e = 0; e < std::size(edits); ++e) {
      SCOPED_TRACE(testing::Message()
                   << "edit " << e << " indexed " << indexed);
      bool completed = false;
      bool any_threw = false;
      for (std::int64_t n = 1; !completed && n < 1000; ++n) {
        TzuJSONobject obj(indexed);
        // Enough members that the child list is full and must grow.
        for (int i = 0; i < 8; ++i) obj.AddField(i % 3 == 0 ? long_a : u"b", i);
        const std::string before = TzuJSON::ToText(&obj);
        const std::int64_t live_before = zu_test::LiveBlocks();
        const std::size_t index_bytes_before = obj.FNameIndex.BlockBytes();
        bool threw = false;
        {
          zu_test::ScopedAllocationFailure failure(n,
                                                   zu_test::FailureMode::kOnce);
          try {
            edits[e](obj);
          } catch (const std::bad_alloc&) {
            threw = true;
          }
          // Not reached: the edit needs fewer allocations, and is done.
          completed = !failure.Disarm();
        }
        any_threw = any_threw || threw;
        if (threw) {
          ASSERT_EQ(TzuJSON::ToText(&obj), before) << "allocation " << n;
          // The index's ledger, which an edit's first step may make and the
          // tree keeps for its life, may stay: one small block more, from
          // the heap when the node pool is off. Nothing else may.
          const bool ledger_made =
              obj.FNameIndex.BlockBytes() > index_bytes_before;
          ASSERT_GE(zu_test::LiveBlocks(), live_before) << "allocation " << n;
          ASSERT_LE(zu_test::LiveBlocks(), live_before + (ledger_made ? 1 : 0))
              << "allocation " << n;
        }
        // Failed or done (or a failure the edit absorbed), the index agrees.
        for (const std::u16string& name :
             {long_a, long_new, std::u16string(u"b")}) {
          ASSERT_EQ(obj.IndexOfName(name), ScanForName(obj, name));
          if (indexed) {
            ASSERT_EQ(obj.FNameIndex.Find(name), ScanForName(obj, name));
          }
        }
      }
      EXPECT_TRUE(completed);
      // Every edit but the removal allocates (a name, a member, a longer
      // list, an index node); the removal only may, for its index's ledger.
      if (e + 1 < std::size(edits)) {
        EXPECT_TRUE(any_threw);
      }
    }
  }
}

// SetField given the very value the member holds, by a UTF-8 name long
// enough that the search itself allocates: whichever allocation fails, the
// value stays in the object and readable (before it was freed there while the
// member still held it).
TEST(EditAllocationFailure, SetFieldOfTheSameValueKeepsItWhenMemoryRunsOut) {
  const std::string name(300, 'z');  // past the search's room on the stack
  const std::u16string units(name.begin(), name.end());
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed);
    bool completed = false;
    bool any_threw = false;
    for (std::int64_t n = 1; !completed && n < 100; ++n) {
      TzuJSONobject obj(indexed);
      obj.AddField(u"a", Number(1));
      obj.AddField(units, Number(5));
      const std::string before = TzuJSON::ToText(&obj);
      TzuJSONbase* value = obj.FieldByName(units);
      ASSERT_NE(value, nullptr);
      std::int32_t result = -2;
      bool threw = false;
      {
        zu_test::ScopedAllocationFailure failure(n,
                                                 zu_test::FailureMode::kOnce);
        try {
          result = obj.SetField(name, std::unique_ptr<TzuJSONbase>(value));
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        completed = !failure.Disarm();
      }
      any_threw = any_threw || threw;
      if (!threw) {
        EXPECT_EQ(result, 1);
      }
      ASSERT_EQ(TzuJSON::ToText(&obj), before) << "allocation " << n;
      ASSERT_EQ(obj.FieldByName(units), value);
      ASSERT_EQ(NumberIn(value), 5);
    }
    EXPECT_TRUE(completed);
    EXPECT_TRUE(any_threw);
  }
}

// An insertion into an edited index that runs out of memory leaves the
// index as it was, its count of bytes included: were the failed node's bytes
// counted as live, the dead bytes of later removals would wait for them, and
// a name that comes and goes would grow the blocks far past what it needs.
TEST(EditAllocationFailure, FailedInsertionsCountNoBytes) {
  zu::TzuBalTree tree;
  tree.Insert(u"k", 0);
  tree.Insert(u"x", 1);
  ASSERT_TRUE(tree.Remove(u"x"));  // the tree keeps its ledger from here on
  // A name too long for any block the tree has: its block comes from the
  // heap, and that allocation fails.
  const std::u16string huge(100000, u'h');
  for (int i = 0; i < 10; ++i) {
    const zu_test::ScopedAllocationFailure failure(1,
                                                   zu_test::FailureMode::kOnce);
    EXPECT_THROW(tree.Insert(huge, 2), std::bad_alloc);
  }
  EXPECT_EQ(tree.Find(huge), -1);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_TRUE(tree.Insert(u"churn", 1));
    ASSERT_TRUE(tree.Remove(u"churn"));
  }
  EXPECT_EQ(tree.Find(u"k"), 0);
  // One live name, a few hundred dead bytes at most: some 2 KiB of blocks.
  EXPECT_LT(tree.BlockBytes(), std::size_t{16} * 1024);
}

}  // namespace
