// FindByPointer: the steps into members and entries, escapes, indices, the
// syntax errors, and trees and pointers far deeper than the stack allows to
// recurse.
#include "uZuJSON/pointer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "node_builders.h"
#include "thread_stack.h"
#include "uZuJSON/json.h"
#include "zu/exceptions.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;
using zu::FindByPointer;
using zu::TzuJSONbase;
using zu_test::Member;
using zu_test::Number;

// The compact text of what a pointer finds, or "null" for nothing found.
std::string Found(const TzuJSONbase* root, std::string_view pointer) {
  const TzuJSONbase* node = FindByPointer(root, pointer);
  return node == nullptr ? "null" : zu::TzuJSON::ToText(node);
}

std::unique_ptr<TzuJSONbase> Parse(std::string_view text) {
  std::unique_ptr<TzuJSONbase> root = zu::TzuJSON::FromText(text);
  EXPECT_NE(root, nullptr) << text;
  return root;
}

struct PointerCase {
  std::string_view Pointer;
  std::string_view Found;  // ToText of the node, or "null"
};

// The example document of the JSON Pointer standard, with its table.
constexpr std::string_view kStandardExample = R"({
  "foo": ["bar", "baz"],
  "": 0,
  "a/b": 1,
  "c%d": 2,
  "e^f": 3,
  "g|h": 4,
  "i\\j": 5,
  "k\"l": 6,
  " ": 7,
  "m~n": 8
})";
constexpr PointerCase kStandardCases[] = {
    // The library's own text writes "/" as "\/".
    {"", R"({"foo":["bar","baz"],"":0,"a\/b":1,"c%d":2,"e^f":3,"g|h":4,)"
         R"("i\\j":5,"k\"l":6," ":7,"m~n":8})"},
    {"/foo", R"(["bar","baz"])"},
    {"/foo/0", R"("bar")"},
    {"/", "0"},
    {"/a~1b", "1"},
    {"/c%d", "2"},
    {"/e^f", "3"},
    {"/g|h", "4"},
    {"/i\\j", "5"},
    {"/k\"l", "6"},
    {"/ ", "7"},
    {"/m~0n", "8"},
};

TEST(FindByPointer, TheStandardsExample) {
  const std::unique_ptr<TzuJSONbase> root = Parse(kStandardExample);
  for (const PointerCase& c : kStandardCases) {
    SCOPED_TRACE(c.Pointer);
    EXPECT_EQ(Found(root.get(), c.Pointer), c.Found);
  }
}

// Misses of every kind give null; so does every step after one.
constexpr std::string_view kDocument = R"({
  "list": [10, 11, [20, 21], {"k": "v"}],
  "object": {"0": "zero", "01": "zero one", "-": "dash", "": {"": "empty"}},
  "number": 5,
  "text": "abc",
  "none": null,
  "~1": "tilde one",
  "/": "slash",
  "~": "tilde",
  "gr\u00f6\u00dfe": "size",
  "\ud83d\ude00": "smile",
  "dup": 1,
  "dup": 2
})";
constexpr PointerCase kDocumentCases[] = {
    // Indices: "0" or digits without a leading zero.
    {"/list/0", "10"},
    {"/list/1", "11"},
    {"/list/2/1", "21"},
    {"/list/3/k", R"("v")"},
    {"/list/01", "null"},
    {"/list/00", "null"},
    {"/list/-", "null"},  // the place after the last entry: nothing there
    {"/list/4", "null"},
    {"/list/-1", "null"},
    {"/list/+1", "null"},
    {"/list/ 1", "null"},
    {"/list/1 ", "null"},
    {"/list/1e0", "null"},
    {"/list/0x1", "null"},
    {"/list/", "null"},  // the empty token is no index
    {"/list/2147483647", "null"},
    {"/list/2147483648", "null"},
    {"/list/99999999999999999999", "null"},
    {"/list/k", "null"},
    // In an object every token is a name, digits too.
    {"/object/0", R"("zero")"},
    {"/object/01", R"("zero one")"},
    {"/object/-", R"("dash")"},
    {"/object/1", "null"},
    {"/object/", R"({"":"empty"})"},
    {"/object//", R"("empty")"},
    {"/object///", "null"},
    // Escapes, each read once from the left.
    {"/~01", R"("tilde one")"},
    {"/~1", R"("slash")"},
    {"/~0", R"("tilde")"},
    {"/~00", "null"},
    {"/~10", "null"},
    // UTF-8 tokens; bytes that are not UTF-8 find nothing.
    {"/gr\xC3\xB6\xC3\x9F"
     "e",
     R"("size")"},
    {"/\xF0\x9F\x98\x80", R"("smile")"},
    {"/gr\xC3", "null"},
    {"/\xED\xA0\xBD\xED\xB8\x80", "null"},  // the pair's halves encoded
    // The first member of a name.
    {"/dup", "1"},
    // Through a scalar, and past a miss.
    {"/number/0", "null"},
    {"/number/", "null"},
    {"/text/0", "null"},
    {"/none/x", "null"},
    {"/missing", "null"},
    {"/missing/0/x", "null"},
    {"/list/9/0", "null"},
    {"/List", "null"},  // names are case-sensitive
    {"/none", "null"},  // a null node is found, and writes as null
};

