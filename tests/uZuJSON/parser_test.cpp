// The parser's own rules, case by case: structure and leniencies, numbers,
// strings, depth, failures deep inside a text, and texts past 4 GiB.
#include "uZuJSON/json.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config.h"
#include "extended_bits.h"
#include "thread_stack.h"
#include "tree_dump.h"
#include "uZuJSON/nodes.h"

namespace {

using zu_test::AsObject;
using zu_test::Bits;
using zu_test::ChainDepth;
using zu_test::CLocaleOracle;
using zu_test::Dump;
using zu_test::Parsed;
using zu_test::Quote;

using namespace std::string_view_literals;
using zu::TzuJSON;
using zu::TzuJSONbase;
using zu::TzuJSONkind;

// ---- helpers ----------------------------------------------------------------

std::string Repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// ---- structure, literals, leniencies ---------------------------------------

struct TreeCase {
  std::string_view Text;
  std::string_view Tree;  // empty: no tree
};

const TreeCase kStructureCases[] = {
    // Empty and blank texts.
    {""sv, ""},
    {"   "sv, ""},
    {"\t\r\n"sv, ""},
    {"\0\0"sv, ""},
    // The byte-order mark is skipped only as the text's first three bytes.
    {"\xEF\xBB\xBF"sv, ""},
    {"\xEF\xBB\xBFnull"sv, "null"},
    {"\xEF\xBB\xBF  [1]"sv, "[1]"},
    {" \xEF\xBB\xBFnull"sv, ""},
    {"\xEF\xBBnull"sv, ""},
    {"\xEF\xBB\xBF\xEF\xBB\xBFnull"sv, ""},
    // Literals: case-sensitive, whole, no delimiter needed after them.
    {"true"sv, "true"},
    {"false"sv, "false"},
    {"null"sv, "null"},
    {"truex"sv, "true"},
    {"nullnull"sv, "null"},
    {"null null"sv, "null"},
    {"True"sv, ""},
    {"FALSE"sv, ""},
    {"Null"sv, ""},
    {"tru"sv, ""},
    {"nul"sv, ""},
    {"fals"sv, ""},
    {"[truefalse null]"sv, "[true,false,null]"},
    {"[tru]"sv, ""},
    // Any kind of value may stand alone; what follows it is never read.
    {"5"sv, "5"},
    {R"("a")", "\"a\""},
    {"12abc"sv, "12"},
    {"0x10"sv, "0"},
    {"[1] ]"sv, "[1]"},
    {R"({"a":1}})", "{\"a\":1}"},
    {R"({"a":1}x)", "{\"a\":1}"},
    {"[1]\xFF\xFE"sv, "[1]"},
    {"\x7F"sv, ""},
    // Commas are optional, one trailing comma is accepted.
    {"[1 2 3]"sv, "[1,2,3]"},
    {"[1,2,3]"sv, "[1,2,3]"},
    {"[1,2,]"sv, "[1,2]"},
    {"[1 , 2 , ]"sv, "[1,2]"},
    {R"([1"a"[]{}])", "[1,\"a\",[],{}]"},
    {R"(["a""b"])", R"(["a","b"])"},
    {"[1-2+3]"sv, "[1,-2,3]"},
    {"[,1]"sv, ""},
    {"[,]"sv, ""},
    {"[1,,2]"sv, ""},
    {"[1,2,,]"sv, ""},
    {"[1"sv, ""},
    {"[1,"sv, ""},
    {"["sv, ""},
    {"]"sv, ""},
    {"[}"sv, ""},
    {"[1.5.5]"sv, ""},  // 1.5, then ".5" is no value and no bracket
    {"[12abc]"sv, ""},
    // Empty containers may hold blanks.
    {"[]"sv, "[]"},
    {"[ ]"sv, "[]"},
    {"{}"sv, "{}"},
    {"{ }"sv, "{}"},
    {"[[[]]]"sv, "[[[]]]"},
    // Members: a quoted name, a colon, a value.
    {R"({"a":1 "b":2})", R"({"a":1,"b":2})"},
    {R"({"a":1,})", "{\"a\":1}"},
    {R"({ "a" : 1 , "b" : [ ] , })", R"({"a":1,"b":[]})"},
    {R"({"a":{"b":[{"c":null}]}})", R"({"a":{"b":[{"c":null}]}})"},
    {R"({"":""})", R"({"":""})"},
    {"{a:1}"sv, ""},
    {"{'a':1}"sv, ""},
    {"{1:1}"sv, ""},
    {R"({"a" 1})", ""},
    {R"({"a":})", ""},
    {R"({"a"})", ""},
    {R"({"a":1,,})", ""},
    {R"({,"a":1})", ""},
    {R"({"a":1)", ""},
    {R"({"a)", ""},
    {R"({"a"::1})", ""},
    {R"({"a":1])", ""},
    {R"(["a":1])", ""},
    // Every byte from 0 to 32 is a blank, NUL and control bytes included,
    // and no byte above.
    {"[1\0,\x01 2]"sv, "[1,2]"},
    {"\x1F\0 [ \x0B"
     "1\x0C]\x00"sv,
     "[1]"},
    {"{\x02\"a\"\x03:\x04true\x05}"sv, "{\"a\":true}"},
    {"[\xA0"
     "1]"sv,
     ""},
    {"[1\x7F]"sv, ""},
    {"\x80"
     "1"sv,
     ""},
};

TEST(FromText, StructureLiteralsAndLeniencies) {
  for (const TreeCase& c : kStructureCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    EXPECT_EQ(Parsed(c.Text), c.Tree);
  }
}

TEST(FromText, RootKindOfEachForm) {
  const std::pair<std::string_view, TzuJSONkind> cases[] = {
      {"7", TzuJSONkind::jsNumber},      {"\"x\"", TzuJSONkind::jsString},
      {"false", TzuJSONkind::jsBoolean}, {"null", TzuJSONkind::jsNull},
      {"[]", TzuJSONkind::jsList},       {"{}", TzuJSONkind::jsObject},
  };
  for (const auto& [text, kind] : cases) {
    SCOPED_TRACE(text);
    const std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Kind(), kind);
  }
}

