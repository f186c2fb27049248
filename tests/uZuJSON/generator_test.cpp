/*
 * Builds JSON trees by hand and compares the text TzuJSON::ToText gives for them, byte for byte,
 * with text obtained another way. Small trees come from two tables that pair a builder with a
 * literal, one for compact text and one for text indented by 2, and some builders serve both.
 * Larger trees are made next to their expected string, so tree and text must be changed together,
 * and string encoding is checked against a separate unit-by-unit encoder, ReferenceQuoted. The
 * last tests cover how much memory the returned string keeps, texts of many nearby lengths, and a
 * tree a million levels deep. One test changes the process-wide C locale and has to put it back
 * before it ends.
 */
#include "uZuJSON/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <clocale>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "node_builders.h"
#include "zu_test_util.h"

namespace {

using zu::TzuJSONbase;
using zu_test::AppendUTF8;
using zu_test::Boolean;
using zu_test::List;
using zu_test::Member;
using zu_test::Null;
using zu_test::Number;
using zu_test::String;
using zu_test::Wide;

// The object of the reference example, members in this order.
std::unique_ptr<TzuJSONbase> ExampleObject() {
  auto object = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
  object->AddField(u"id", Number(7));
  // Sits at the switch to scientific form: 0.00001 comes out as 1E-5, while the table below shows
  // 0.0001 staying plain.
  object->AddField(u"ratio", Number(-0.00001L));
  auto tags = List();
  tags->AppendChild(String(u"a/b"));
  tags->AppendChild(Boolean(1));
  tags->AppendChild(Null());
  tags->AppendChild(Number(1e21L));
  tags->AppendChild(List());
  object->AddField(u"tags", std::move(tags));
  object->AddField(u"note", String(u"x\t\"\u00E9\"\u0001"));
  object->AddField(u"empty", std::make_unique<zu::TzuJSONobject>(true));
  return object;
}

// Also the tail of the expected text in SameBytesUnderCommaLocale, so a change to ExampleObject or
// to this text touches both tests.
constexpr std::string_view kExampleText =
    "{\"id\":7,\"ratio\":-1E-5,\"tags\":[\"a\\/b\",true,null,1E21,[]],"
    "\"note\":\"x\\t\\\"\xC3\xA9\\\"\\u0001\",\"empty\":{}}";

TEST(ToText, ReferenceExampleByteForByte) {
  EXPECT_EQ(zu::TzuJSON::ToText(ExampleObject().get()), kExampleText);
}

// Classes derived from the node classes, to show that the class decides.
class StringCalledNumber : public zu::TzuJSONstring {
 public:
  // Contradicts the class on purpose: a writer that went by Kind() would take the number path,
  // while the table expects the quoted text "s".
  [[nodiscard]] zu::TzuJSONkind Kind() const noexcept override {
    return zu::TzuJSONkind::jsNumber;
  }
};
class DerivedNumber : public zu::TzuJSONnumber {};
class DerivedObject : public zu::TzuJSONobject {
 public:
  DerivedObject() : zu::TzuJSONobject(false) {}
};
// Both a string and a number: the number comes first among the classes.
class StringAndNumber : public zu::TzuJSONstring, public zu::TzuJSONnumber {};
// Both a member and an object: the member comes first.
class MemberAndObject : public zu::TzuJSONobjectmethod,
                        public zu::TzuJSONobject {
 public:
  MemberAndObject() : zu::TzuJSONobject(false) {}
};

// Trees that both the compact and the indented tables write.
std::unique_ptr<TzuJSONbase> MemberWithoutValueInObject() {
  auto object = std::make_unique<zu::TzuJSONobject>(false);
  // AppendChild puts a ready-made member node in the object, which allows one with a null value.
  // The name and colon are still written, giving {"a":,"b":2}.
  object->AppendChild(Member(u"a", nullptr));
  object->AddField(u"b", Number(2));
  return object;
}

std::unique_ptr<TzuJSONbase> MemberInList() {
  auto list = List();
  // The list writes the member with its name, as "a":1 between the brackets. The expected text
  // pins this output although it is not valid JSON.
  list->AppendChild(Member(u"a", Number(1)));
  list->AppendChild(Number(2));
  return list;
}

std::unique_ptr<TzuJSONbase> NonMemberInObject() {
  auto object = std::make_unique<zu::TzuJSONobject>(false);
  // AppendChild also takes a node that is not a member. It is written bare, without a name, so the
  // object starts {5,
  object->AppendChild(Number(5));
  object->AddField(u"b", Null());
  return object;
}

// One row: a builder and the compact text its tree must give. The builder is a function because a
// tree is held by a move-only unique_ptr, which a const table could not hand out; each call makes
// a new tree.
struct TreeCase {
  std::string_view Name;
  std::function<std::unique_ptr<TzuJSONbase>()> Build;
  std::string_view Text;
};

const TreeCase kTreeCases[] = {
    {"plain base", [] { return std::make_unique<TzuJSONbase>(); }, ""},
    {"custom list",
     [] {
       // The child shows that a custom list writes nothing at all: neither brackets nor its
       // element appear in the text.
       auto list = std::make_unique<zu::TzuJSONcustomlist>();
       list->AppendChild(Number(1));
       return list;
     },
     ""},
    {"empty list", [] { return List(); }, "[]"},
    {"empty object", [] { return std::make_unique<zu::TzuJSONobject>(true); },
     "{}"},
    {"empty string", [] { return String(u""); }, "\"\""},
    {"true", [] { return Boolean(1); }, "true"},
    {"false", [] { return Boolean(0); }, "false"},
    {"any non-zero flag", [] { return Boolean(2); }, "true"},
    {"null", [] { return Null(); }, "null"},
    {"emptied position keeps its commas",
     [] {
       auto list = List();
       for (int i = 1; i <= 3; ++i) list->AppendChild(Number(i));
       // Replacing with null empties the position but does not shorten the list, so three
       // positions still give two commas: [1,,3].
       list->ReplaceChild(1, nullptr);
       return list;
     },
     "[1,,3]"},
    {"elements that write nothing keep their commas",
     [] {
       auto list = List();
       // The plain base and the custom list write no text of their own but count as positions, so
       // the 1 has a comma on both sides.
       list->AppendChild(std::make_unique<TzuJSONbase>());
       list->AppendChild(Number(1));
       list->AppendChild(std::make_unique<zu::TzuJSONcustomlist>());
       return list;
     },
     "[,1,]"},
    {"emptied first and last positions",
     [] {
       auto list = List();
       for (int i = 1; i <= 3; ++i) list->AppendChild(Number(i));
       // Positions do not shift when one is emptied, so index 2 on the next line is still the last
       // element.
       list->ReplaceChild(0, nullptr);
       list->ReplaceChild(2, nullptr);
       return list;
     },
     "[,2,]"},
    {"member as root", [] { return Member(u"a", Number(1)); }, "\"a\":1"},
    {"member without value", [] { return Member(u"a", nullptr); }, "\"a\":"},
    {"member without value in an object", MemberWithoutValueInObject,
     "{\"a\":,\"b\":2}"},
    {"member in a list", MemberInList, "[\"a\":1,2]"},
    {"non-member in an object", NonMemberInObject, "{5,\"b\":null}"},
    {"member holding a member",
     [] { return Member(u"a", Member(u"b", Boolean(0))); },
     "\"a\":\"b\":false"},
    {"nested containers",
     [] {
       auto outer = List();
       auto inner = List();
       inner->AppendChild(List());
       outer->AppendChild(std::move(inner));
       auto object = std::make_unique<zu::TzuJSONobject>(true);
       object->AddField(u"k", std::make_unique<zu::TzuJSONobject>(true));
       outer->AppendChild(std::move(object));
       return outer;
     },
     "[[[]],{\"k\":{}}]"},
    {"name escaped like a string",
     [] { return Member(u"q\"/\\\n\u00E9", Null()); },
     "\"q\\\"\\/\\\\\\n\xC3\xA9\":null"},
    {"U+0000", [] { return String(std::u16string(1, u'\0')); }, "\"\\u0000\""},
    {"U+007F", [] { return String(u"\u007F"); }, "\"\x7F\""},
    {"U+00E9", [] { return String(u"\u00E9"); }, "\"\xC3\xA9\""},
    {"U+07FF and U+0800", [] { return String(u"\u07FF\u0800"); },
     "\"\xDF\xBF\xE0\xA0\x80\""},
    {"U+1F600 as two surrogates", [] { return String(u"\U0001F600"); },
     "\"\xED\xA0\xBD\xED\xB8\x80\""},
    {"lone surrogate",
     [] { return String(std::u16string(1, char16_t{0xDC00})); },
     "\"\xED\xB0\x80\""},
    {"U+FFFF", [] { return String(u"\uFFFF"); }, "\"\xEF\xBF\xBF\""},
    {"every control unit and the three escaped characters",
     [] {
       std::u16string text;
       for (char16_t u = 0; u < 0x20; ++u) text.push_back(u);
       // The quote, slash and backslash each get a backslash. The blank and the tilde, the two
       // ends of printable ASCII, must come out unchanged.
       text += u"\"/\\ ~";
       return String(text);
     },
     "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007"
     "\\b\\t\\n\\u000B\\f\\r\\u000E\\u000F"
     "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017"
     "\\u0018\\u0019\\u001A\\u001B\\u001C\\u001D\\u001E\\u001F"
     "\\\"\\/\\\\ ~\""},
    {"minus zero", [] { return Number(-0.0L); }, "0"},
    {"NaN",
     [] { return Number(std::numeric_limits<long double>::quiet_NaN()); },
     "NAN"},
    {"minus infinity",
     [] { return Number(-std::numeric_limits<long double>::infinity()); },
     "-INF"},
    {"0.0001 stays plain", [] { return Number(0.0001L); }, "0.0001"},
    {"0.00001 turns scientific", [] { return Number(0.00001L); }, "1E-5"},
    {"999999999999999 stays plain", [] { return Number(999999999999999.0L); },
     "999999999999999"},
    {"999999999999999.5 rounds to 1E15",
     [] { return Number(999999999999999.5L); }, "1E15"},
    {"80-bit values",
     [] {
       // Numbers are cut to 15 significant digits. The LDBL_MAX row needs a long double with a
       // wider exponent than double: where the two types are the same, the text would be
       // 1.79769313486232E308.
       auto list = List();
       list->AppendChild(Number(1.0L / 3.0L));
       list->AppendChild(Number(LDBL_MAX));
       list->AppendChild(Number(LDBL_TRUE_MIN));
       return list;
     },
     "[0.333333333333333,1.18973149535723E4932,0]"},
    {"kind code does not decide",
     [] {
       auto node = std::make_unique<StringCalledNumber>();
       node->FText = u"s";
       return node;
     },
     "\"s\""},
    {"derived number",
     [] {
       auto node = std::make_unique<DerivedNumber>();
       node->FNumber = 2.5L;
       return node;
     },
     "2.5"},
    {"derived object",
     [] {
       auto node = std::make_unique<DerivedObject>();
       node->AddField(u"a", Number(1));
       return node;
     },
     "{\"a\":1}"},
    {"number before string",
     [] {
       auto node = std::make_unique<StringAndNumber>();
       node->FText = u"s";
       node->FNumber = 3;
       // Handed over through its string base: the number row still wins.
       return std::unique_ptr<TzuJSONbase>(
           static_cast<zu::TzuJSONstring*>(node.release()));
     },
     "3"},
    {"member before object",
     [] {
       auto node = std::make_unique<MemberAndObject>();
       node->FMemberName = u"m";
       node->FMemberValue = Null();
       // This field must not show in the result: once the node is written as a member, its object
       // side is left out, and "m":null is the whole text.
       node->AddField(u"x", Number(1));
       return std::unique_ptr<TzuJSONbase>(
           static_cast<zu::TzuJSONobject*>(node.release()));
     },
     "\"m\":null"},
};

TEST(ToText, TreesAndEdgeCases) {
  for (const TreeCase& c : kTreeCases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TzuJSONbase> root = c.Build();
    EXPECT_EQ(zu::TzuJSON::ToText(root.get()), c.Text);
  }
}

// The library's own text indented: every position of a list or object
// starts a line, even one that writes nothing, and the text is the compact
// one with blanks added between tokens.
struct IndentCase {
  std::string_view Name;
  std::function<std::unique_ptr<TzuJSONbase>()> Build;
  // Blanks at the end of a line count too: a last element that writes nothing leaves its two
  // blanks of indentation before the line break.
  std::string_view Text;  // with Indent = 2
};

const IndentCase kIndentCases[] = {
    {"reference example", ExampleObject,
     "{\n"
     "  \"id\": 7,\n"
     "  \"ratio\": -1E-5,\n"
     "  \"tags\": [\n"
     "    \"a\\/b\",\n"
     "    true,\n"
     "    null,\n"
     "    1E21,\n"
     "    []\n"
     "  ],\n"
     "  \"note\": \"x\\t\\\"\xC3\xA9\\\"\\u0001\",\n"
     "  \"empty\": {}\n"
     "}"},
    {"emptied position keeps its line",
     [] {
       auto list = List();
       for (int i = 1; i <= 3; ++i) list->AppendChild(Number(i));
       // The emptied position gets its line break and indentation, then the comma, so the second
       // line is two blanks and a comma.
       list->ReplaceChild(1, nullptr);
       return list;
     },
     "[\n  1,\n  ,\n  3\n]"},
    {"elements that write nothing keep their lines",
     [] {
       auto list = List();
       list->AppendChild(std::make_unique<TzuJSONbase>());
       list->AppendChild(Number(1));
       list->AppendChild(std::make_unique<zu::TzuJSONcustomlist>());
       return list;
     },
     "[\n  ,\n  1,\n  \n]"},
    {"member as root", [] { return Member(u"a", Number(1)); }, "\"a\": 1"},
    {"member without value", [] { return Member(u"a", nullptr); }, "\"a\":"},
    {"member without value in an object", MemberWithoutValueInObject,
     "{\n  \"a\":,\n  \"b\": 2\n}"},
    {"member in a list", MemberInList, "[\n  \"a\": 1,\n  2\n]"},
    {"non-member in an object", NonMemberInObject, "{\n  5,\n  \"b\": null\n}"},
    {"member holding a member",
     [] { return Member(u"a", Member(u"b", Boolean(0))); },
     "\"a\": \"b\": false"},
    {"nested empty containers",
     [] {
       auto inner = List();
       // The innermost list is empty and stays [] on one line; a list with an element is opened
       // up, even when that element is itself an empty list.
       inner->AppendChild(List());
       auto outer = List();
       outer->AppendChild(std::move(inner));
       return outer;
     },
     "[\n  [\n    []\n  ]\n]"},
    {"NaN",
     [] { return Number(std::numeric_limits<long double>::quiet_NaN()); },
     "NAN"},
    {"plain base", [] { return std::make_unique<TzuJSONbase>(); }, ""},
};

TEST(ToText, IndentedOwnText) {
  for (const IndentCase& c : kIndentCases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TzuJSONbase> root = c.Build();
    EXPECT_EQ(zu::TzuJSON::ToText(root.get(), {.Indent = 2}), c.Text);
    std::ostringstream out;
    // The stream overload must give the same bytes as the one that returns a string. The stream is
    // new for each row, so no text carries over.
    zu::TzuJSON::ToText(root.get(), {.Indent = 2}, out);
    EXPECT_EQ(out.str(), c.Text);
    // Zero or a negative indentation: the compact text.
    for (const std::int32_t indent :
         {0, -1, std::numeric_limits<std::int32_t>::min()}) {
      // The smallest int32 has no positive counterpart in its type, so this value also catches
      // code that negates the indentation before testing its sign.
      EXPECT_EQ(zu::TzuJSON::ToText(root.get(), {.Indent = indent}),
                zu::TzuJSON::ToText(root.get()));
    }
  }
}

TEST(ToText, AbsentRootGivesEmptyText) {
  // No root gives an empty string, not the text null, which belongs to a null node.
  EXPECT_EQ(zu::TzuJSON::ToText(nullptr), "");
}

// A list whose elements exist only through its virtual operations, counting
// how often its length is asked for.
class VirtualList : public zu::TzuJSONlist {
 public:
  // Says 2 although nothing was ever appended, so a writer that read the base class's own storage
  // would miss both elements.
  [[nodiscard]] std::int32_t ChildCount() const noexcept override {
    ++FCountCalls;
    return 2;
  }
  [[nodiscard]] TzuJSONbase* ChildAt(
      std::int32_t position) const noexcept override {
    // Every position but 0 gives the second element, which suffices because ChildCount allows just
    // 0 and 1.
    return position == 0 ? FFirst.get() : FSecond.get();
  }
  // Mutable because ChildCount is const and still has to count its calls.
  mutable int FCountCalls = 0;
  std::unique_ptr<TzuJSONbase> FFirst = Number(4);
  std::unique_ptr<TzuJSONbase> FSecond = String(u"v");
};

TEST(ToText, ReachesElementsThroughChildCountAndChildAt) {
  VirtualList list;
  EXPECT_EQ(zu::TzuJSON::ToText(&list), "[4,\"v\"]");
  // The length may be asked for once per list. A loop that called ChildCount before each element
  // would give the right text but fail here.
  EXPECT_EQ(list.FCountCalls, 1);
}

TEST(ToText, LongStringComesOutWhole) {
  // 60,000 letters cross several of the chunks the text is written in.
  const std::unique_ptr<TzuJSONbase> letters =
      String(std::u16string(60000, u'a'));
  const std::string text = zu::TzuJSON::ToText(letters.get());
  // 60,000 letters and two quotes. A wrong length ends the test here, before the comparison of the
  // whole strings.
  ASSERT_EQ(text.size(), 60002u);
  EXPECT_EQ(text, "\"" + std::string(60000, 'a') + "\"");

  // Escapes and multi-byte forms across many rounds of the encoder.
  std::u16string mixed;
  std::string expected = "\"";
  for (int i = 0; i < 30000; ++i) {
    // Each round adds 4 units that become 8 bytes: 2 for U+00E9, 2 for the escaped line feed, 3
    // for U+4E2D and 1 for z. With the quotes, 30,000 rounds give 240,002 bytes.
    mixed += u"\u00E9\n\u4E2Dz";
    expected += "\xC3\xA9\\n\xE4\xB8\xADz";
  }
  expected += "\"";
  const std::unique_ptr<TzuJSONbase> node = String(mixed);
  EXPECT_EQ(zu::TzuJSON::ToText(node.get()), expected);
}

// The quoted text of one unit at a time, written here from the escaping
// rules alone: the reference for the generator's string encoding.
std::string ReferenceQuoted(std::u16string_view text) {
  std::string out = "\"";
  for (const char16_t unit : text) {
    switch (unit) {
      case u'"':
        out += "\\\"";
        break;
      case u'/':
        out += "\\/";
        break;
      case u'\\':
        out += "\\\\";
        break;
      case u'\b':
        out += "\\b";
        break;
      case u'\t':
        out += "\\t";
        break;
      case u'\n':
        out += "\\n";
        break;
      case u'\f':
        out += "\\f";
        break;
      case u'\r':
        out += "\\r";
        break;
      default:
        if (unit < 0x20) {
          static constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\u00";
          out += kHex[unit >> 4];
          out += kHex[unit & 0xF];
        } else {
          // Each unit is encoded by itself and surrogates are not joined, so U+1F600 gives two
          // groups of three bytes, as the table above expects, not one of four.
          AppendUTF8(out, unit);
        }
    }
  }
  return out + "\"";
}

// Strings of every length up to 40 with one unit that is not plain ASCII at
// each position in turn (and, for a second one, two positions further on):
// the runs of plain units are written in blocks, and every block boundary
// and tail meets a unit that needs more than its own byte.
TEST(ToText, StringsWithOneUnitAtEachPosition) {
  // Mostly values on the edge of a rule: 0x1F and the blank around the escape limit, 0x7F and 0x80
  // where two bytes begin, 0x7FF and 0x800 where three begin, and both ends of the surrogate
  // range.
  constexpr char16_t kUnits[] = {
      0x00,  0x1F,  u' ',  u'"',   u'/',   u'\\',  u'\n',  0x7F, 0x80, 0xFF,
      0x100, 0x7FF, 0x800, 0x8000, 0xD800, 0xDFFF, 0xFFFF, u'!', u'~', u'0'};
  // The lengths add up to 820 positions, and 20 units at each make 16,400 strings, each checked as
  // a value and as a member name.
  for (std::size_t length = 0; length <= 40; ++length) {
    std::u16string plain;
    for (std::size_t i = 0; i < length; ++i) {
      plain.push_back(static_cast<char16_t>(u'A' + i % 26));
    }
    const std::unique_ptr<TzuJSONbase> as_is = String(plain);
    // The one check that length 0 reaches, since the loop over positions does not run then; the
    // text is two quotes.
    ASSERT_EQ(zu::TzuJSON::ToText(as_is.get()), ReferenceQuoted(plain));
    for (std::size_t at = 0; at < length; ++at) {
      for (const char16_t unit : kUnits) {
        std::u16string text = plain;
        text[at] = unit;
        // Left out where it would pass the end: with length 5 and position 3, index 5 does not
        // exist and the string has one such unit.
        if (at + 2 < length) text[at + 2] = unit;
        SCOPED_TRACE(testing::Message() << "length " << length << " at " << at
                                        << " unit " << int{unit});
        const std::unique_ptr<TzuJSONbase> node = String(text);
        EXPECT_EQ(zu::TzuJSON::ToText(node.get()), ReferenceQuoted(text));
        // A member name takes the same encoding.
        const std::unique_ptr<TzuJSONbase> member = Member(text, Null());
        EXPECT_EQ(zu::TzuJSON::ToText(member.get()),
                  ReferenceQuoted(text) + ":null");
      }
    }
  }
}

TEST(ToText, EveryUnitInOrder) {
  std::u16string text;
  // The counter is wider than char16_t on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
  // the loop would not end.
  for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    text.push_back(static_cast<char16_t>(unit));
  }
  const std::unique_ptr<TzuJSONbase> node = String(text);
  // In rising order 0xDBFF stands right before 0xDC00, which together form a valid surrogate pair;
  // the reference still expects each of them as its own three bytes.
  EXPECT_EQ(zu::TzuJSON::ToText(node.get()), ReferenceQuoted(text));
  // And backwards, so that each unit meets other neighbours.
  std::reverse(text.begin(), text.end());
  const std::unique_ptr<TzuJSONbase> reversed = String(text);
  EXPECT_EQ(zu::TzuJSON::ToText(reversed.get()), ReferenceQuoted(text));
}