TEST(FindByPointer, StepsAndMisses) {
  const std::unique_ptr<TzuJSONbase> root = Parse(kDocument);
  for (const PointerCase& c : kDocumentCases) {
    SCOPED_TRACE(c.Pointer);
    EXPECT_EQ(Found(root.get(), c.Pointer), c.Found);
  }
  // The null node itself, which the text alone cannot tell from a miss.
  const TzuJSONbase* none = FindByPointer(root.get(), "/none");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Kind(), zu::TzuJSONkind::jsNull);
}

// What a parse never makes: absent entries, members without a value, member
// nodes in a list, a stale index.
TEST(FindByPointer, TreesBuiltByHand) {
  auto root = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
  auto list = zu_test::List();
  list->FItems.Add(nullptr);  // an absent entry
  list->AppendChild(Member(u"m", Number(1)));
  list->AppendChild(Number(2));
  root->AddField(u"list", std::move(list));
  root->AppendChild(Member(u"empty", nullptr));
  root->FNameIndex.Insert(u"empty", 1);
  root->AddField(u"gone", Number(3));
  root->AddField(u"kept", Number(4));
  root->RemoveChild(2);  // "kept" moves into the gap; the index goes stale

  EXPECT_EQ(Found(root.get(), "/list/0"), "null");
  EXPECT_EQ(Found(root.get(), "/list/1/m"), "null");  // a member is no object
  EXPECT_EQ(Found(root.get(), "/list/2"), "2");
  EXPECT_EQ(Found(root.get(), "/empty"), "null");
  EXPECT_EQ(Found(root.get(), "/gone"), "null");
  EXPECT_EQ(Found(root.get(), "/kept"), "4");
  // From a member node, a scalar, and no node at all.
  EXPECT_EQ(FindByPointer(root->ChildAt(0), "/list"), nullptr);
  const TzuJSONbase* number = FindByPointer(root.get(), "/kept");
  EXPECT_EQ(FindByPointer(number, ""), number);
  EXPECT_EQ(FindByPointer(number, "/0"), nullptr);
  EXPECT_EQ(FindByPointer(static_cast<const TzuJSONbase*>(nullptr), ""),
            nullptr);
  EXPECT_EQ(FindByPointer(static_cast<const TzuJSONbase*>(nullptr), "/a"),
            nullptr);
}

// The form for a tree the caller may change finds the same node, which the
// caller may then change.
TEST(FindByPointer, MutableFormFindsTheSameNode) {
  const std::unique_ptr<TzuJSONbase> root = Parse(R"({"a": [1, {"b": 2}]})");
  TzuJSONbase* found = FindByPointer(root.get(), "/a/1/b");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, FindByPointer(static_cast<const TzuJSONbase*>(root.get()),
                                 "/a/1/b"));
  zu::As<zu::TzuJSONnumber>(found)->FNumber = 3;
  EXPECT_EQ(zu::TzuJSON::ToText(root.get()), R"({"a":[1,{"b":3}]})");
}

// Escaped tokens longer than the buffer on the stack, one after another.
TEST(FindByPointer, LongEscapedTokens) {
  auto inner = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
  const std::u16string short_name = u"a/b~c";
  inner->AddField(std::u16string_view(short_name), Number(2));
  auto root = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
  const std::u16string long_name = std::u16string(600, u'x') + u"/~";
  root->AddField(std::u16string_view(long_name), std::move(inner));
  const std::string pointer = "/" + std::string(600, 'x') + "~1~0" + "/a~1b~0c";
  EXPECT_EQ(Found(root.get(), pointer), "2");
  EXPECT_EQ(Found(root.get(), "/" + std::string(600, 'x') + "~1"), "null");
}

