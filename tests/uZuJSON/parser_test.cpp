#include "uZuJSON/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "extended_bits.h"
#include "uZuJSON/nodes.h"
#include "zu/float_text.h"

namespace {

using zu_test::Bits;
using zu_test::CLocaleOracle;

using namespace std::string_view_literals;
using zu::TzuJSON;
using zu::TzuJSONbase;
using zu::TzuJSONkind;

// ---- helpers ----------------------------------------------------------------

// Quotes UTF-16 text: printable ASCII as it is, every other unit (and the
// quote and backslash) as \uXXXX.
std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'"' && unit != u'\\') {
      out.push_back(static_cast<char>(unit));
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) {
        out.push_back(kHex[(unit >> shift) & 15]);
      }
    }
  }
  return out + "\"";
}

// A compact picture of a tree: numbers in their shortest text, strings and
// names quoted, "~" for an absent node, "?" for a member without value.
std::string Dump(const TzuJSONbase* node) {
  if (node == nullptr) return "~";
  switch (node->Kind()) {
    case TzuJSONkind::jsNumber: {
      char text[64];
      const auto result =
          std::to_chars(text, text + sizeof text,
                        static_cast<const zu::TzuJSONnumber*>(node)->FNumber);
      return {text, result.ptr};
    }
    case TzuJSONkind::jsString:
      return Quote(static_cast<const zu::TzuJSONstring*>(node)->FText);
    case TzuJSONkind::jsBoolean:
      return static_cast<const zu::TzuJSONboolean*>(node)->FFlag != 0 ? "true"
                                                                      : "false";
    case TzuJSONkind::jsNull:
      return "null";
    case TzuJSONkind::jsList: {
      std::string out = "[";
      for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
        if (i > 0) out += ",";
        out += Dump(node->ChildAt(i));
      }
      return out + "]";
    }
    case TzuJSONkind::jsObject: {
      std::string out = "{";
      for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
        if (i > 0) out += ",";
        const auto* member =
            dynamic_cast<const zu::TzuJSONobjectmethod*>(node->ChildAt(i));
        if (member == nullptr) {
          out += "!";
          continue;
        }
        out += Quote(member->FMemberName) + ":" +
               (member->FMemberValue ? Dump(member->FMemberValue.get()) : "?");
      }
      return out + "}";
    }
    default:
      return "!";
  }
}

// The dump of the parsed text, or "" when it yields no tree.
std::string Parsed(std::string_view text) {
  const std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text);
  return root ? Dump(root.get()) : "";
}

const zu::TzuJSONobject* AsObject(const TzuJSONbase* node) {
  return dynamic_cast<const zu::TzuJSONobject*>(node);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Runs `work` on a new thread with a stack of `stack_size` bytes.
void RunOnStack(std::size_t stack_size, const std::function<void()>& work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_size), 0);
  pthread_t thread;
  auto* arg = const_cast<std::function<void()>*>(&work);
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  (*static_cast<std::function<void()>*>(p))();
                  return nullptr;
                },
                arg),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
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

// ---- numbers
// ------------------------------------------------------------------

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

// ---- strings
// ------------------------------------------------------------------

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

// ---- depth
// ----------------------------------------------------------------------