TEST(FromText, EveryObjectIsIndexed) {
  const std::unique_ptr<TzuJSONbase> root =
      TzuJSON::FromText(R"([{}, {"a": {"b": 1}}, [{"c": 2}]])");
  ASSERT_NE(root, nullptr);
  const zu::TzuJSONobject* empty = AsObject(root->ChildAt(0));
  const zu::TzuJSONobject* outer = AsObject(root->ChildAt(1));
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(outer, nullptr);
  EXPECT_TRUE(empty->FIndexed);
  EXPECT_TRUE(outer->FIndexed);
  EXPECT_EQ(outer->FNameIndex.Find(u"a"), 0);
  const auto* member =
      dynamic_cast<const zu::TzuJSONobjectmethod*>(outer->ChildAt(0));
  ASSERT_NE(member, nullptr);
  const zu::TzuJSONobject* inner = AsObject(member->FMemberValue.get());
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->FIndexed);
  EXPECT_EQ(inner->FNameIndex.Find(u"b"), 0);
  const zu::TzuJSONobject* in_list = AsObject(root->ChildAt(2)->ChildAt(0));
  ASSERT_NE(in_list, nullptr);
  EXPECT_TRUE(in_list->FIndexed);
  EXPECT_EQ(in_list->FNameIndex.Find(u"c"), 0);
}

TEST(FromText, RepeatedNameKeepsBothMembersAndIndexFindsFirst) {
  const std::unique_ptr<TzuJSONbase> root =
      TzuJSON::FromText(R"({"a":1,"b":2,"a":3,"\u0041":4,"A":5})");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Dump(root.get()), R"({"a":1,"b":2,"a":3,"A":4,"A":5})");
  const zu::TzuJSONobject* object = AsObject(root.get());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->FNameIndex.Find(u"a"), 0);
  EXPECT_EQ(object->FNameIndex.Find(u"b"), 1);
  EXPECT_EQ(object->FNameIndex.Find(u"A"), 3);  // the decoded name
  EXPECT_EQ(object->FNameIndex.Find(u"c"), -1);
}

// ---- numbers ----------------------------------------------------------------

struct NumberCase {
  std::string_view Text;
  long double Value;
};

