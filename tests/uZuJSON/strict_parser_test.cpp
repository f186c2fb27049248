// The standard grammar of FromText (Strict): what it accepts and the trees
// it gives, what it refuses that the lenient grammar takes, UTF-8 and
// escapes, numbers without limits, repeated names, and reading value by
// value with `consumed`.
#include "uZuJSON/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "extended_bits.h"
#include "thread_stack.h"
#include "tree_dump.h"
#include "uZuJSON/nodes.h"
#include "uZuJSON/tree.h"

namespace {

using namespace std::string_view_literals;

using zu::TzuJSON;
using zu::TzuJSONbase;
using zu::TzuJSONparseError;
using zu::TzuJSONreadOptions;
using zu_test::Bits;
using zu_test::Dump;
using zu_test::Quote;

constexpr TzuJSONreadOptions kStrict{.Strict = true};

// The dump of the strict parse of `text`, or "" when it gives no tree.
std::string StrictDump(std::string_view text) {
  const std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text, kStrict);
  return root ? Dump(root.get()) : "";
}

// ---- What the grammar accepts ----------------------------------------------

struct AcceptCase {
  std::string_view Text;
  std::string_view Tree;
};
constexpr AcceptCase kAccepted[] = {
    {"[]", "[]"},
    {"{}", "{}"},
    {" \t\r\n[ 1 , 2 ]\r\n\t ", "[1,2]"},  // the four blanks around anything
    {"\xEF\xBB\xBF{}", "{}"},              // a byte-order mark first
    {"\xEF\xBB\xBF \"x\"", "\"x\""},
    {"[[[]],{\"a\":{}}]", "[[[]],{\"a\":{}}]"},
    {"{\"a\" : [ true , false , null ] }", "{\"a\":[true,false,null]}"},
    {"0", "0"},
    {"-0", "-0"},
    {"[0,-0.0,0e0,0E+0,-0e-0]", "[0,-0,0,0,-0]"},
    {"[1.5,-2.25e1,1E2,1e+2,1e-2]", "[1.5,-22.5,100,100,0.01]"},
    {"[10,100,1230]", "[10,100,1230]"},
    {"\"\"", "\"\""},
    {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"",
     "\"\\u0022\\u005C/\\u0008\\u000C\\u000A\\u000D\\u0009\""},
    {"\"\\u0041\\u00e9\\u00E9\\uFFFF\"", "\"A\\u00E9\\u00E9\\uFFFF\""},
    {"\"\\u0000\"", "\"\\u0000\""},
    {"\"\x7F\"", "\"\\u007F\""},  // DEL is no control character here
    // Escaped surrogates are single units: a pair stays a pair, a lone half
    // stays alone, in either order.
    {"\"\\ud83d\\ude00\"", "\"\\uD83D\\uDE00\""},
    {"\"\\ud800\"", "\"\\uD800\""},
    {"\"\\udc00x\"", "\"\\uDC00x\""},
    {"\"\\udc00\\ud800\"", "\"\\uDC00\\uD800\""},
    {"\"\\ud800\\ud800\"", "\"\\uD800\\uD800\""},
    // Raw UTF-8 at each edge of each length.
    {"\"\xC2\x80\xDF\xBF\"", "\"\\u0080\\u07FF\""},
    {"\"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\"",
     "\"\\u0800\\uD7FF\\uE000\\uFFFF\""},
    {"\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"",
     "\"\\uD800\\uDC00\\uDBFF\\uDFFF\""},
    {"{\"\xC3\xA9t\xC3\xA9\":\"\xE2\x82\xAC\"}",
     "{\"\\u00E9t\\u00E9\":\"\\u20AC\"}"},
    {"{\"a\":1,\"a\":2}", "{\"a\":1,\"a\":2}"},  // repeats are kept
};

TEST(StrictParse, AcceptsEachForm) {
  for (const AcceptCase& c : kAccepted) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    EXPECT_EQ(StrictDump(c.Text), c.Tree);
    TzuJSONparseError error;
    EXPECT_NE(TzuJSON::FromText(c.Text, kStrict, &error), nullptr)
        << error.Message;
  }
}