// Returns how deep the first-child chain below `node` goes.
int ChainDepth(const TzuJSONbase* node) {
  int depth = 0;
  while (node != nullptr) {
    if (node->Kind() == TzuJSONkind::jsList) {
      ++depth;
      node = node->ChildAt(0);
    } else if (node->Kind() == TzuJSONkind::jsObject) {
      ++depth;
      const auto* member =
          dynamic_cast<const zu::TzuJSONobjectmethod*>(node->ChildAt(0));
      node = member != nullptr ? member->FMemberValue.get() : nullptr;
    } else {
      break;
    }
  }
  return depth;
}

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
// safe on a thread with a small stack.
TEST(FromText, AnyDepthOnASmallStack) {
  for (const DeepText& c : DeepTexts()) {
    SCOPED_TRACE(c.Name);
    int depth = -1;
    RunOnStack(1 << 20, [&] {
      std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(c.Text);
      depth = root ? ChainDepth(root.get()) : 0;
    });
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

// ---- failures free everything
// ---------------------------------------------------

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

// ---- long texts
// -------------------------------------------------------------------

// A text longer than 4 GiB, made of zero pages the system maps lazily: NUL
// bytes are blanks, so the value stands past the 32-bit positions.
TEST(FromText, ValueBeyondFourGiB) {
  constexpr std::size_t kBlanks = (std::size_t{1} << 32) + 5;
  constexpr std::string_view kValue = "[7,\"x\"]";
  const std::size_t size = kBlanks + kValue.size();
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

// ---- shared documents
// -------------------------------------------------------------

struct KindCounts {
  int Numbers = 0;
  int Strings = 0;
  int Trues = 0;
  int Falses = 0;
  int Nulls = 0;
  int Lists = 0;
  int Objects = 0;
  int Members = 0;
  bool operator==(const KindCounts&) const = default;
};

void Count(const TzuJSONbase* node, KindCounts& counts) {
  ASSERT_NE(node, nullptr);
  switch (node->Kind()) {
    case TzuJSONkind::jsNumber:
      ++counts.Numbers;
      break;
    case TzuJSONkind::jsString:
      ++counts.Strings;
      break;
    case TzuJSONkind::jsBoolean:
      if (static_cast<const zu::TzuJSONboolean*>(node)->FFlag != 0) {
        ++counts.Trues;
      } else {
        ++counts.Falses;
      }
      break;
    case TzuJSONkind::jsNull:
      ++counts.Nulls;
      break;
    case TzuJSONkind::jsList:
      ++counts.Lists;
      for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
        Count(node->ChildAt(i), counts);
      }
      break;
    case TzuJSONkind::jsObject:
      ++counts.Objects;
      EXPECT_TRUE(AsObject(node)->FIndexed);
      for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
        ++counts.Members;
        const auto* member =
            dynamic_cast<const zu::TzuJSONobjectmethod*>(node->ChildAt(i));
        ASSERT_NE(member, nullptr);
        // The index finds each name at its first member.
        const std::int32_t first =
            AsObject(node)->FNameIndex.Find(member->FMemberName);
        EXPECT_LE(first, i);
        EXPECT_GE(first, 0);
        Count(member->FMemberValue.get(), counts);
      }
      break;
    default:
      ADD_FAILURE() << "unexpected node kind";
  }
}

// Returns the node at a path of member names and positions ("statuses/0").
const TzuJSONbase* At(const TzuJSONbase* node, std::string_view path) {
  while (node != nullptr && !path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? "" : path.substr(slash + 1);
    if (node->Kind() == TzuJSONkind::jsList) {
      int position = 0;
      std::from_chars(step.data(), step.data() + step.size(), position);
      node = node->ChildAt(position);
    } else if (const zu::TzuJSONobject* object = AsObject(node)) {
      const std::u16string name(step.begin(), step.end());
      const auto* member = dynamic_cast<const zu::TzuJSONobjectmethod*>(
          object->ChildAt(object->FNameIndex.Find(name)));
      node = member != nullptr ? member->FMemberValue.get() : nullptr;
    } else {
      return nullptr;
    }
  }
  return node;
}

std::unique_ptr<TzuJSONbase> ParseDataFile(std::string_view name) {
  return TzuJSON::FromText(
      ReadFile(std::filesystem::path(UZUJSON_TEST_DATA_DIR) / name));
}

// Kind counts of the three documents, as an independent reader counts them.
TEST(FromTextData, DocumentsParseWhole) {
  if (std::string_view(UZUJSON_TEST_DATA_DIR).empty()) {
    GTEST_SKIP() << "no shared data folder";
  }
  const std::pair<std::string_view, KindCounts> documents[] = {
      {"twitter.json", {2109, 4754, 345, 2446, 1946, 1050, 1264, 13345}},
      {"citm_catalog.json", {14392, 735, 0, 0, 1263, 10451, 10937, 25869}},
      {"canada.json", {111126, 4, 0, 0, 0, 56045, 4, 8}},
  };
  for (const auto& [name, expected] : documents) {
    SCOPED_TRACE(name);
    const std::unique_ptr<TzuJSONbase> root = ParseDataFile(name);
    ASSERT_NE(root, nullptr);
    KindCounts counts;
    Count(root.get(), counts);
    EXPECT_TRUE(counts == expected)
        << counts.Numbers << " " << counts.Strings << " " << counts.Trues << " "
        << counts.Falses << " " << counts.Nulls << " " << counts.Lists << " "
        << counts.Objects << " " << counts.Members;
  }
}

TEST(FromTextData, SampleValues) {
  if (std::string_view(UZUJSON_TEST_DATA_DIR).empty()) {
    GTEST_SKIP() << "no shared data folder";
  }
  const std::unique_ptr<TzuJSONbase> twitter = ParseDataFile("twitter.json");
  ASSERT_NE(twitter, nullptr);
  EXPECT_EQ(At(twitter.get(), "statuses")->ChildCount(), 100);
  EXPECT_EQ(Dump(At(twitter.get(), "statuses/0/id")), "505874924095815700");
  EXPECT_EQ(Dump(At(twitter.get(), "statuses/0/user/screen_name")),
            "\"ayuu0123\"");
  const std::unique_ptr<TzuJSONbase> citm = ParseDataFile("citm_catalog.json");
  ASSERT_NE(citm, nullptr);
  EXPECT_EQ(Dump(At(citm.get(), "areaNames/205705993")),
            Quote(u"Arri\u00E8re-sc\u00E8ne central"));
  const std::unique_ptr<TzuJSONbase> canada = ParseDataFile("canada.json");
  ASSERT_NE(canada, nullptr);
  const TzuJSONbase* point =
      At(canada.get(), "features/0/geometry/coordinates/0/0");
  ASSERT_NE(point, nullptr);
  ASSERT_EQ(point->ChildCount(), 2);
  EXPECT_EQ(
      Bits(static_cast<const zu::TzuJSONnumber*>(point->ChildAt(0))->FNumber),
      Bits(-0x833A2C01E68A0042p-57L));
  EXPECT_EQ(
      Bits(static_cast<const zu::TzuJSONnumber*>(point->ChildAt(1))->FNumber),
      Bits(0xADAE5C0B99914040p-58L));
}

// Collects every string value that holds a surrogate pair, by path.
void CollectPairs(const TzuJSONbase* node, const std::string& path,
                  std::map<std::string, std::u16string>& found) {
  if (node == nullptr) return;
  if (node->Kind() == TzuJSONkind::jsString) {
    const std::u16string& text =
        static_cast<const zu::TzuJSONstring*>(node)->FText;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 &&
          text[i + 1] < 0xE000) {
        found[path] = text;
        break;
      }
    }
  } else if (node->Kind() == TzuJSONkind::jsList) {
    for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
      CollectPairs(node->ChildAt(i), path + "/" + std::to_string(i), found);
    }
  } else if (node->Kind() == TzuJSONkind::jsObject) {
    for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
      const auto* member =
          dynamic_cast<const zu::TzuJSONobjectmethod*>(node->ChildAt(i));
      if (member == nullptr) continue;
      std::string name;
      for (const char16_t unit : member->FMemberName) {
        name.push_back(static_cast<char>(unit));
      }
      name.insert(0, path + "/");
      CollectPairs(member->FMemberValue.get(), name, found);
    }
  }
}