TEST(ToText, SameBytesUnderCommaLocale) {
  auto list = List();
  for (long double v : {-2.5L, 0.00012345L, 1.5e-7L, 1e21L,
                        3.14159265358979323846L, -LDBL_MAX, 1234567.125L}) {
    list->AppendChild(Number(v));
  }
  list->AppendChild(ExampleObject());
  // Ends after the comma that follows the last number; the check below adds the example object's
  // text and the closing bracket.
  constexpr std::string_view kExpected =
      "[-2.5,0.00012345,1.5E-7,1E21,3.14159265358979,-1.18973149535723E4932,"
      "1234567.125,";
  const std::string in_c = zu::TzuJSON::ToText(list.get());
  EXPECT_EQ(in_c, std::string(kExpected) + std::string(kExampleText) + "]");

  // Copied into a string because setlocale returns a pointer to storage that a later call may
  // overwrite, and the name is needed again to restore the locale.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  }
  const std::string in_german = zu::TzuJSON::ToText(list.get());
  // Restored before the check, so a failure cannot leave the comma locale on for later tests in
  // the process.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(in_german, in_c);
}

TEST(ToText, BenchmarkObjectInOneCall) {
  // 50,001 iterations, each adding "param"N with its own name as a string
  // and "int"N with the iteration counter, N drawn from 0 to 9,999,998.
  std::mt19937 draw(12345);
  // The sequence a standard distribution draws may differ between libraries even with a fixed
  // seed, so the digits are added up as they are drawn and not written down as a constant.
  std::uniform_int_distribution<std::int32_t> number(0, 9999998);
  zu::TzuJSONobject object(/*indexed=*/true);
  std::string expected = "{";
  std::size_t total_digits = 0;
  for (std::int32_t i = 0; i <= 50000; ++i) {
    const std::string n = std::to_string(number(draw));
    total_digits += n.size();
    const std::string param = "param" + n;
    // With 50,001 draws out of about ten million values, repeated names are to be expected. Both
    // the count and the text below require that a repeated field is added again and does not
    // replace the first.
    object.AddField(Wide(param), std::string_view(param));
    object.AddField(Wide("int" + n), i);
    if (i > 0) expected += ",";
    expected += "\"" + param + "\":\"" + param + "\",\"int" + n +
                "\":" + std::to_string(i);
  }
  expected += "}";
  ASSERT_EQ(object.ChildCount(), 100002);

  const std::string text = zu::TzuJSON::ToText(&object);
  // Each iteration has 22 fixed characters, 1,100,022 in all. Adding 50,000 commas, 2 braces and
  // the 238,895 digits of the counters 0 to 50000 gives 1,388,919. Each drawn number appears three
  // times, hence the factor.
  EXPECT_EQ(text.size(), 1388919 + 3 * total_digits);
  EXPECT_EQ(text, expected);
}