// Strings longer than the decoder's room on the stack, with escapes and
// characters outside ASCII at both ends and at the edges of its blocks.
TEST(StrictParse, LongStringsDecodeWhole) {
  for (const std::size_t length : {15u, 16u, 17u, 511u, 512u, 513u, 5000u}) {
    SCOPED_TRACE(length);
    std::string text = "\"\\n";
    std::u16string expected = u"\n";
    for (std::size_t i = 0; i < length; ++i) {
      if (i % 37 == 5) {
        text += "\xC3\xA9";
        expected += u'\u00E9';
      } else if (i % 41 == 7) {
        text += "\\u20ac";
        expected += u'\u20AC';
      } else {
        text += static_cast<char>('a' + i % 26);
        expected += static_cast<char16_t>('a' + i % 26);
      }
    }
    text += "\xF0\x9F\x98\x80\"";
    expected += u"\xD83D\xDE00";
    const std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text, kStrict);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(static_cast<const zu::TzuJSONstring*>(root.get())->FText,
              expected);
  }
}

// A long string of escapes or multi-byte sequences has far fewer units than
// bytes: it keeps room for its units, not for its bytes (a "\u00e9" is six
// bytes for one unit).
TEST(StrictParse, LongStringsKeepNoRoomForTheirBytes) {
  for (const std::string_view piece :
       {"\\u00e9"sv, "\xE4\xBD\xA0"sv, "\\ud83d\\ude00"sv, "\\n"sv}) {
    SCOPED_TRACE(testing::PrintToString(std::string(piece)));
    std::string text = "\"";
    for (int i = 0; i < 10000; ++i) text += piece;
    text += '"';
    const std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text, kStrict);
    ASSERT_NE(root, nullptr);
    const zu::WideString& units =
        static_cast<const zu::TzuJSONstring*>(root.get())->FText;
    EXPECT_GE(units.size(), 10000u);
    EXPECT_LE(units.capacity(), units.size() + units.size() / 3);
  }
}

// ---- What only the lenient grammar accepts ---------------------------------

struct LenientOnlyCase {
  std::string_view Text;
  std::string_view LenientTree;  // what the default mode makes of it
  std::size_t Offset;            // where the strict mode stops
  std::string_view Message;
};
constexpr LenientOnlyCase kLenientOnly[] = {
    {"[1 2]", "[1,2]", 3, "expected ',' or ']' after an element"},
    {"[1,]", "[1]", 3, "expected a value"},
    {"{\"a\":1,}", "{\"a\":1}", 7,
     "expected a name in double quotes after ','"},
    {"{\"a\":1 \"b\":2}", "{\"a\":1,\"b\":2}", 7,
     "expected ',' or '}' after a member"},
    {"[1]x", "[1]", 3, "text after the value"},
    {"1 2", "1", 2, "text after the value"},
    {"trueX", "true", 4, "text after the value"},
    {"[true1]", "[true,1]", 5, "expected ',' or ']' after an element"},
    {"\x01[]", "[]", 0,
     "expected a value"},  // every byte to 32 is a blank there
    {"[\f1]", "[1]", 1, "expected a value"},
    {"[1\v]", "[1]", 2, "expected ',' or ']' after an element"},
    {"[+1]", "[1]", 1, "a number may not start with '+'"},
    {"[01]", "[1]", 2, "leading zero in a number"},
    {"[-00.5]", "[-0.5]", 3, "leading zero in a number"},
    {"[\"a\tb\"]", "[\"a\\u0009b\"]", 3,
     "unescaped control character 0x09 in a string"},
    {"[\"\\'\"]", "[\"'\"]", 3, "unknown escape \\'"},
    {"[\"\\x41\"]", "[\"41\"]", 3, "unknown escape \\x"},  // dropped there
    {"[\"\\u41\"]", "[\"A\"]", 6,
     "bad \\u escape: expected four hexadecimal digits"},
    {"[\"\xFF\"]", "[\"\"]", 2, "invalid UTF-8 byte 0xFF in a string"},
    {"[\"\xC0\x80\"]", "[\"\\u0000\"]", 2,
     "invalid UTF-8 byte 0xC0 in a string (an over-long form)"},
    {"[\"\xED\xA0\xBD\xED\xB8\x80\"]", "[\"\\uD83D\\uDE00\"]", 3,
     "invalid UTF-8 byte 0xA0 in a string (an encoded surrogate)"},
};