// Returns the characters outside the Basic Multilingual Plane in `text`.
std::vector<char32_t> Astral(const std::u16string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] >= 0xD800 && text[i] < 0xDC00) {
      out.push_back(0x10000 + ((char32_t{text[i]} - 0xD800) << 10) +
                    (char32_t{text[i + 1]} - 0xDC00));
    }
  }
  return out;
}

// The five tweets whose raw UTF-8 holds four-byte characters keep their
// text, the characters as surrogate pairs.
TEST(FromTextData, FourByteCharactersOfTwitter) {
  if (std::string_view(UZUJSON_TEST_DATA_DIR).empty()) {
    GTEST_SKIP() << "no shared data folder";
  }
  const std::unique_ptr<TzuJSONbase> root = ParseDataFile("twitter.json");
  ASSERT_NE(root, nullptr);
  std::map<std::string, std::u16string> found;
  CollectPairs(root.get(), "", found);
  struct Expected {
    std::size_t Units;
    std::vector<char32_t> Characters;
  };
  const std::map<std::string, Expected> expected = {
      {"/statuses/0/text", {144, {0x1F60B, 0x1F60A, 0x1F618, 0x1F496}}},
      {"/statuses/8/text", {141, {0x1F633}}},
      {"/statuses/8/retweeted_status/text", {140, {0x1F633}}},
      {"/statuses/37/text", {100, {0x1F60F, 0x1F64C}}},
      {"/statuses/37/retweeted_status/text", {86, {0x1F60F, 0x1F64C}}},
  };
  ASSERT_EQ(found.size(), expected.size());
  for (const auto& [path, want] : expected) {
    SCOPED_TRACE(path);
    ASSERT_EQ(found.count(path), 1u);
    EXPECT_EQ(found[path].size(), want.Units);
    EXPECT_EQ(Astral(found[path]), want.Characters);
  }
}