struct MalformedCase {
  std::string_view Pointer;
  std::string_view Message;
};
constexpr MalformedCase kMalformedCases[] = {
    {"a", "a JSON Pointer starts with '/' (offset 0)"},
    {"foo/0", "a JSON Pointer starts with '/' (offset 0)"},
    {"#/foo", "a JSON Pointer starts with '/' (offset 0)"},
    {" /foo", "a JSON Pointer starts with '/' (offset 0)"},
    {"~0", "a JSON Pointer starts with '/' (offset 0)"},
    {"/~", "'~' must be followed by '0' or '1' (offset 1)"},
    {"/foo~", "'~' must be followed by '0' or '1' (offset 4)"},
    {"/foo/~2", "'~' must be followed by '0' or '1' (offset 5)"},
    {"/m~0n/x~y", "'~' must be followed by '0' or '1' (offset 7)"},
    {"/~~0", "'~' must be followed by '0' or '1' (offset 1)"},
    {"/~0~", "'~' must be followed by '0' or '1' (offset 3)"},
    {"/~/", "'~' must be followed by '0' or '1' (offset 1)"},
    // The fault after a step that already misses: the whole pointer counts.
    {"/missing/~x", "'~' must be followed by '0' or '1' (offset 9)"},
    {"/foo/0/more/~", "'~' must be followed by '0' or '1' (offset 12)"},
};

TEST(FindByPointer, MalformedPointersThrowWhateverTheTree) {
  const std::unique_ptr<TzuJSONbase> root = Parse(kStandardExample);
  const std::unique_ptr<TzuJSONbase> scalar = Number(1);
  for (const MalformedCase& c : kMalformedCases) {
    SCOPED_TRACE(c.Pointer);
    for (const TzuJSONbase* node :
         {static_cast<const TzuJSONbase*>(root.get()),
          static_cast<const TzuJSONbase*>(scalar.get()),
          static_cast<const TzuJSONbase*>(nullptr)}) {
      EXPECT_THAT([&] { (void)FindByPointer(node, c.Pointer); },
                  ThrowsMessage<zu::EJSONPointerError>(StrEq(c.Message)));
    }
    TzuJSONbase* mutable_root = root.get();
    EXPECT_THAT([&] { (void)FindByPointer(mutable_root, c.Pointer); },
                ThrowsMessage<zu::EJSONPointerError>(StrEq(c.Message)));
  }
}

// A chain of 100,000 lists, then one of 100,000 objects, each followed to
// its end by one pointer of as many steps, on a thread with a small stack:
// the walk does not recurse.
TEST(FindByPointer, DeepTreesAndLongPointers) {
  constexpr int kDepth = 100000;
  auto lists = zu_test::List();
  zu::TzuJSONlist* innermost_list = lists.get();
  for (int i = 1; i < kDepth; ++i) {
    auto next = zu_test::List();
    zu::TzuJSONlist* address = next.get();
    innermost_list->AppendChild(std::move(next));
    innermost_list = address;
  }
  innermost_list->AppendChild(Number(7));
  auto objects = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
  zu::TzuJSONobject* innermost_object = objects.get();
  for (int i = 1; i < kDepth; ++i) {
    auto next = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
    zu::TzuJSONobject* address = next.get();
    innermost_object->AddField(u"a~/", std::move(next));
    innermost_object = address;
  }
  innermost_object->AddField(u"a~/", Number(8));

  std::string list_pointer;
  std::string object_pointer;
  for (int i = 0; i < kDepth; ++i) {
    list_pointer += "/0";
    object_pointer += "/a~0~1";
  }
  const TzuJSONbase* list_end = nullptr;
  const TzuJSONbase* object_end = nullptr;
  const TzuJSONbase* past_end = lists.get();
  ASSERT_TRUE(zu_test::RunOnStack(zu_test::kSmallThreadStack, [&] {
    list_end = FindByPointer(lists.get(), list_pointer);
    object_end = FindByPointer(objects.get(), object_pointer);
    past_end = FindByPointer(lists.get(), list_pointer + "/0");
  }));
  EXPECT_EQ(list_end, innermost_list->ChildAt(0));
  EXPECT_EQ(object_end, innermost_object->FieldByName(u"a~/"));
  EXPECT_EQ(past_end, nullptr);
}

}  // namespace