TEST(StrictParse, RefusesWhatOnlyTheLenientGrammarTakes) {
  for (const LenientOnlyCase& c : kLenientOnly) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    EXPECT_EQ(zu_test::Parsed(c.Text), c.LenientTree);
    TzuJSONparseError error;
    EXPECT_EQ(TzuJSON::FromText(c.Text, kStrict, &error), nullptr);
    EXPECT_EQ(error.Offset, c.Offset);
    EXPECT_EQ(error.Message, c.Message);
  }
}

// ---- UTF-8 ------------------------------------------------------------------

struct UTF8Case {
  std::string_view Text;
  std::size_t Offset;
  std::string_view Message;
};
// Every kind of ill-formed UTF-8, each at the byte where no well-formed
// sequence can go on.
constexpr UTF8Case kBadUTF8[] = {
    {"\"\x80\"", 1,
     "invalid UTF-8 byte 0x80 in a string (a continuation byte without a lead "
     "byte)"},
    {"\"a\xBF\"", 2,
     "invalid UTF-8 byte 0xBF in a string (a continuation byte without a lead "
     "byte)"},
    {"\"\xC3\xA9\xA9\"", 3,
     "invalid UTF-8 byte 0xA9 in a string (a continuation byte without a lead "
     "byte)"},
    // Over-long forms of each length.
    {"\"\xC0\xAF\"", 1,
     "invalid UTF-8 byte 0xC0 in a string (an over-long form)"},
    {"\"\xC1\xBF\"", 1,
     "invalid UTF-8 byte 0xC1 in a string (an over-long form)"},
    {"\"\xE0\x80\xAF\"", 2,
     "invalid UTF-8 byte 0x80 in a string (an over-long form)"},
    {"\"\xE0\x9F\xBF\"", 2,
     "invalid UTF-8 byte 0x9F in a string (an over-long form)"},
    {"\"\xF0\x80\x80\xAF\"", 2,
     "invalid UTF-8 byte 0x80 in a string (an over-long form)"},
    {"\"\xF0\x8F\xBF\xBF\"", 2,
     "invalid UTF-8 byte 0x8F in a string (an over-long form)"},
    // Encoded surrogates, alone and as the pair that UTF-8 never uses.
    {"\"\xED\xA0\x80\"", 2,
     "invalid UTF-8 byte 0xA0 in a string (an encoded surrogate)"},
    {"\"\xED\xBF\xBF\"", 2,
     "invalid UTF-8 byte 0xBF in a string (an encoded surrogate)"},
    // Beyond U+10FFFF, and bytes no sequence has.
    {"\"\xF4\x90\x80\x80\"", 2,
     "invalid UTF-8 byte 0x90 in a string (beyond U+10FFFF)"},
    {"\"\xF5\x80\x80\x80\"", 1,
     "invalid UTF-8 byte 0xF5 in a string (beyond U+10FFFF)"},
    {"\"\xF7\xBF\xBF\xBF\"", 1,
     "invalid UTF-8 byte 0xF7 in a string (beyond U+10FFFF)"},
    {"\"\xF8\x88\x80\x80\x80\"", 1, "invalid UTF-8 byte 0xF8 in a string"},
    {"\"\xFE\"", 1, "invalid UTF-8 byte 0xFE in a string"},
    {"\"\xFF\"", 1, "invalid UTF-8 byte 0xFF in a string"},
    // Sequences cut short, by the closing quote or another byte.
    {"\"\xC3\"", 2, "incomplete UTF-8 sequence in a string"},
    {"\"\xE2\x82\"", 3, "incomplete UTF-8 sequence in a string"},
    {"\"\xF0\x9F\x98\"", 4, "incomplete UTF-8 sequence in a string"},
    {"\"\xE2\x82"
     "A\"",
     3, "incomplete UTF-8 sequence in a string"},
    {"\"\xC3\xC3\xA9\"", 2, "incomplete UTF-8 sequence in a string"},
    {"\"\xF0\x9F\xE2\x82\xAC\"", 3, "incomplete UTF-8 sequence in a string"},
    // At the end of the text, in an unclosed string.
    {"\"\xE2\x82", 3, "end of text inside a string"},
    {"\"ok\xFF", 3, "invalid UTF-8 byte 0xFF in a string"},
    // In a name, and past the first block of sixteen bytes.
    {"{\"\xFF\":1}", 2, "invalid UTF-8 byte 0xFF in a string"},
    {"\"0123456789abcdefghij\xED\xA0\x80\"", 22,
     "invalid UTF-8 byte 0xA0 in a string (an encoded surrogate)"},
};