// ---- the conformance files
// ----------------------------------------------------------

TEST(FromTextData, ConformanceFilesNeverCrash) {
  if (std::string_view(UZUJSON_TEST_DATA_DIR).empty()) {
    GTEST_SKIP() << "no shared data folder";
  }
  const std::filesystem::path folder =
      std::filesystem::path(UZUJSON_TEST_DATA_DIR) /
      "jsontestsuite/test_parsing";
  std::map<std::string, std::string> results;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    results[entry.path().filename().string()] = Parsed(ReadFile(entry.path()));
  }
  ASSERT_EQ(results.size(), 318u);

  // Results our own rules predict, strict JSON's verdict notwithstanding.
  const std::pair<std::string_view, std::string_view> predicted[] = {
      {"y_object_duplicated_key.json", R"({"a":"b","a":"c"})"},
      {"y_string_accepted_surrogate_pair.json", R"(["\uD801\uDC37"])"},
      {"y_string_nonCharacterInUTF-8_U+10FFFF.json", R"(["\uDBFF\uDFFF"])"},
      {"i_structure_UTF-8_BOM_empty_object.json", "{}"},
      {"i_string_UTF-8_invalid_sequence.json", "[\"\"]"},
      {"i_string_not_in_unicode_range.json", "[\"\"]"},
      {"i_string_utf16BE_no_BOM.json", "[\"\"]"},  // NUL bytes are blanks
      {"i_string_utf16LE_no_BOM.json", "[\"\"]"},
      {"i_string_UTF-16LE_with_BOM.json", ""},
      {"i_number_huge_exp.json", ""},
      {"i_number_real_underflow.json", ""},
      {"i_number_real_pos_overflow.json", ""},
      {"n_array_extra_comma.json", "[\"\"]"},
      {"n_array_number_and_comma.json", "[1]"},
      {"n_array_1_true_without_comma.json", "[1,true]"},
      {"n_array_spaces_vertical_tab_formfeed.json",
       ""},  // a backslash, then "f"
      {"n_object_trailing_comma.json", R"({"id":0})"},
      {"n_object_lone_continuation_byte_in_key_and_trailing_comma.json",
       R"({"":"0"})"},
      {"n_structure_trailing_#.json", R"({"a":"b"})"},
      {"n_structure_null-byte-outside-string.json", "[]"},
      {"n_structure_whitespace_formfeed.json", "[]"},
      {"n_number_-01.json", "[-1]"},
      {"n_number_+1.json", "[1]"},
      {"n_string_escape_x.json", "[\"00\"]"},
      {"n_string_backslash_00.json", "[\"\"]"},
      {"n_string_1_surrogate_then_escape_u1.json", R"(["\uD800\u0001"])"},
      {"n_string_incomplete_surrogate_escape_invalid.json",
       R"(["\uD800\uD800"])"},
      {"n_string_1_surrogate_then_escape_u.json", ""},
      {"n_string_1_surrogate_then_escape_u1x.json", ""},
      {"n_string_invalid_unicode_escape.json", ""},
      {"n_number_real_without_fractional_part.json", ""},
      {"n_number_infinity.json", ""},
      {"n_number_NaN.json", ""},
      {"n_structure_capitalized_True.json", ""},
      {"n_structure_UTF8_BOM_no_data.json", ""},
      {"n_structure_incomplete_UTF8_BOM.json", ""},
      {"n_structure_100000_opening_arrays.json", ""},
      {"n_structure_open_array_object.json", ""},
  };
  for (const auto& [name, tree] : predicted) {
    SCOPED_TRACE(name);
    ASSERT_EQ(results.count(std::string(name)), 1u);
    EXPECT_EQ(results[std::string(name)], tree);
  }
  // 123.456e-789 is well inside the extended range.
  const std::unique_ptr<TzuJSONbase> small =
      TzuJSON::FromText(ReadFile(folder / "i_number_double_huge_neg_exp.json"));
  ASSERT_NE(small, nullptr);
  ASSERT_NE(small->ChildAt(0), nullptr);
  ASSERT_EQ(small->ChildAt(0)->Kind(), TzuJSONkind::jsNumber);
  EXPECT_EQ(
      Bits(static_cast<const zu::TzuJSONnumber*>(small->ChildAt(0))->FNumber),
      Bits(0xF6B1FD95B60AB59Ep-2678L));
  const std::unique_ptr<TzuJSONbase> nested = TzuJSON::FromText(
      ReadFile(folder / "i_structure_500_nested_arrays.json"));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(ChainDepth(nested.get()), 500);
  // Every file a strict parser must accept parses here too.
  for (const auto& [name, tree] : results) {
    if (name.rfind("y_", 0) == 0) {
      EXPECT_NE(tree, "") << name;
    }
  }
}