// Expected values: exact rational roundings worked out beside the code.
const NumberCase kNumberCases[] = {
    {"0", 0.0L},
    {"-0", -0.0L},
    {"+5", 5.0L},
    {"007", 7.0L},
    {"-007", -7.0L},
    {"1.5", 0x1.8p+0L},
    {"1e3", 1000.0L},
    {"1E+3", 1000.0L},
    {"1e-3", 0x83126E978D4FDF3Bp-73L},
    {"1.5E3", 1500.0L},
    {"2.5e-3", 0xA3D70A3D70A3D70Ap-72L},
    {"1e500", 0xF9B2FF649B8695D7p+1597L},
    {"1e0000000000003", 1000.0L},
    {"1e-4999", 0.0L},
    {"-1e-4999", -0.0L},
    {"9999999999999999999", 9999999999999999999.0L},  // 19 digits, exact
    {"12345678901234567890", 12345678901234567890.0L},
    {"123456789012345678901", 0xD629D3F025E6CD87p+3L},
    {"18446744073709551617", 0x1p64L},  // a tie, to the even mantissa
    {"0.30000000000000004", 0x9999999999999F5Dp-65L},
    {"1.7976931348623157e308", 0xFFFFFFFFFFFFF7ACp+960L},
    {"4.9406564584124654e-324", 0xFFFFFFFFFFFFFF64p-1138L},
    {"1.18973149535723176502e4932", 0xFFFFFFFFFFFFFFFFp+16320L},
    {"3.6451995318824746025e-4951", 0x1p-16445L},
};

TEST(FromText, NumberValues) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(c.Text);
    for (const std::string& text :
         {std::string(c.Text), "[" + std::string(c.Text) + "]"}) {
      std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text);
      ASSERT_NE(root, nullptr);
      const TzuJSONbase* node =
          root->Kind() == TzuJSONkind::jsList ? root->ChildAt(0) : root.get();
      ASSERT_NE(node, nullptr);
      ASSERT_EQ(node->Kind(), TzuJSONkind::jsNumber);
      EXPECT_EQ(Bits(static_cast<const zu::TzuJSONnumber*>(node)->FNumber),
                Bits(c.Value));
    }
  }
}

constexpr std::string_view kRejectedNumbers[] = {
    "1.",
    ".5",
    "1e",
    "1e+",
    "-",
    "+",
    "- 1",
    "1.e5",
    "-.5",
    "+-1",
    "1e5000",
    "1e-5000",
    "1e4999",
    "1e4933",
    "INF",
    "-INF",
    "NAN",
    "Infinity",
    "-Infinity",
    "NaN",
    "1E",
    "0e5000",
    "1e00000000005000",
};

TEST(FromText, RejectedNumbersYieldNoTree) {
  for (std::string_view text : kRejectedNumbers) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TzuJSON::FromText(text), nullptr);
    // Inside containers too: a failed or rejected number fails them whole.
    EXPECT_EQ(TzuJSON::FromText("[1, " + std::string(text) + "]"), nullptr);
    EXPECT_EQ(TzuJSON::FromText("{\"a\": [true, " + std::string(text) + "]}"),
              nullptr);
  }
}

TEST(FromText, NumbersIgnoreTheLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma";
  }
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  constexpr std::string_view kText = "[1.5, 2.5e-3, 0.1, 1,5, 0.3e1]";
  const std::unique_ptr<TzuJSONbase> in_comma_locale = TzuJSON::FromText(kText);
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_NE(in_comma_locale, nullptr);
  const long double expected[] = {
      0x1.8p+0L, 0xA3D70A3D70A3D70Ap-72L, 0xCCCCCCCCCCCCCCCDp-67L, 1.0L, 5.0L,
      3.0L};
  ASSERT_EQ(in_comma_locale->ChildCount(), 6);
  for (std::int32_t i = 0; i < 6; ++i) {
    const auto* number =
        dynamic_cast<const zu::TzuJSONnumber*>(in_comma_locale->ChildAt(i));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(Bits(number->FNumber), Bits(expected[i])) << i;
  }
}