TEST(StrictParse, EachIllFormedUTF8IsAnErrorAtItsByte) {
  for (const UTF8Case& c : kBadUTF8) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    TzuJSONparseError error;
    EXPECT_EQ(TzuJSON::FromText(c.Text, kStrict, &error), nullptr);
    EXPECT_EQ(error.Offset, c.Offset);
    EXPECT_EQ(error.Message, c.Message);
  }
}

// An oracle for UTF-8 from its definition: a sequence is the encoding of a
// scalar value (not a surrogate, at most U+10FFFF) in its shortest form.
// It works from the bit patterns and the ranges of each length, not from
// the table of allowed bytes that the parser uses.
int LengthOfLead(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}

// Whether the first `m` bytes at `s` begin the encoding of some scalar
// value: the values the pattern allows once completed form a range, which
// must meet the range of its length outside the surrogates.
bool BeginsAnEncoding(const unsigned char* s, int m) {
  constexpr std::uint32_t kLow[] = {0, 0, 0x80, 0x800, 0x10000};
  constexpr std::uint32_t kHigh[] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
  const int length = LengthOfLead(s[0]);
  if (length == 0) return false;
  std::uint32_t low = s[0] & (0xFFu >> (length + 1));
  std::uint32_t high = low;
  for (int k = 1; k < length; ++k) {
    if (k < m && (s[k] & 0xC0) != 0x80) return false;
    low = (low << 6) | (k < m ? s[k] & 0x3Fu : 0x00u);
    high = (high << 6) | (k < m ? s[k] & 0x3Fu : 0x3Fu);
  }
  low = std::max(low, kLow[length]);
  high = std::min(high, kHigh[length]);
  if (low > high) return false;
  return !(low >= 0xD800 && high <= 0xDFFF);
}

// The units of `bytes` per the oracle, or the index of the first byte at
// which no well-formed text can go on.
struct OracleResult {
  std::u16string Units;
  std::ptrdiff_t Bad = -1;
};
OracleResult DecodeByDefinition(std::string_view bytes) {
  OracleResult result;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto n = static_cast<std::ptrdiff_t>(bytes.size());
  for (std::ptrdiff_t i = 0; i < n;) {
    const int length = LengthOfLead(s[i]);
    int m = 0;
    while (m < length && i + m < n && BeginsAnEncoding(s + i, m + 1)) ++m;
    if (length == 0 || m < length) {
      result.Bad = i + m;
      return result;
    }
    std::uint32_t c = s[i] & (0xFFu >> (length == 1 ? 1 : length + 1));
    for (int k = 1; k < length; ++k) c = (c << 6) | (s[i + k] & 0x3Fu);
    if (c >= 0x10000) {
      result.Units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      result.Units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      result.Units += static_cast<char16_t>(c);
    }
    i += length;
  }
  return result;
}