// A tree and the text it must give, built side by side.
struct SizedTree {
  std::unique_ptr<TzuJSONbase> Root;
  std::string Text;
};

// `count` numbers, each written as `number_text`.
SizedTree NumberList(int count, long double value,
                     std::string_view number_text) {
  // The caller must pass a number_text that is exactly how value is written; nothing here checks
  // that the two agree.
  auto list = List();
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    list->AppendChild(Number(value));
    if (i > 0) text += ',';
    text += number_text;
  }
  return {std::move(list), text + "]"};
}

// Objects `levels` deep, each holding a member before the next level.
SizedTree DeepObjects(int levels) {
  std::unique_ptr<TzuJSONbase> node = Null();
  // Built from the inside out: each round wraps the tree so far as the "next" field of a new
  // object, so the null ends up at the bottom.
  for (int level = 0; level < levels; ++level) {
    auto object = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
    object->AddField(u"before", Boolean(1));
    object->AddField(u"next", std::move(node));
    node = std::move(object);
  }
  std::string text;
  for (int level = 0; level < levels; ++level) {
    // Opening a level takes 22 bytes and closing it 1, so 800 levels with the null inside give 800
    // * 23 + 4 = 18,404 bytes.
    text += "{\"before\":true,\"next\":";
  }
  text += "null" + std::string(static_cast<std::size_t>(levels), '}');
  return {std::move(node), text};
}