// ---- round trips through the generator
// ---------------------------------------------

// glibc's strtold under the "C" locale: the value of a written number text,
// worked out independently of the parser.
long double TextValue(const std::string& text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtold_l(text.c_str(), nullptr, c_locale);
}

// Checks that `parsed` is `original` read back: same kinds, order, names and
// strings; numbers the value of their written text; every object indexed.
void ExpectReadBack(const TzuJSONbase* original, const TzuJSONbase* parsed,
                    const std::string& path) {
  SCOPED_TRACE(path);
  ASSERT_NE(original, nullptr);
  ASSERT_NE(parsed, nullptr);
  ASSERT_EQ(parsed->Kind(), original->Kind());
  switch (original->Kind()) {
    case TzuJSONkind::jsNumber: {
      const long double value =
          static_cast<const zu::TzuJSONnumber*>(original)->FNumber;
      EXPECT_EQ(Bits(static_cast<const zu::TzuJSONnumber*>(parsed)->FNumber),
                Bits(TextValue(zu::FloatToStr(value))))
          << zu::FloatToStr(value);
      break;
    }
    case TzuJSONkind::jsString:
      EXPECT_EQ(Quote(static_cast<const zu::TzuJSONstring*>(parsed)->FText),
                Quote(static_cast<const zu::TzuJSONstring*>(original)->FText));
      break;
    case TzuJSONkind::jsBoolean:
      EXPECT_EQ(static_cast<const zu::TzuJSONboolean*>(parsed)->FFlag != 0,
                static_cast<const zu::TzuJSONboolean*>(original)->FFlag != 0);
      break;
    case TzuJSONkind::jsList:
      ASSERT_EQ(parsed->ChildCount(), original->ChildCount());
      for (std::int32_t i = 0; i < original->ChildCount(); ++i) {
        ExpectReadBack(original->ChildAt(i), parsed->ChildAt(i),
                       path + "/" + std::to_string(i));
      }
      break;
    case TzuJSONkind::jsObject: {
      ASSERT_EQ(parsed->ChildCount(), original->ChildCount());
      const zu::TzuJSONobject* object = AsObject(parsed);
      EXPECT_TRUE(object->FIndexed);
      for (std::int32_t i = 0; i < original->ChildCount(); ++i) {
        const auto* want =
            dynamic_cast<const zu::TzuJSONobjectmethod*>(original->ChildAt(i));
        const auto* got =
            dynamic_cast<const zu::TzuJSONobjectmethod*>(parsed->ChildAt(i));
        ASSERT_NE(want, nullptr);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(Quote(got->FMemberName), Quote(want->FMemberName));
        const std::int32_t first = object->FNameIndex.Find(got->FMemberName);
        EXPECT_LE(first, i);
        ASSERT_GE(first, 0);
        const auto* first_member = dynamic_cast<const zu::TzuJSONobjectmethod*>(
            parsed->ChildAt(first));
        EXPECT_EQ(first_member->FMemberName, got->FMemberName);
        ExpectReadBack(want->FMemberValue.get(), got->FMemberValue.get(),
                       path + "/" + std::to_string(i));
      }
      break;
    }
    default:
      break;
  }
}