// Checks the strict parse of `content` in quotes, closed or not, against the
// oracle.
void ExpectAsTheOracle(const std::string& content, bool closed) {
  const std::string text = "\"" + content + (closed ? "\"" : "");
  const OracleResult expected = DecodeByDefinition(content);
  TzuJSONparseError error;
  const std::unique_ptr<TzuJSONbase> root =
      TzuJSON::FromText(text, kStrict, &error);
  if (expected.Bad < 0 && closed) {
    ASSERT_NE(root, nullptr) << testing::PrintToString(text) << error.Message;
    ASSERT_EQ(static_cast<const zu::TzuJSONstring*>(root.get())->FText,
              expected.Units)
        << testing::PrintToString(text);
    return;
  }
  ASSERT_EQ(root, nullptr) << testing::PrintToString(text);
  const std::size_t offset = expected.Bad < 0
                                 ? text.size()
                                 : static_cast<std::size_t>(expected.Bad) + 1;
  ASSERT_EQ(error.Offset, offset) << testing::PrintToString(text);
  if (offset == text.size() && !closed) {
    ASSERT_EQ(error.Message, "end of text inside a string");
  } else {
    ASSERT_TRUE(error.Message.starts_with("invalid UTF-8 byte") ||
                error.Message == "incomplete UTF-8 sequence in a string")
        << testing::PrintToString(text) << " " << error.Message;
  }
}

// Every byte that may stand in a string as it is: no control character, no
// quote, no backslash.
std::vector<unsigned char> PlainBytes() {
  std::vector<unsigned char> bytes;
  for (int b = 0x20; b < 0x100; ++b) {
    if (b != '"' && b != '\\') bytes.push_back(static_cast<unsigned char>(b));
  }
  return bytes;
}

TEST(StrictParse, UTF8AsItsDefinitionSays) {
  const std::vector<unsigned char> plain = PlainBytes();
  // Every string of one and two such bytes, closed and at the end of the
  // text.
  for (const unsigned char a : plain) {
    ExpectAsTheOracle(std::string(1, static_cast<char>(a)), true);
    for (const unsigned char b : plain) {
      const std::string content{static_cast<char>(a), static_cast<char>(b)};
      ExpectAsTheOracle(content, true);
      ExpectAsTheOracle(content, false);
    }
  }
  // Every lead byte from E0 up with every second byte, then a few third and
  // fourth ones at the edges of the continuation range and outside it.
  for (int lead = 0xE0; lead < 0x100; ++lead) {
    for (const unsigned char second : plain) {
      for (const char third : {'\x80', '\xBF', 'A', '\xC0'}) {
        std::string content{static_cast<char>(lead), static_cast<char>(second),
                            third};
        ExpectAsTheOracle(content, true);
        if (lead < 0xF0) continue;
        for (const char fourth : {'\x80', '\xBF', 'z'}) {
          ExpectAsTheOracle(content + fourth, true);
        }
      }
    }
  }
}

// ---- Numbers ----------------------------------------------------------------

// The standard grammar reads every number with correct rounding, however
// many digits or however large its exponent: glibc's strtold, exact too, is
// the oracle.
TEST(StrictParse, NumbersAreCorrectlyRoundedWithoutLimits) {
  std::vector<std::string> texts = {
      "0",
      "-0",
      "1e-5000",
      "-1e-5000",
      "0e5000",
      "-0e99999999999999999999",
      "1e0000000000000000000000000000001",
      "123456789012345678901234567890",
      "18446744073709551615",
      "18446744073709551616",
      "9007199254740993",
      "0.1",
      "1.18973149535723176502e4932",
      "3.6451995318824746025e-4951",
      "1.8225997659412373012e-4951",
      "1.8225997659412373013e-4951",
      "2.5e-4950",
      "0.000000000000000000000000000000000000000000001e-4900"};
  // 10,000 digits after the point, and 10,000 before a small exponent.
  std::mt19937_64 random(15);
  std::string fraction = "0.";
  std::string integer;
  for (int i = 0; i < 10000; ++i) {
    fraction += static_cast<char>('0' + random() % 10);
    integer += static_cast<char>('1' + random() % 9);
  }
  texts.push_back(fraction);
  texts.push_back(integer + "e-9990");
  texts.push_back("1" + std::string(6000, '0') + "e-6000");  // exactly 1
  const zu_test::CLocaleOracle oracle;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    const std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text, kStrict);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Kind(), zu::TzuJSONkind::jsNumber);
    EXPECT_EQ(Bits(static_cast<const zu::TzuJSONnumber*>(root.get())->FNumber),
              Bits(oracle.Convert(text)));
  }
  // Beyond the largest finite value, however it is written.
  const std::vector<std::string> too_large = {"1.18973149535723176509e4932",
                                              "1e4933", "-1e100000",
                                              "1" + std::string(5000, '0')};
  for (const std::string& text : too_large) {
    SCOPED_TRACE(text.substr(0, 60));
    TzuJSONparseError error;
    EXPECT_EQ(TzuJSON::FromText("[" + text + "]", kStrict, &error), nullptr);
    EXPECT_EQ(error.Offset, 1u);
    EXPECT_EQ(error.Message, "number out of range");
  }
}