// `count` strings of `length` units, each a run of letters with escaped and
// multi-byte units in it.
SizedTree Strings(int count, std::size_t length) {
  auto list = List();
  std::u16string unit_text;
  std::string byte_text;
  // Each 40th step adds two units at once, so the result can be one unit longer than length: 40
  // gives 39 letters, a line feed and U+00E9, 41 units. Up to 39 there are letters alone.
  for (std::size_t i = 0; unit_text.size() < length; ++i) {
    if (i % 40 == 39) {
      unit_text += u"\n\u00E9";
      byte_text += "\\n\xC3\xA9";
    } else {
      unit_text += static_cast<char16_t>(u'a' + i % 26);
      byte_text += static_cast<char>('a' + i % 26);
    }
  }
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    list->AppendChild(String(unit_text));
    if (i > 0) text += ',';
    text += "\"" + byte_text + "\"";
  }
  return {std::move(list), text + "]"};
}

// The text keeps no more memory than a quarter above its length, from
// 1 KiB up: a tree that writes several MiB does not keep twice or four
// times that.
TEST(ToText, CapacityStaysNearTheLength) {
  struct Case {
    const char* Name;
    SizedTree Tree;
  };
  // The first row gives 512 digits, 511 commas and 2 brackets, 1,025 bytes, just over the floor
  // asserted below. The third gives 4,194,305, one byte past 4 MiB, where a buffer grown by
  // doubling would keep almost twice the length.
  Case cases[] = {
      {"1 KiB of numbers", NumberList(512, 1, "1")},
      {"100 KiB of numbers", NumberList(10000, 0.125L, "0.125")},
      {"4 MiB of numbers", NumberList(1 << 21, 7, "7")},
      {"deep objects, 20 KiB", DeepObjects(800)},
      {"deep objects, 2 MiB", DeepObjects(80000)},
      {"one string of 1 KiB", Strings(1, 1024)},
      {"long strings, 3 MiB", Strings(48, std::size_t{64} << 10)},
      {"one string of 5 MiB", Strings(1, std::size_t{5} << 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Initialised straight from the call's result, so the capacity checked below is the one ToText
    // left. A copy would choose its own and make that check meaningless.
    const std::string text = zu::TzuJSON::ToText(c.Tree.Root.get());
    ASSERT_GE(text.size(), 1024u);
    EXPECT_EQ(text, c.Tree.Text);
    // For 1,025 bytes the bound is 1,025 + 256 = 1,281.
    EXPECT_LE(text.capacity(), text.size() + text.size() / 4);
  }
}

// Texts of every length around the places where the writer moves from one
// chunk to the next, written by steps of every size: no byte is lost,
// doubled or left unwritten where one chunk meets the next.
TEST(ToText, TextsOfEveryLengthAcrossChunks) {
  for (std::size_t length = 1; length <= 40; ++length) {
    // Counts run 1, 8, 15 up to 295. One more string adds length + 3 bytes while the strings are
    // plain letters, so the texts range from the 5 bytes of ["a"] to 13,571.
    for (int count = 1; count < 300; count += 7) {
      const SizedTree tree = Strings(count, length);
      const std::string text = zu::TzuJSON::ToText(tree.Root.get());
      ASSERT_EQ(text, tree.Text) << count << " strings of " << length;
      // Below 1,024 bytes the quarter does not apply, and those texts are checked for their bytes
      // alone.
      if (text.size() >= 1024) {
        EXPECT_LE(text.capacity(), text.size() + text.size() / 4);
      }
    }
  }
}

// A tree a million levels deep: lists, objects and members in turn, with a
// number at the bottom. The generator must not run out of call stack.
TEST(ToText, MillionLevelsDeep) {
  constexpr int kDepth = 1000000;
  std::unique_ptr<TzuJSONbase> node = Number(1);
  // Built from the bottom up, so level 0 is the outermost node. The cycle puts a member in each
  // object and a list or the number in each member; with four levels the text would be
  // [{"a":[1]}].
  for (int level = kDepth - 1; level >= 0; --level) {
    switch (level % 3) {
      case 0: {
        auto list = List();
        list->AppendChild(std::move(node));
        node = std::move(list);
        break;
      }
      case 1: {
        auto object = std::make_unique<zu::TzuJSONobject>(false);
        object->AppendChild(std::move(node));
        node = std::move(object);
        break;
      }
      default:
        node = Member(u"a", std::move(node));
        break;
    }
  }
  std::string expected;
  for (int level = 0; level < kDepth; ++level) {
    static constexpr std::string_view kOpen[] = {"[", "{", "\"a\":"};
    // Uses the same level % 3 order as the switch above; the two must stay in step.
    expected += kOpen[level % 3];
  }
  expected += "1";
  // Closes from the innermost level outwards. A member has no closing mark, so every third level
  // adds nothing here.
  for (int level = kDepth - 1; level >= 0; --level) {
    if (level % 3 == 0) expected += "]";
    if (level % 3 == 1) expected += "}";
  }
  // The tree is destroyed when the test returns, so the node destructors have to cope with the
  // same million levels as the generator.
  EXPECT_EQ(zu::TzuJSON::ToText(node.get()), expected);
}

}  // namespace