// Makes random trees of every kind the generator writes.
class RandomTree {
 public:
  explicit RandomTree(std::uint64_t seed) : FRandom(seed) {}

  std::unique_ptr<TzuJSONbase> Value(int depth) {
    // Below the last level, four in nine values are containers.
    switch (Pick(0, depth > 0 ? 8 : 4)) {
      case 0:
        return zu::TzuJSONnumber::Make(Number());
      case 1:
        return zu::TzuJSONstring::Make(Text());
      case 2: {
        auto node = std::make_unique<zu::TzuJSONboolean>();
        node->FFlag = static_cast<std::uint8_t>(Pick(0, 2));  // 2 reads true
        return node;
      }
      case 3:
      case 4:
        return std::make_unique<zu::TzuJSONnull>();
      case 5:
      case 6: {
        auto list = std::make_unique<zu::TzuJSONlist>();
        for (int i = Pick(0, 5); i > 0; --i)
          list->AppendChild(Value(depth - 1));
        return list;
      }
      default: {
        auto object = std::make_unique<zu::TzuJSONobject>(Pick(0, 1) == 1);
        std::vector<std::u16string> names;
        for (int i = Pick(0, 5); i > 0; --i) {
          // Now and then a name used before.
          if (!names.empty() && Pick(0, 3) == 0) {
            names.push_back(names[static_cast<std::size_t>(
                Pick(0, static_cast<int>(names.size()) - 1))]);
          } else {
            names.push_back(Text());
          }
          object->AddField(names.back(), Value(depth - 1));
        }
        return object;
      }
    }
  }

 private:
  int Pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(FRandom);
  }

  // Any finite value: small integers, short decimals, or any bit pattern.
  long double Number() {
    switch (Pick(0, 2)) {
      case 0:
        return Pick(-1000, 1000);
      case 1:
        return TextValue(std::to_string(Pick(-99999, 99999)) + "e" +
                         std::to_string(Pick(-30, 30)));
      default: {
        long double value = 0.0L;
        do {
          unsigned char bytes[sizeof(long double)] = {};
          const std::uint64_t mantissa = FRandom() | (std::uint64_t{1} << 63);
          const auto exponent = static_cast<std::uint16_t>(FRandom() % 0xFFFF);
          std::memcpy(bytes, &mantissa, 8);
          std::memcpy(bytes + 8, &exponent, 2);
          std::memcpy(&value, bytes, sizeof value);
        } while (!std::isfinite(value));
        return value;
      }
    }
  }

  // Code units of every sort: ASCII, escapes, control units, NUL, the BMP,
  // surrogate pairs and lone halves.
  std::u16string Text() {
    std::u16string text;
    for (int i = Pick(0, 12); i > 0; --i) {
      switch (Pick(0, 6)) {
        case 0:
          text.push_back(static_cast<char16_t>(Pick(0x20, 0x7E)));
          break;
        case 1:
          text.push_back(static_cast<char16_t>(Pick(0, 0x1F)));
          break;
        case 2:
          text.push_back(u"\"\\/"[Pick(0, 2)]);
          break;
        case 3:
          text.push_back(static_cast<char16_t>(Pick(0x80, 0xFFFF)));
          break;
        case 4: {
          const auto c = static_cast<char32_t>(Pick(0x10000, 0x10FFFF));
          text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
          text.push_back(
              static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
          break;
        }
        default:
          text.push_back(static_cast<char16_t>(Pick(0xD800, 0xDFFF)));
          break;
      }
    }
    return text;
  }

  std::mt19937_64 FRandom;
};