// ---- Repeated names
// -----------------------------------------------------------

TEST(StrictParse, RepeatedNames) {
  constexpr std::string_view kText = R"({"a":1,"b":{"a":2},"a":3})";
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict);
    // Kept, the index finding the first, unless refused.
    const std::unique_ptr<TzuJSONbase> root =
        TzuJSON::FromText(kText, {.Strict = strict});
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Dump(root.get()), R"({"a":1,"b":{"a":2},"a":3})");
    const auto* object = zu_test::AsObject(root.get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->FNameIndex.Find(u"a"), 0);
    TzuJSONparseError error;
    EXPECT_EQ(TzuJSON::FromText(
                  kText, {.Strict = strict, .RejectDuplicates = true}, &error),
              nullptr);
    EXPECT_EQ(error.Offset, 19u);
    EXPECT_EQ(error.Message, "duplicate name \"a\" in an object");
    // The same name in different objects is no repeat; names that differ
    // only in case or by an escape's spelling are two names and one.
    EXPECT_NE(TzuJSON::FromText(R"([{"a":1},{"a":2},{"A":3,"a":4}])",
                                {.Strict = strict, .RejectDuplicates = true}),
              nullptr);
    EXPECT_EQ(
        TzuJSON::FromText(R"({"\u0061":1,"a":2})",
                          {.Strict = strict, .RejectDuplicates = true}, &error),
        nullptr);
    EXPECT_EQ(error.Offset, 12u);
  }
}

// ---- Value by value ---------------------------------------------------------

// With `consumed`, a parse stops after its value and the blanks after it:
// JSON Lines and concatenated values read one at a time.
TEST(StrictParse, ConsumedReadsValueByValue) {
  struct StreamCase {
    std::string_view Text;
    TzuJSONreadOptions Options;
    std::vector<std::string> Values;
  };
  const StreamCase cases[] = {
      {"{\"a\":1}\n[2,3]\n\"four\"\n5\nnull\n",
       kStrict,
       {"{\"a\":1}", "[2,3]", "\"four\"", "5", "null"}},
      {"{\"a\":1}\r\n[2]\r\n", kStrict, {"{\"a\":1}", "[2]"}},
      {"[1][2]{}\"x\"true", kStrict, {"[1]", "[2]", "{}", "\"x\"", "true"}},
      {"1 2\t3", kStrict, {"1", "2", "3"}},
      {"\xEF\xBB\xBF[1] [2]", kStrict, {"[1]", "[2]"}},
      // The lenient grammar, its blanks and its forms.
      {"[1 2]\x01{\"a\":1,}\x01", {}, {"[1,2]", "{\"a\":1}"}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    std::vector<std::string> values;
    std::string_view rest = c.Text;
    while (!rest.empty()) {
      std::size_t consumed = 0;
      TzuJSONparseError error;
      const std::unique_ptr<TzuJSONbase> root =
          TzuJSON::FromText(rest, c.Options, &error, &consumed);
      ASSERT_NE(root, nullptr) << error.Message << " at " << error.Offset;
      ASSERT_GT(consumed, 0u);
      ASSERT_LE(consumed, rest.size());
      values.push_back(Dump(root.get()));
      rest.remove_prefix(consumed);
    }
    EXPECT_EQ(values, c.Values);
  }
  // Where a value stops, and that the blanks after it are taken too.
  struct ConsumedCase {
    std::string_view Text;
    std::size_t Consumed;
  };
  constexpr ConsumedCase kConsumed[] = {
      {"[1]", 3},
      {"[1]  \n", 6},
      {"truex", 4},
      {"12 34", 3},
      {"\"a\" \x01", 4},  // not a blank of the standard grammar
      {"\xEF\xBB\xBF{} ", 6},
  };
  for (const ConsumedCase& c : kConsumed) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    std::size_t consumed = 0;
    EXPECT_NE(TzuJSON::FromText(c.Text, kStrict, nullptr, &consumed), nullptr);
    EXPECT_EQ(consumed, c.Consumed);
  }
}