// Random number texts of up to 25 digits before and after the point, with
// leading zeros and small exponents, each followed by a byte that ends it:
// the number is the whole value, the rest of the text is ignored. Numbers
// end at every offset of the word the digits are read in, with and without
// eight bytes left after them.
TEST(FromText, NumbersAgreeWithAnIndependentConversion) {
  const CLocaleOracle oracle;
  std::mt19937_64 random(77);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto digits = [&](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      out.push_back(static_cast<char>('0' + pick(0, 9)));
    }
    return out;
  };
  // Bytes next to the digits in the code table, and others that end a
  // number; none of them continues it.
  constexpr std::string_view kEnds[] = {
      "", ",", "]", "}", " ", "/", ":", "x", "\x80", "\xBA", "\xC6", "\xFF"};
  for (int i = 0; i < 20000; ++i) {
    std::string number;
    switch (pick(0, 3)) {
      case 0:
        number += "-";
        break;
      case 1:
        number += "+";
        break;
      default:
        break;
    }
    number +=
        std::string(static_cast<std::size_t>(pick(0, 1) * pick(0, 3)), '0') +
        digits(pick(1, 25));
    if (pick(0, 2) != 0) number += "." + digits(pick(1, 25));
    if (pick(0, 2) == 0) {
      number += pick(0, 1) == 0 ? "e" : "E";
      const int sign = pick(0, 2);
      if (sign == 1) number += "-";
      if (sign == 2) number += "+";
      number += std::string(static_cast<std::size_t>(pick(0, 2)), '0') +
                std::to_string(pick(0, 40));
    }
    const std::string_view end = kEnds[pick(0, std::size(kEnds) - 1)];
    const std::string tail = pick(0, 1) == 0 ? "" : "0123456789";
    const std::string text =
        number + std::string(end) + (end.empty() ? "" : tail);
    SCOPED_TRACE(text);
    const std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Kind(), TzuJSONkind::jsNumber);
    EXPECT_EQ(Bits(static_cast<const zu::TzuJSONnumber*>(root.get())->FNumber),
              Bits(oracle.Convert(number)));
  }
}

// The edges of the exact scaling the parsers apply themselves: 19 and 20
// digits, powers 27 and 28 either way (a larger power is taken while the
// integer times its surplus stays below 2^64), negative zero, products that
// round at the 64th bit, ties among them (to the even mantissa, down and
// up), in both grammars, as a value alone and inside a list.
TEST(FromText, NumbersAtTheEdgesOfTheExactScaling) {
  const CLocaleOracle oracle;
  constexpr std::string_view kTexts[] = {
      "1e27",
      "1e28",
      "1e-27",
      "1e-28",
      "-1e27",
      "-1e-27",
      "9999999999999999999e27",
      "9999999999999999999e-27",
      "9999999999999999999e28",
      "9999999999999999999e-28",
      "18446744073709551615e-27",  // 20 digits: the converter's way
      "18446744073709551615",
      "1844674407370955161.5",
      "1844674407370955e28",   // the surplus fits: 10^46 exactly scaled
      "18446744073709552e28",  // the surplus does not
      "1e46",
      "1e47",
      "123e45",
      "0e28",
      "-0e28",
      "0e-28",
      "-0e-28",
      "-0",
      "-0.0",
      "-0e-27",
      "9999999999999999999e1",  // a product rounded at the 64th bit
      "3689348814741910325e1",  // an exact tie, to the even mantissa below
      "3689348814741910327e1",  // an exact tie, to the even mantissa above
      "3689348814741910325e-1",
      "0.000000000000000000000000001",
      "1234567890123456789e-27",
      "-1234567890123456789e-10",
      "65.613616999999977",
      "-65.613616999999977",
      "43.474709000000132",
  };
  for (const std::string_view text : kTexts) {
    SCOPED_TRACE(text);
    const std::string expected = Bits(oracle.Convert(std::string(text)));
    for (const bool strict : {false, true}) {
      for (const std::string& whole :
           {std::string(text), "[" + std::string(text) + "]"}) {
        const std::unique_ptr<TzuJSONbase> root =
            strict ? TzuJSON::FromText(whole,
                                       zu::TzuJSONreadOptions{.Strict = true})
                   : TzuJSON::FromText(whole);
        ASSERT_NE(root, nullptr) << strict;
        const TzuJSONbase* node =
            root->Kind() == TzuJSONkind::jsList ? root->ChildAt(0) : root.get();
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->Kind(), TzuJSONkind::jsNumber);
        EXPECT_EQ(Bits(static_cast<const zu::TzuJSONnumber*>(node)->FNumber),
                  expected)
            << strict;
      }
    }
  }
}