TEST(RoundTrip, GeneratedTextReadsBack) {
  RandomTree random(1024);
  for (int i = 0; i < 300; ++i) {
    const std::unique_ptr<TzuJSONbase> tree = random.Value(5);
    const std::string text = TzuJSON::ToText(tree.get());
    SCOPED_TRACE(text);
    const std::unique_ptr<TzuJSONbase> parsed = TzuJSON::FromText(text);
    ASSERT_NE(parsed, nullptr);
    ExpectReadBack(tree.get(), parsed.get(), "");
    // The text of what was read is the text that was written.
    EXPECT_EQ(TzuJSON::ToText(parsed.get()), text);
  }
}

TEST(RoundTrip, SurrogatesAndEscapesReadBack) {
  const std::u16string texts[] = {
      u"\U0001F600",                   // a pair
      std::u16string{0xD83D},          // a lone high half
      std::u16string{0xDE00, 0xD83D},  // halves the wrong way round
      std::u16string{u'a', 0, u'b'},   // NUL
      u"\b\t\n\f\r\x01\x1F\"/\\",      // escaped forms
      u"\u00E9\u20AC\uFFFF",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(Quote(text));
    auto object = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
    object->AddField(text, zu::TzuJSONstring::Make(text));
    const std::unique_ptr<TzuJSONbase> parsed =
        TzuJSON::FromText(TzuJSON::ToText(object.get()));
    ASSERT_NE(parsed, nullptr);
    ExpectReadBack(object.get(), parsed.get(), "");
    EXPECT_EQ(AsObject(parsed.get())->FNameIndex.Find(text), 0);
  }
}

TEST(RoundTrip, NumbersReadBackAsTheirText) {
  const long double values[] = {
      0.0L,          -0.0L,       1.0L,        -1.5L,
      0.1L,          1e21L,       1e-5L,       1e15L,
      123456789.0L,  LDBL_MAX,    -LDBL_MAX,   LDBL_MIN,
      LDBL_TRUE_MIN, 0x1p-16400L, 1.0L / 3.0L, 9007199254740993.0L,
  };
  for (const long double value : values) {
    auto list = std::make_unique<zu::TzuJSONlist>();
    list->AppendChild(zu::TzuJSONnumber::Make(value));
    const std::string text = TzuJSON::ToText(list.get());
    SCOPED_TRACE(text);
    const std::unique_ptr<TzuJSONbase> parsed = TzuJSON::FromText(text);
    ASSERT_NE(parsed, nullptr);
    ExpectReadBack(list.get(), parsed.get(), "");
  }
}

// A number node holding an infinity or NaN is written as text that does
// not parse.
TEST(RoundTrip, NonFiniteNumbersDoNotReadBack) {
  for (const long double value :
       {std::numeric_limits<long double>::infinity(),
        -std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN()}) {
    auto list = std::make_unique<zu::TzuJSONlist>();
    list->AppendChild(zu::TzuJSONnumber::Make(value));
    const std::string text = TzuJSON::ToText(list.get());
    SCOPED_TRACE(text);
    EXPECT_EQ(TzuJSON::FromText(text), nullptr);
  }
}

TEST(RoundTrip, SharedDocumentsReadBack) {
  if (std::string_view(UZUJSON_TEST_DATA_DIR).empty()) {
    GTEST_SKIP() << "no shared data folder";
  }
  for (std::string_view name :
       {"twitter.json", "citm_catalog.json", "canada.json"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<TzuJSONbase> first = ParseDataFile(name);
    ASSERT_NE(first, nullptr);
    const std::string text = TzuJSON::ToText(first.get());
    const std::unique_ptr<TzuJSONbase> second = TzuJSON::FromText(text);
    ASSERT_NE(second, nullptr);
    ExpectReadBack(first.get(), second.get(), "");
    EXPECT_EQ(TzuJSON::ToText(second.get()), text);
  }
}

}  // namespace