// ---- The two grammars agree -------------------------------------------------

// On every text both accept, the two grammars give the same tree: the same
// classes, numbers to the bit (the sign of zero and a NaN's payload too).
TEST(StrictParse, SameTreeAsTheLenientGrammar) {
  std::vector<std::string> texts;
  for (const AcceptCase& c : kAccepted) texts.emplace_back(c.Text);
  texts.emplace_back(
      R"({"statuses":[{"id":505874924095815681,"text":"caf\u00e9 \ud83d\ude00",)"
      R"("geo":null,"coordinates":[-73.99,40.73e0,1E-7],"ok":true}],)"
      R"("meta":{"count":1,"next":"\/search?q=%23"}})");
  std::mt19937_64 random(8259);
  for (int i = 0; i < 200; ++i) {
    std::string text = "[";
    for (int k = 0; k < 20; ++k) {
      if (k > 0) text += ",";
      const auto mantissa = random() >> (random() % 64);
      text += std::to_string(mantissa);
      if (random() % 2 == 0) text += "." + std::to_string(random() % 1000);
      if (random() % 2 == 0) {
        text += "e" + std::to_string(static_cast<int>(random() % 900) - 450);
      }
    }
    texts.push_back(text + "]");
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::unique_ptr<TzuJSONbase> lenient = TzuJSON::FromText(text);
    const std::unique_ptr<TzuJSONbase> strict =
        TzuJSON::FromText(text, kStrict);
    ASSERT_NE(lenient, nullptr);
    EXPECT_TRUE(zu::Equal(strict.get(), lenient.get()))
        << (strict ? Dump(strict.get()) : "no tree") << "\n"
        << Dump(lenient.get());
  }
}

// ---- The stack
// ----------------------------------------------------------------

// The strict parse and its reports need no more call stack than the default
// parse: every form, the slow numbers and the failures, on the smallest
// thread stack.
TEST(StrictParse, RunsOnASmallThreadStack) {
  std::vector<std::string> texts = {
      std::string(1024, '[') + std::string(1024, ']'),
      std::string(2000, '['),
      "[\"" + std::string(3000, 'x') + "\\u00e9\xC3\xA9\xF0\x9F\x98\x80\"]",
      "[\"abc\xED\xA0\x80\"]",
      "\"" + std::string(100000, 'y'),
      "[0." + std::string(10000, '7') + "]",
      "[1e-5000, 1.18973149535723176509e4932]",
      "{\"a\":1,\"a\":2}",
  };
  std::vector<std::string> results(texts.size());
  ASSERT_TRUE(zu_test::RunOnStack(zu_test::kSmallThreadStack, [&] {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      TzuJSONparseError error;
      const std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(
          texts[i], {.Strict = true, .RejectDuplicates = true}, &error);
      results[i] = root ? "tree" : error.Message;
    }
  }));
  EXPECT_EQ(results, (std::vector<std::string>{
                         "tree",
                         "nesting deeper than 1024 levels",
                         "tree",
                         std::string("invalid UTF-8 byte 0xA0 in a string ") +
                             "(an encoded surrogate)",
                         "end of text inside a string",
                         "tree",
                         "number out of range",
                         "duplicate name \"a\" in an object",
                     }));
}

}  // namespace