// Lists of numbers of every length from 1 to 24 digits, with and without a
// fraction, so that each ends at every offset within and across the words of
// eight the digits are read in.
TEST(FromText, NumbersOfEveryLengthInLists) {
  const CLocaleOracle oracle;
  for (int length = 1; length <= 24; ++length) {
    for (int fraction = 0; fraction <= 10; ++fraction) {
      std::vector<std::string> numbers;
      std::string text = "[";
      for (int first = 1; first <= 9; ++first) {
        std::string number;
        for (int d = 0; d < length; ++d) {
          number.push_back(static_cast<char>('0' + (first + d * 7) % 10));
        }
        if (fraction > 0) {
          number += ".";
          for (int d = 0; d < fraction; ++d) {
            number.push_back(static_cast<char>('0' + (first * 3 + d) % 10));
          }
        }
        numbers.push_back(number);
        text += number + (first % 2 == 0 ? "," : " ");
      }
      text += "]";
      SCOPED_TRACE(text);
      const std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text);
      ASSERT_NE(root, nullptr);
      ASSERT_EQ(root->ChildCount(), static_cast<std::int32_t>(numbers.size()));
      for (std::size_t k = 0; k < numbers.size(); ++k) {
        const auto* node = dynamic_cast<const zu::TzuJSONnumber*>(
            root->ChildAt(static_cast<std::int32_t>(k)));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Bits(node->FNumber), Bits(oracle.Convert(numbers[k])))
            << numbers[k];
      }
    }
  }
}

// ---- strings ----------------------------------------------------------------

struct StringCase {
  std::string_view Text;  // a whole JSON text
  std::u16string Value;
  bool Parses = true;
};

const StringCase kStringCases[] = {
    {R"("")", u""},
    {R"("abc")", u"abc"},
    // A backslash takes the next byte along; the first quote not taken
    // along closes the string.
    {R"("a\"b")", u"a\"b"},
    {R"("a\\")", u"a\\"},
    {R"("\\\"")", u"\\\""},
    {R"("\\\\")", u"\\\\"},
    // The escape table.
    {R"("\"\'\/\\")", u"\"'/\\"},
    {R"("\b\f\n\r\t")", u"\b\f\n\r\t"},
    {R"("\q")", u""},
    {R"("a\qb")", u"ab"},
    {R"("\N\U0041")", u"0041"},  // escape letters are case-sensitive
    {"\"\\\x01\"", u""},
    {"\"\\\0\""sv, u""},
    // The backslash takes one byte along: the 0xA9 left alone is malformed.
    {"\"\\\xC3\xA9\"", u""},
    // \u with up to four hexadecimal digits.
    {R"("\u0041")", u"A"},
    {R"("\u00e9")", u"\u00E9"},
    {R"("\u00E9")", u"\u00E9"},
    {R"("\u20AC!")", u"\u20AC!"},
    {R"("\u12345")", u"\u12345"},
    {R"("\u41")", u"A"},  // fewer digits at the content's end
    {R"("x\u4")", u"x\u0004"},
    {R"("\u0000")", std::u16string(1, u'\0')},
    {R"("\u005Cn")", u"\\n"},  // a \u escape starts no other escape
    {R"("\u00C3\u00A9")", u"\u00C3\u00A9"},
    {R"("\uD83D\uDE00")", u"\U0001F600"},
    {R"("\uDE00\uD83D")", std::u16string{0xDE00, 0xD83D}},
    {R"("\uD800")", std::u16string{0xD800}},
    {R"("\u")", u"", false},
    {R"("a\u")", u"", false},
    {R"("\u00G1")", u"", false},
    {R"("\u-123")", u"", false},
    {R"("\u 123")", u"", false},
    {R"("\u12\n")", u"", false},
    // Raw UTF-8, as the decoder reads it.
    {"\"\xC3\xA9\"", u"\u00E9"},
    {"\"x\xE2\x82\xACy\"", u"x\u20ACy"},
    {"\"\xF0\x9F\x98\x80\"", u"\U0001F600"},  // four bytes: a surrogate pair
    {"\"\xF4\x8F\xBF\xBF\"", u"\U0010FFFF"},
    {"\"\xED\xA0\xBD\xED\xB8\x80\"", u"\U0001F600"},  // two encoded halves
    {"\"\xC0\xAF\"", u"/"},                           // over-long
    {"\"\xC3\"", u""},
    {"\"\xC3"
     "A\"",
     u""},
    {"\"\xF4\x90\x80\x80\"", u""},  // beyond U+10FFFF
    {"\"\xE2\x82\"", u""},
    {"\"\x81\"", u""},
    // Escapes are replaced before decoding: a raw lead byte followed by the
    // bytes of an escape is malformed.
    {"\"\xC3\\u00A9\"", u""},
    {"\"\xC3\\n\"", u""},
    // Raw control bytes and NUL are content as they stand.
    {"\"a\nb\tc\"", u"a\nb\tc"},
    {"\"a\0b\""sv, std::u16string{u'a', 0, u'b'}},
    {"\"\x7F\x01\"", u"\x7F\x01"},
    // Not closed.
    {R"("abc)", u"", false},
    {R"("abc\")", u"", false},
    {R"(")", u"", false},
    {R"("\)", u"", false},
    {R"(["a)", u"", false},
};

TEST(FromText, StringValues) {
  for (const StringCase& c : kStringCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    for (const std::string& text :
         {std::string(c.Text), "[" + std::string(c.Text) + "]",
          "{" + std::string(c.Text) + ":" + std::string(c.Text) + "}"}) {
      std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text);
      if (!c.Parses) {
        EXPECT_EQ(root, nullptr) << text;
        continue;
      }
      ASSERT_NE(root, nullptr) << text;
      if (root->Kind() == TzuJSONkind::jsObject) {
        // The same rules make the member's name.
        const auto* member =
            dynamic_cast<const zu::TzuJSONobjectmethod*>(root->ChildAt(0));
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(Quote(member->FMemberName), Quote(c.Value));
        EXPECT_EQ(AsObject(root.get())->FNameIndex.Find(c.Value), 0);
        ASSERT_NE(member->FMemberValue, nullptr);
        EXPECT_EQ(Dump(member->FMemberValue.get()), Quote(c.Value));
        continue;
      }
      const TzuJSONbase* node =
          root->Kind() == TzuJSONkind::jsList ? root->ChildAt(0) : root.get();
      EXPECT_EQ(Dump(node), Quote(c.Value));
    }
  }
}

// The scan goes sixteen bytes at a time: put each kind of special byte at
// every offset of a long string and around the block edges.
TEST(FromText, StringScanAtEveryOffset) {
  const std::pair<std::string, std::u16string> specials[] = {
      {"\\\"", u"\""},        {"\\\\", u"\\"},
      {"\\n", u"\n"},         {"\xC3\xA9", u"\u00E9"},
      {"\\u00e9", u"\u00E9"}, {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\\/", u"/"},          {"", u""},
  };
  for (std::size_t before = 0; before < 40; ++before) {
    for (const auto& [raw, decoded] : specials) {
      const std::string content =
          std::string(before, 'a') + raw + std::string(40 - before, 'b');
      SCOPED_TRACE(content);
      const std::u16string expected = std::u16string(before, u'a') + decoded +
                                      std::u16string(40 - before, u'b');
      EXPECT_EQ(Parsed("[\"" + content + "\",1]"),
                "[" + Quote(expected) + ",1]");
    }
    // A backslash as the last byte of the text leaves the string open.
    EXPECT_EQ(Parsed("\"" + std::string(before, 'a') + "\\"), "");
    // A malformed byte at any offset empties just that string.
    EXPECT_EQ(Parsed("[\"" + std::string(before, 'a') + "\xC3\",\"ok\"]"),
              "[\"\",\"ok\"]");
  }
}

// Each name and text goes straight into its node, sized to its units: up to
// 14 inside the node, more on the heap with little room to spare, whichever
// way the bytes decode (ASCII, escapes, sequences of two to four bytes, a
// malformed byte), in both grammars, short of and past the 512 bytes that
// are decoded on the stack.
TEST(FromText, NamesAndTextsAreSizedToTheirUnits) {
  struct Piece {
    std::string_view Raw;
    std::u16string_view Units;
    bool Strict;  // whether the standard grammar takes it too
  };
  const Piece pieces[] = {
      {"a", u"a", true},
      {"\\n", u"\n", true},
      {"\xC3\xA9", u"\u00E9", true},
      {"\xE4\xB8\xAD", u"\u4E2D", true},
      {"\\u00e9", u"\u00E9", true},
      {"\xF0\x9F\x98\x80", u"\U0001F600", true},
      {"\\q", u"", false},  // an unknown escape: both bytes dropped
  };
  for (const Piece& piece : pieces) {
    for (const std::size_t count : {0, 1, 7, 8, 13, 14, 15, 16, 100, 600}) {
      std::string raw;
      std::u16string units;
      for (std::size_t i = 0; i < count; ++i) {
        raw += piece.Raw;
        units += piece.Units;
      }
      SCOPED_TRACE(raw);
      const std::string text = "{\"" + raw + "\":\"" + raw + "\"}";
      for (const bool strict : {false, true}) {
        if (strict && !piece.Strict) continue;
        std::unique_ptr<TzuJSONbase> root =
            TzuJSON::FromText(text, {.Strict = strict});
        ASSERT_NE(root, nullptr) << strict;
        const auto* member = zu::As<zu::TzuJSONobjectmethod>(root->ChildAt(0));
        const auto* value =
            zu::As<zu::TzuJSONstring>(member->FMemberValue.get());
        for (const zu::WideString* field :
             {&member->FMemberName, &value->FText}) {
          EXPECT_EQ(*field, units) << strict;
          EXPECT_EQ(field->IsInline(), units.size() <= 14) << strict;
          if (field->IsInline()) continue;
          // A block from the node pool (up to 128 bytes) is its 16-byte size
          // class; a larger one keeps at most a third more room than units.
          const std::size_t bytes = (units.size() + 1) * 2;
          if (bytes <= 128) {
            EXPECT_LE((field->capacity() + 1) * 2, (bytes + 15) / 16 * 16)
                << strict;
          } else {
            EXPECT_LE(field->capacity(), units.size() + units.size() / 3)
                << strict;
          }
        }
      }
    }
  }
  // Malformed bytes empty the string in the lenient grammar: nothing held.
  for (const std::size_t count : {1, 20, 600}) {
    std::unique_ptr<TzuJSONbase> root =
        TzuJSON::FromText("[\"" + std::string(count, 'a') + "\xC3\"]");
    ASSERT_NE(root, nullptr);
    const auto* text = zu::As<zu::TzuJSONstring>(root->ChildAt(0));
    EXPECT_TRUE(text->FText.empty());
    EXPECT_TRUE(text->FText.IsInline());
  }
}

// ---- depth ------------------------------------------------------------------

std::string NestedLists(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

std::string NestedMixed(std::size_t depth) {
  std::string open;
  std::string close;
  for (std::size_t i = 0; i < depth; ++i) {
    open += i % 2 == 0 ? "[" : R"({"k":)";
    close += i % 2 == 0 ? "]" : "}";
  }
  return open + "7" + std::string(close.rbegin(), close.rend());
}

// The nesting limit is 1024 arrays and objects.
TEST(FromText, NestingUpToTheLimit) {
  EXPECT_EQ(TzuJSON::kMaxDepth, 1024);
  std::unique_ptr<TzuJSONbase> lists = TzuJSON::FromText(NestedLists(1024));
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(ChainDepth(lists.get()), 1024);
  std::unique_ptr<TzuJSONbase> mixed = TzuJSON::FromText(NestedMixed(1024));
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(ChainDepth(mixed.get()), 1024);
  EXPECT_EQ(TzuJSON::FromText(NestedLists(1025)), nullptr);
  EXPECT_EQ(TzuJSON::FromText(NestedMixed(1025)), nullptr);
  // Depth is nesting, not count: many containers side by side are fine.
  EXPECT_NE(TzuJSON::FromText("[" + Repeat("[[]],", 5000) + "]"), nullptr);
}

struct DeepText {
  std::string_view Name;
  std::string Text;
  int Depth;  // of the tree, or 0 for no tree
};

std::vector<DeepText> DeepTexts() {
  return {
      {"a million opening brackets", std::string(1000000, '['), 0},
      {"a million levels, closed", NestedLists(1000000), 0},
      {"[{\"\": repeated 50,000 times", Repeat("[{\"\":", 50000), 0},
      {"{\"a\":[ repeated 50,000 times, closed",
       Repeat("{\"a\":[", 50000) + "1" + Repeat("]}", 50000), 0},
      {"1024 levels", NestedLists(1024), 1024},
      {"1024 mixed levels", NestedMixed(1024), 1024},
  };
}

// The parser keeps no level of the text on the call stack: any depth is
// safe on a thread with the smallest stack.
TEST(FromText, AnyDepthOnASmallStack) {
  for (const DeepText& c : DeepTexts()) {
    SCOPED_TRACE(c.Name);
    int depth = -1;
    ASSERT_TRUE(zu_test::RunOnStack(zu_test::kSmallThreadStack, [&] {
      std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(c.Text);
      depth = root ? ChainDepth(root.get()) : 0;
    }));
    EXPECT_EQ(depth, c.Depth);
  }
}

TEST(FromText, AnyDepthOnTheMainThread) {
  for (const DeepText& c : DeepTexts()) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(c.Text);
    EXPECT_EQ(root ? ChainDepth(root.get()) : 0, c.Depth);
  }
}

// ---- failures free everything -----------------------------------------------

// Under the asan preset LeakSanitizer checks that nothing built survives.
const std::string_view kDeepFailures[] = {
    R"([[1,2],[3,[4,5]])",
    R"({"a":[1,2,{"b":[true,false,null,"x",1e5000]}]})",
    R"({"a":{"b":[1,"\u12G4"]}})",
    R"({"a":{"b":[1,"\u"]}})",
    R"({"a":{"b":{"c":1,"d":})",
    R"({"a":{"b":{"c":1,"d":2,"e"}}})",
    R"([{"a":"x","b":"y"},{"c":"z","d":)",
    R"([1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,x])",
    R"({"first":{"second":[{"third":[1e4999]}]}})",
};

TEST(FromText, FailureDeepInsideYieldsNoTree) {
  for (std::string_view text : kDeepFailures) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TzuJSON::FromText(text), nullptr);
  }
  // An error at the deepest level the limit allows, and a member name left
  // without value there.
  EXPECT_EQ(TzuJSON::FromText(std::string(1023, '[') + "[1,2,1e5000]" +
                              std::string(1023, ']')),
            nullptr);
  EXPECT_EQ(TzuJSON::FromText(Repeat("{\"k\":", 1000) + "{\"last\":"), nullptr);
}

// ---- long texts -------------------------------------------------------------

// A text longer than 4 GiB, made of zero pages the system maps lazily: NUL
// bytes are blanks, so the value stands past the 32-bit positions.
TEST(FromText, ValueBeyondFourGiB) {
  constexpr std::size_t kBlanks = (std::size_t{1} << 32) + 5;
  constexpr std::string_view kValue = "[7,\"x\"]";
  const std::size_t size = kBlanks + kValue.size();
  if (UZUJSON_TSAN) {
    GTEST_SKIP() << "ThreadSanitizer's shadow of a 4 GiB text takes some 17 GB";
  }
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) GTEST_SKIP() << "no address space for 4 GiB";
  // Huge pages, where the system has them, keep the faults few.
  (void)madvise(map, size, MADV_HUGEPAGE);
  char* text = static_cast<char*>(map);
  std::memcpy(text + kBlanks, kValue.data(), kValue.size());
  EXPECT_EQ(Parsed(std::string_view(text, size)), "[7,\"x\"]");
  // Cut inside the value: the array is not closed.
  EXPECT_EQ(Parsed(std::string_view(text, size - 1)), "");
  munmap(map, size);
}

}  // namespace
