// The standard text of ToText's option forms: strings, numbers, refusals,
// absent entries, indentation, and the stream form.
#include "uZuJSON/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ios>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extended_bits.h"
#include "node_builders.h"
#include "random_tree.h"
#include "zu/exceptions.h"
#include "zu/float_text.h"
#include "zu_test_util.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;
using zu::TzuJSONbase;
using zu::TzuJSONwriteOptions;
using zu_test::AppendUTF8;
using zu_test::Boolean;
using zu_test::List;
using zu_test::Member;
using zu_test::Null;
using zu_test::Number;
using zu_test::String;

constexpr TzuJSONwriteOptions kStandard{.Standard = true};
constexpr TzuJSONwriteOptions kAscii{.Standard = true, .AsciiOnly = true};
constexpr TzuJSONwriteOptions kDoubles{.Standard = true, .DoubleNumbers = true};

std::unique_ptr<zu::TzuJSONobject> Object() {
  return std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
}

// What the stream form writes for `root`.
std::string Streamed(const TzuJSONbase* root,
                     const TzuJSONwriteOptions& options) {
  std::ostringstream out;
  zu::TzuJSON::ToText(root, options, out);
  return out.str();
}

// ---------------------------------------------------------------------------
// Strings

struct StringCase {
  std::string_view Name;
  std::u16string Units;
  std::string_view Text;       // standard text, quoted
  std::string_view AsciiText;  // with AsciiOnly
};

const StringCase kStringCases[] = {
    {"pair", u"\U0001F600", "\"\xF0\x9F\x98\x80\"", R"("\ud83d\ude00")"},
    {"first pair", u"\U00010000", "\"\xF0\x90\x80\x80\"", R"("\ud800\udc00")"},
    {"U+10FFFF", u"\U0010FFFF", "\"\xF4\x8F\xBF\xBF\"", R"("\udbff\udfff")"},
    {"pair between letters", u"a\U0001F600b",
     "\"a\xF0\x9F\x98\x80"
     "b\"",
     R"("a\ud83d\ude00b")"},
    {"lone high surrogate at the start", u"\xD800z", R"("\ud800z")",
     R"("\ud800z")"},
    {"lone high surrogate at the end", u"z\xDBFF", R"("z\udbff")",
     R"("z\udbff")"},
    {"lone low surrogate in the middle",
     u"a\xDC00"
     u"b",
     R"("a\udc00b")", R"("a\udc00b")"},
    {"low before high is no pair", u"\xDFFF\xD800", R"("\udfff\ud800")",
     R"("\udfff\ud800")"},
    {"high, then a pair", u"\xD800\xD83D\xDE00", "\"\\ud800\xF0\x9F\x98\x80\"",
     R"("\ud800\ud83d\ude00")"},
    {"two lone highs", u"\xD800\xD801", R"("\ud800\ud801")",
     R"("\ud800\ud801")"},
    {"U+0000", std::u16string(1, u'\0'), R"("\u0000")", R"("\u0000")"},
    {"short escapes", u"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
    {"other controls lowercase", u"\x01\x0B\x1F", R"("\u0001\u000b\u001f")",
     R"("\u0001\u000b\u001f")"},
    {"quote and backslash", u"\"\\", R"("\"\\")", R"("\"\\")"},
    {"slash as is", u"a/b", R"("a/b")", R"("a/b")"},
    {"DEL as is", u"\x7F", "\"\x7F\"", "\"\x7F\""},
    {"U+0080", u"\x80", "\"\xC2\x80\"", R"("\u0080")"},
    {"U+00E9", u"\u00E9", "\"\xC3\xA9\"", R"("\u00e9")"},
    {"U+07FF and U+0800", u"\u07FF\u0800", "\"\xDF\xBF\xE0\xA0\x80\"",
     R"("\u07ff\u0800")"},
    {"U+D7FF and U+E000", u"\uD7FF\uE000", "\"\xED\x9F\xBF\xEE\x80\x80\"",
     R"("\ud7ff\ue000")"},
    {"U+FFFF", u"\uFFFF", "\"\xEF\xBF\xBF\"", R"("\uffff")"},
    {"empty", u"", R"("")", R"("")"},
};

TEST(StandardText, StringsAndNames) {
  for (const StringCase& c : kStringCases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TzuJSONbase> node = String(c.Units);
    EXPECT_EQ(zu::TzuJSON::ToText(node.get(), kStandard), c.Text);
    EXPECT_EQ(zu::TzuJSON::ToText(node.get(), kAscii), c.AsciiText);
    // A name takes the same form.
    auto object = Object();
    object->AddField(c.Units, 1);
    EXPECT_EQ(zu::TzuJSON::ToText(object.get(), kStandard),
              "{" + std::string(c.Text) + ":1}");
    EXPECT_EQ(zu::TzuJSON::ToText(object.get(), kAscii),
              "{" + std::string(c.AsciiText) + ":1}");
  }
}

// The standard quoted text of `text`, written here from the rules alone.
std::string ReferenceStandard(std::u16string_view text, bool ascii_only) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto escape = [](std::string& out, std::uint32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
      out += kHex[(unit >> shift) & 15];
  };
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
      out += '\\';
      out += "bfnrt"[std::string_view("\b\f\n\r\t").find(static_cast<char>(c))];
    } else if (!ascii_only && c >= 0xD800 && c < 0xDC00 &&
               i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      AppendUTF8(out, 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u));
    } else if (c < 0x20 || (c >= 0x80 && ascii_only) ||
               (c >= 0xD800 && c <= 0xDFFF)) {
      escape(out, c);
    } else {
      AppendUTF8(out, c);
    }
  }
  return out + "\"";
}

// Runs of plain units are written in blocks, and long strings in rounds of
// a few hundred units: a pair or a lone half at every position of short
// strings and around the rounds' ends of long ones meets every boundary.
TEST(StandardText, SpecialUnitsAtEachPosition) {
  const std::u16string kInserts[] = {
      u"\U0001F600", u"\xD800", u"\xDC00", u"\xDBFF\xDBFF\xDC00",
      u"\u00E9",     u"\n",     u"\x1F",   u"/",
      u"\"",         u"\uFFFF", u"\x7F",   u"\U0010FFFF"};
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  for (std::size_t n : {250, 255, 256, 257, 260, 511, 512, 513, 1000}) {
    lengths.push_back(n);
  }
  for (const std::size_t length : lengths) {
    std::u16string plain;
    for (std::size_t i = 0; i < length; ++i) {
      plain.push_back(static_cast<char16_t>(u'A' + i % 26));
    }
    for (std::size_t at = 0; at <= length; ++at) {
      // Long strings: only around the ends of the rounds and blocks.
      if (length > 40 && at % 256 > 8 && at % 256 < 248 && at + 8 < length) {
        continue;
      }
      for (const std::u16string& insert : kInserts) {
        std::u16string text = plain;
        text.insert(at, insert);
        SCOPED_TRACE(testing::Message() << "length " << length << " at " << at
                                        << " first unit " << int{insert[0]});
        const std::unique_ptr<TzuJSONbase> node = String(text);
        ASSERT_EQ(zu::TzuJSON::ToText(node.get(), kStandard),
                  ReferenceStandard(text, false));
        ASSERT_EQ(zu::TzuJSON::ToText(node.get(), kAscii),
                  ReferenceStandard(text, true));
      }
    }
  }
}

TEST(StandardText, EveryUnitInOrder) {
  std::u16string text;
  for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    text.push_back(static_cast<char16_t>(unit));
  }
  for (int pass = 0; pass < 2; ++pass) {
    const std::unique_ptr<TzuJSONbase> node = String(text);
    EXPECT_EQ(zu::TzuJSON::ToText(node.get(), kStandard),
              ReferenceStandard(text, false));
    EXPECT_EQ(zu::TzuJSON::ToText(node.get(), kAscii),
              ReferenceStandard(text, true));
    // Backwards, where DBFF meets DC00... as pairs after all.
    std::reverse(text.begin(), text.end());
  }
}

// ---------------------------------------------------------------------------
// Numbers

constexpr long double kTwoTo53 = 9007199254740992.0L;
constexpr long double kTwoTo64 = 18446744073709551616.0L;

struct NumberCase {
  std::string_view Name;
  long double Value;
  std::string_view Text;        // standard text
  std::string_view DoubleText;  // with DoubleNumbers; empty: refused
};

// The shortest texts were worked out with exact rational arithmetic.
const NumberCase kNumberCases[] = {
    {"zero", 0.0L, "0", "0"},
    {"minus zero", -0.0L, "-0", "-0"},
    {"1", 1.0L, "1", "1"},
    {"-7", -7.0L, "-7", "-7"},
    {"2^53 - 1", kTwoTo53 - 1, "9007199254740991", "9007199254740991"},
    {"2^53", kTwoTo53, "9007199254740992", "9007199254740992"},
    {"2^53 + 1", kTwoTo53 + 1, "9007199254740993", "9007199254740992"},
    {"2^63", 0x1p63L, "9223372036854775808", "9223372036854776000"},
    {"2^64 - 1", kTwoTo64 - 1, "18446744073709551615", "18446744073709552000"},
    {"0.1", 0.1L, "0.1", "0.1"},
    {"the double nearest 0.1", static_cast<long double>(0.1),
     "0.10000000000000000555", "0.1"},
    {"1/3", 1.0L / 3.0L, "0.33333333333333333334", "0.3333333333333333"},
    {"-1.5", -1.5L, "-1.5", "-1.5"},
    {"123.5", 123.5L, "123.5", "123.5"},
    {"0.000001 stays plain", 0.000001L, "0.000001", "0.000001"},
    {"1e-7 takes an exponent", 1e-7L, "1e-7", "1e-7"},
    {"2.5e-7", 2.5e-7L, "2.5e-7", "2.5e-7"},
    {"1e20 stays plain", 1e20L, "100000000000000000000",
     "100000000000000000000"},
    {"1e21 takes an exponent", 1e21L, "1e21", "1e21"},
    {"1e300", 1e300L, "1e300", "1e300"},
    {"largest finite", LDBL_MAX, "1.189731495357231765e4932", ""},
    {"smallest normal", LDBL_MIN, "3.3621031431120935063e-4932", "0"},
    {"smallest subnormal", LDBL_TRUE_MIN, "4e-4951", "0"},
    {"negative smallest subnormal", -LDBL_TRUE_MIN, "-4e-4951", "-0"},
    {"smallest double subnormal", 0x1p-1074L, "4.940656458412465442e-324",
     "5e-324"},
    {"largest double", DBL_MAX, "1.7976931348623157081e308",
     "1.7976931348623157e308"},
    // Beyond the largest double by less than half its unit: rounds to it.
    {"largest double and a quarter unit", DBL_MAX + 0x1p969L,
     "1.797693134862315758e308", "1.7976931348623157e308"},
    // Half a unit beyond, a tie: rounds to the even neighbour, 2^1024.
    {"largest double and half a unit", DBL_MAX + 0x1p970L,
     "1.7976931348623158079e308", ""},
    {"-1e4932", -1e4932L, "-1e4932", ""},
};

TEST(StandardText, Numbers) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TzuJSONbase> node = Number(c.Value);
    EXPECT_EQ(zu::TzuJSON::ToText(node.get(), kStandard), c.Text);
    if (c.DoubleText.empty()) {
      EXPECT_THAT([&] { (void)zu::TzuJSON::ToText(node.get(), kDoubles); },
                  ThrowsMessage<zu::EJSONWriteError>(StrEq(
                      "A number beyond the range of double cannot be written "
                      "with DoubleNumbers (at the root)")));
    } else {
      EXPECT_EQ(zu::TzuJSON::ToText(node.get(), kDoubles), c.DoubleText);
    }
  }
}

// Encodings the FPU never makes are numbers at the value of their bits, as
// the library's own text reads them, not NaNs (which x87 arithmetic takes an
// unnormal for); only the largest exponent is refused, a pseudo-infinity (no
// integer bit) as an infinity.
TEST(StandardText, EncodingsTheFPUNeverMakesAreNumbersByTheirBits) {
  struct Encoding {
    std::string_view Name;
    bool Negative;
    std::uint16_t Exponent;
    std::uint64_t Mantissa;
  };
  constexpr Encoding kNumbers[] = {
      {"unnormal one half", false, 0x3FFF, std::uint64_t{1} << 62},
      {"unnormal zero", false, 0x3FFF, 0},
      {"negative unnormal zero", true, 0x3FFF, 0},
      {"largest unnormal", false, 0x7FFE, ~std::uint64_t{0} >> 1},
      {"smallest unnormal", true, 0x0001, 1},
      {"pseudo-denormal", false, 0x0000, std::uint64_t{1} << 63},
      {"largest pseudo-denormal", true, 0x0000, ~std::uint64_t{0}},
  };
  for (const Encoding& e : kNumbers) {
    SCOPED_TRACE(e.Name);
    const long double bits =
        zu_test::ExtendedOf(e.Negative, e.Exponent, e.Mantissa);
    const long double value =
        zu_test::ValueOfFields(e.Negative, e.Exponent, e.Mantissa);
    const std::unique_ptr<TzuJSONbase> node = Number(bits);
    EXPECT_EQ(zu::TzuJSON::ToText(node.get(), kStandard),
              zu::ShortestFloatToStr(value));
    if (std::isinf(static_cast<double>(value))) {
      EXPECT_THROW((void)zu::TzuJSON::ToText(node.get(), kDoubles),
                   zu::EJSONWriteError);
    } else {
      EXPECT_EQ(zu::TzuJSON::ToText(node.get(), kDoubles),
                zu::ShortestDoubleToStr(static_cast<double>(value)));
    }
    std::ostringstream out;
    zu::TzuJSON::ToText(node.get(), kStandard, out);
    EXPECT_EQ(out.str(), zu::ShortestFloatToStr(value));
  }
  // Named by the word the message starts with.
  constexpr Encoding kRefused[] = {
      {"NaN", false, 0x7FFF, 0xC000000000000000},
      {"NaN", false, 0x7FFF, 1},  // a pseudo-NaN, no integer bit
      {"Infinity", false, 0x7FFF, std::uint64_t{1} << 63},
      {"Infinity", false, 0x7FFF, 0},  // a pseudo-infinity
      {"-Infinity", true, 0x7FFF, 0},
  };
  for (const Encoding& e : kRefused) {
    SCOPED_TRACE(testing::Message() << e.Name << " " << e.Mantissa);
    const std::unique_ptr<TzuJSONbase> node =
        Number(zu_test::ExtendedOf(e.Negative, e.Exponent, e.Mantissa));
    const std::string message =
        std::string(e.Name) +
        " cannot be written as standard JSON (at the root)";
    for (const TzuJSONwriteOptions& options : {kStandard, kDoubles}) {
      EXPECT_THAT([&] { (void)zu::TzuJSON::ToText(node.get(), options); },
                  ThrowsMessage<zu::EJSONWriteError>(StrEq(message)));
      std::ostringstream out;
      EXPECT_THAT([&] { zu::TzuJSON::ToText(node.get(), options, out); },
                  ThrowsMessage<zu::EJSONWriteError>(StrEq(message)));
      EXPECT_EQ(out.str(), "");
    }
  }
}

// Integers take a short way to their text: the same text as the shortest
// writer gives, at every magnitude on both sides of the limits of that way.
TEST(StandardText, IntegersAsTheShortestWriterWritesThem) {
  std::mt19937_64 random(7);
  for (int bits = 1; bits <= 66; ++bits) {
    for (int i = 0; i < 200; ++i) {
      // An integer of `bits` bits, or one with a fraction below it.
      long double value = std::ldexp(
          static_cast<long double>(random() | (std::uint64_t{1} << 63)),
          bits - 64);
      if (i % 4 == 1) value = std::trunc(value);
      if (i % 4 == 2) value += 0.5L;
      if (i % 2 == 1) value = -value;
      SCOPED_TRACE(testing::Message() << bits << " bits, " << i);
      const std::unique_ptr<TzuJSONbase> node = Number(value);
      EXPECT_EQ(zu::TzuJSON::ToText(node.get(), kStandard),
                zu::ShortestFloatToStr(value));
      EXPECT_EQ(zu::TzuJSON::ToText(node.get(), kDoubles),
                zu::ShortestDoubleToStr(static_cast<double>(value)));
    }
  }
}

// ---------------------------------------------------------------------------
// Refusals

// A class of none of the node classes the writer knows.
class Unknown : public TzuJSONbase {};

// A list whose elements exist only through its virtual operations.
class VirtualList : public zu::TzuJSONlist {
 public:
  [[nodiscard]] std::int32_t ChildCount() const noexcept override { return 2; }
  [[nodiscard]] TzuJSONbase* ChildAt(
      std::int32_t position) const noexcept override {
    return position == 0 ? FFirst.get() : FSecond.get();
  }
  std::unique_ptr<TzuJSONbase> FFirst = String(u"fine");
  std::unique_ptr<TzuJSONbase> FSecond =
      Number(std::numeric_limits<long double>::quiet_NaN());
};

struct RefusalCase {
  std::string_view Name;
  std::function<std::unique_ptr<TzuJSONbase>()> Build;
  std::string_view Message;
  TzuJSONwriteOptions Options = kStandard;
};

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

const RefusalCase kRefusalCases[] = {
    {"NaN at the root",
     [] { return Number(std::numeric_limits<long double>::quiet_NaN()); },
     "NaN cannot be written as standard JSON (at the root)"},
    {"infinity in a list in an object",
     [] {
       auto object = Object();
       auto list = List();
       for (int i = 0; i < 3; ++i) list->AppendChild(Number(i));
       list->AppendChild(Number(kInfinity));
       object->AddField(u"x", 1);
       object->AddField(u"a", std::move(list));
       return object;
     },
     "Infinity cannot be written as standard JSON (at /a/3)"},
    {"minus infinity after a long text",
     [] {
       // More text before it than the stream form's buffer holds.
       auto list = List();
       for (int i = 0; i < 20000; ++i) list->AppendChild(String(u"ten bytes"));
       list->AppendChild(Number(-kInfinity));
       return list;
     },
     "-Infinity cannot be written as standard JSON (at /20000)"},
    {"member as the root", [] { return Member(u"a", Number(1)); },
     "A member node outside an object cannot be written as standard JSON "
     "(at the root)"},
    {"member in a list",
     [] {
       auto list = List();
       list->AppendChild(Null());
       list->AppendChild(Member(u"a", Number(1)));
       return list;
     },
     "A member node outside an object cannot be written as standard JSON "
     "(at /1)"},
    {"member as a member's value",
     [] {
       auto object = Object();
       object->AddField(u"a", Member(u"b", Null()));
       return object;
     },
     "A member node outside an object cannot be written as standard JSON "
     "(at /a)"},
    {"number in an object",
     [] {
       auto object = Object();
       object->AddField(u"a", 1);
       object->AppendChild(Number(5));
       return object;
     },
     "A child of an object that is not a member node cannot be written as "
     "standard JSON (at /1)"},
    {"plain base in a list",
     [] {
       auto list = List();
       list->AppendChild(std::make_unique<TzuJSONbase>());
       return list;
     },
     "A node of a class that writes nothing cannot be written as standard "
     "JSON (at /0)"},
    {"custom list as the root",
     [] { return std::make_unique<zu::TzuJSONcustomlist>(); },
     "A node of a class that writes nothing cannot be written as standard "
     "JSON (at the root)"},
    {"a user's class as a member's value",
     [] {
       auto object = Object();
       object->AddField(u"u", std::make_unique<Unknown>());
       return object;
     },
     "A node of a class that writes nothing cannot be written as standard "
     "JSON (at /u)"},
    {"steps spelled as in a JSON Pointer",
     [] {
       auto inner = Object();
       inner->AddField(u"\u00E9~/", Number(kInfinity));
       auto object = Object();
       object->AddField(u"a/b~c", std::move(inner));
       return object;
     },
     "Infinity cannot be written as standard JSON "
     "(at /a~1b~0c/\xC3\xA9~0~1)"},
    {"element reached through ChildAt",
     [] {
       auto object = Object();
       object->AddField(u"v", std::make_unique<VirtualList>());
       return object;
     },
     "NaN cannot be written as standard JSON (at /v/1)"},
    {"beyond the doubles in a list",
     [] {
       auto list = List();
       list->AppendChild(Number(DBL_MAX));
       list->AppendChild(Number(-1e309L));
       return list;
     },
     "A number beyond the range of double cannot be written with "
     "DoubleNumbers (at /1)",
     kDoubles},
};

TEST(StandardText, RefusesWhatJSONCannotHold) {
  for (const RefusalCase& c : kRefusalCases) {
    for (const std::int32_t indent : {0, 2}) {
      SCOPED_TRACE(testing::Message() << c.Name << ", indent " << indent);
      TzuJSONwriteOptions options = c.Options;
      options.Indent = indent;
      const std::unique_ptr<TzuJSONbase> root = c.Build();
      EXPECT_THAT([&] { (void)zu::TzuJSON::ToText(root.get(), options); },
                  ThrowsMessage<zu::EJSONWriteError>(StrEq(c.Message)));
      // The stream form refuses before it writes anything.
      std::ostringstream out;
      out << "before";
      EXPECT_THAT([&] { zu::TzuJSON::ToText(root.get(), options, out); },
                  ThrowsMessage<zu::EJSONWriteError>(StrEq(c.Message)));
      EXPECT_EQ(out.str(), "before");
      EXPECT_TRUE(out.good());
    }
  }
}

TEST(StandardText, RefusalIsAZuException) {
  const std::unique_ptr<TzuJSONbase> root = Member(u"a", Null());
  try {
    (void)zu::TzuJSON::ToText(root.get(), kStandard);
    ADD_FAILURE() << "no exception";
  } catch (const zu::Exception& e) {
    EXPECT_STREQ(e.ClassName(), "EJSONWriteError");
  }
}

// The library's own text writes all of these trees.
TEST(StandardText, DefaultModeRefusesNothing) {
  for (const RefusalCase& c : kRefusalCases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TzuJSONbase> root = c.Build();
    EXPECT_EQ(zu::TzuJSON::ToText(root.get(), TzuJSONwriteOptions{}),
              zu::TzuJSON::ToText(root.get()));
    EXPECT_EQ(Streamed(root.get(), {}), zu::TzuJSON::ToText(root.get()));
  }
}

// ---------------------------------------------------------------------------
// Absent entries

struct TreeCase {
  std::string_view Name;
  std::function<std::unique_ptr<TzuJSONbase>()> Build;
  std::string_view Text;
  std::string_view Indented;  // with Indent = 2
};

// A list of 1, 2, 3 with the entries at `absent` emptied.
std::unique_ptr<TzuJSONbase> Emptied(std::initializer_list<int> absent) {
  auto list = List();
  for (int i = 1; i <= 3; ++i) list->AppendChild(Number(i));
  for (const int at : absent) list->ReplaceChild(at, nullptr);
  return list;
}

// An object of a: 1, b: 2, c: 3 with the entries at `absent` emptied.
std::unique_ptr<TzuJSONbase> EmptiedObject(std::initializer_list<int> absent) {
  auto object = Object();
  object->AddField(u"a", 1);
  object->AddField(u"b", 2);
  object->AddField(u"c", 3);
  for (const int at : absent) object->ReplaceChild(at, nullptr);
  return object;
}

const TreeCase kAbsentCases[] = {
    {"absent list entry is null", [] { return Emptied({1}); }, "[1,null,3]",
     "[\n  1,\n  null,\n  3\n]"},
    {"absent first and last list entries",
     [] {
       return Emptied({0, 2});
     },
     "[null,2,null]", "[\n  null,\n  2,\n  null\n]"},
    {"absent object entry is skipped", [] { return EmptiedObject({1}); },
     R"({"a":1,"c":3})", "{\n  \"a\": 1,\n  \"c\": 3\n}"},
    {"absent first object entry", [] { return EmptiedObject({0}); },
     R"({"b":2,"c":3})", "{\n  \"b\": 2,\n  \"c\": 3\n}"},
    {"absent last object entries",
     [] {
       return EmptiedObject({1, 2});
     },
     R"({"a":1})", "{\n  \"a\": 1\n}"},
    {"every object entry absent",
     [] {
       return EmptiedObject({0, 1, 2});
     },
     "{}", "{}"},
    {"member without value is null",
     [] {
       auto object = Object();
       object->AppendChild(Member(u"a", nullptr));
       object->AddField(u"b", Boolean(1));
       return object;
     },
     R"({"a":null,"b":true})", "{\n  \"a\": null,\n  \"b\": true\n}"},
    {"empty containers",
     [] {
       auto list = List();
       list->AppendChild(List());
       list->AppendChild(Object());
       return list;
     },
     "[[],{}]", "[\n  [],\n  {}\n]"},
    {"nested",
     [] {
       auto inner = Object();
       inner->AddField(u"b", List());
       auto list = List();
       list->AppendChild(Number(1));
       list->AppendChild(std::move(inner));
       auto deep = List();
       deep->AppendChild(String(u"x"));
       list->AppendChild(std::move(deep));
       auto object = Object();
       object->AddField(u"a", std::move(list));
       object->AddField(u"c", Null());
       return object;
     },
     R"({"a":[1,{"b":[]},["x"]],"c":null})",
     "{\n"
     "  \"a\": [\n"
     "    1,\n"
     "    {\n"
     "      \"b\": []\n"
     "    },\n"
     "    [\n"
     "      \"x\"\n"
     "    ]\n"
     "  ],\n"
     "  \"c\": null\n"
     "}"},
    {"scalar root", [] { return String(u"s"); }, R"("s")", R"("s")"},
};

TEST(StandardText, AbsentEntriesAndIndentation) {
  for (const TreeCase& c : kAbsentCases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TzuJSONbase> root = c.Build();
    EXPECT_EQ(zu::TzuJSON::ToText(root.get(), kStandard), c.Text);
    EXPECT_EQ(Streamed(root.get(), kStandard), c.Text);
    TzuJSONwriteOptions indented = kStandard;
    indented.Indent = 2;
    EXPECT_EQ(zu::TzuJSON::ToText(root.get(), indented), c.Indented);
    EXPECT_EQ(Streamed(root.get(), indented), c.Indented);
    // Negative indentation is compact.
    indented.Indent = -3;
    EXPECT_EQ(zu::TzuJSON::ToText(root.get(), indented), c.Text);
  }
}

TEST(StandardText, NullRootGivesNothing) {
  for (const TzuJSONwriteOptions& options :
       {kStandard, kAscii, kDoubles, TzuJSONwriteOptions{.Indent = 2}}) {
    EXPECT_EQ(zu::TzuJSON::ToText(nullptr, options), "");
    std::ostringstream out;
    zu::TzuJSON::ToText(nullptr, options, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(out.good());
  }
}

TEST(StandardText, IndentOfEveryWidth) {
  auto inner = List();
  inner->AppendChild(Number(1));
  auto root = List();
  root->AppendChild(std::move(inner));
  for (const std::int32_t indent : {1, 4, 1500, 5000}) {
    SCOPED_TRACE(indent);
    const std::string one(static_cast<std::size_t>(indent), ' ');
    const std::string expected =
        "[\n" + one + "[\n" + one + one + "1\n" + one + "]\n]";
    const TzuJSONwriteOptions options{.Standard = true, .Indent = indent};
    EXPECT_EQ(zu::TzuJSON::ToText(root.get(), options), expected);
    EXPECT_EQ(Streamed(root.get(), options), expected);
  }
}

// A tree a million levels deep, lists and objects in turn: standard text
// needs no call stack for it either, and a refusal at the bottom names every
// step of the way down.
TEST(StandardText, MillionLevelsDeep) {
  constexpr int kDepth = 1000000;
  const auto build = [](std::unique_ptr<TzuJSONbase> node) {
    for (int level = kDepth - 1; level >= 0; --level) {
      if (level % 2 == 0) {
        auto list = List();
        list->AppendChild(std::move(node));
        node = std::move(list);
      } else {
        auto object = Object();
        object->AddField(u"a", std::move(node));
        node = std::move(object);
      }
    }
    return node;
  };
  std::string expected;
  std::string path;
  for (int level = 0; level < kDepth; ++level) {
    expected += level % 2 == 0 ? "[" : "{\"a\":";
    path += level % 2 == 0 ? "/0" : "/a";
  }
  expected += "-0";
  for (int level = kDepth - 1; level >= 0; --level) {
    expected += level % 2 == 0 ? "]" : "}";
  }
  const std::unique_ptr<TzuJSONbase> fine = build(Number(-0.0L));
  EXPECT_EQ(zu::TzuJSON::ToText(fine.get(), kStandard), expected);
  EXPECT_EQ(Streamed(fine.get(), kStandard), expected);

  const std::unique_ptr<TzuJSONbase> refused =
      build(Number(std::numeric_limits<long double>::quiet_NaN()));
  const std::string message =
      "NaN cannot be written as standard JSON (at " + path + ")";
  EXPECT_THAT([&] { (void)zu::TzuJSON::ToText(refused.get(), kStandard); },
              ThrowsMessage<zu::EJSONWriteError>(StrEq(message)));
  std::ostringstream out;
  EXPECT_THAT([&] { zu::TzuJSON::ToText(refused.get(), kStandard, out); },
              ThrowsMessage<zu::EJSONWriteError>(StrEq(message)));
  EXPECT_EQ(out.str(), "");
}

// ---------------------------------------------------------------------------
// Random trees in every combination of the options

// Removes the blanks outside strings.
std::string WithoutBlanks(std::string_view text) {
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\') {
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c != ' ' && c != '\n') {
      out += c;
      in_string = c == '"';
    }
  }
  return out;
}

// A stream buffer that keeps what it is given and notes the largest piece.
class PieceBuffer : public std::streambuf {
 public:
  std::string FText;
  std::size_t FLargest = 0;
  int FPieces = 0;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    FText.append(s, static_cast<std::size_t>(n));
    FLargest = std::max(FLargest, static_cast<std::size_t>(n));
    ++FPieces;
    return n;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) FText += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
};

TEST(StandardText, StreamFormEqualsStringFormOnRandomTrees) {
  zu_test::RandomTree random(20260401);
  for (int tree = 0; tree < 150; ++tree) {
    const std::unique_ptr<TzuJSONbase> root = random.Value(4);
    const std::string own = zu::TzuJSON::ToText(root.get());
    for (int bits = 0; bits < 8; ++bits) {
      for (const std::int32_t indent : {-1, 0, 3}) {
        const TzuJSONwriteOptions options{.Standard = (bits & 1) != 0,
                                          .DoubleNumbers = (bits & 2) != 0,
                                          .AsciiOnly = (bits & 4) != 0,
                                          .Indent = indent};
        SCOPED_TRACE(testing::Message() << "tree " << tree << " options "
                                        << bits << " indent " << indent);
        std::string text;
        std::string refusal;
        try {
          text = zu::TzuJSON::ToText(root.get(), options);
        } catch (const zu::EJSONWriteError& e) {
          refusal = e.what();
        }
        std::ostringstream out;
        try {
          zu::TzuJSON::ToText(root.get(), options, out);
          EXPECT_EQ(refusal, "");
        } catch (const zu::EJSONWriteError& e) {
          EXPECT_EQ(e.what(), refusal);
        }
        EXPECT_EQ(out.str(), text);
        if (!options.Standard) {
          // Without Standard the other two options do nothing.
          EXPECT_EQ(WithoutBlanks(text), own);
          if (indent <= 0) {
            EXPECT_EQ(text, own);
          }
          continue;
        }
        // Only a number beyond the doubles is refused in these trees.
        if (!refusal.empty()) {
          EXPECT_TRUE(options.DoubleNumbers) << refusal;
          continue;
        }
        if (options.AsciiOnly) {
          EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
          }));
        }
        // Indentation only adds blanks between the tokens.
        if (indent > 0) {
          TzuJSONwriteOptions compact = options;
          compact.Indent = 0;
          EXPECT_EQ(WithoutBlanks(text),
                    zu::TzuJSON::ToText(root.get(), compact));
        }
      }
    }
  }
}

TEST(StandardText, StreamGetsTheTextInPieces) {
  auto list = List();
  std::string expected = "[";
  for (int i = 0; i < 100000; ++i) {
    list->AppendChild(String(u"\u00E9l\u00E9ment"));
    expected += i == 0 ? "" : ",";
    expected += "\"\xC3\xA9l\xC3\xA9ment\"";
  }
  expected += "]";
  for (const TzuJSONwriteOptions& options :
       {TzuJSONwriteOptions{}, kStandard}) {
    PieceBuffer buffer;
    std::ostream out(&buffer);
    zu::TzuJSON::ToText(list.get(), options, out);
    EXPECT_TRUE(out.good());
    EXPECT_EQ(buffer.FText, expected);
    EXPECT_GT(buffer.FPieces, 10);
    EXPECT_LE(buffer.FLargest, expected.size() / 10);
  }
}

// A stream buffer that takes `limit` bytes and then fails every write.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::size_t limit) : FLimit(limit) {}
  std::string FText;
  int FCallsAfterFailure = 0;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (FText.size() >= FLimit) {
      ++FCallsAfterFailure;
      return 0;
    }
    const std::size_t taken =
        std::min(static_cast<std::size_t>(n), FLimit - FText.size());
    FText.append(s, taken);
    return static_cast<std::streamsize>(taken);
  }
  int_type overflow(int_type) override { return traits_type::eof(); }

 private:
  std::size_t FLimit;
};

TEST(StandardText, FailedStreamWriteStopsTheWriting) {
  auto list = List();
  for (int i = 0; i < 100000; ++i) list->AppendChild(Number(i));
  for (const TzuJSONwriteOptions& options :
       {TzuJSONwriteOptions{}, kStandard}) {
    const std::string text = zu::TzuJSON::ToText(list.get(), options);
    {
      FailingBuffer buffer(100000);
      std::ostream out(&buffer);
      zu::TzuJSON::ToText(list.get(), options, out);
      EXPECT_TRUE(out.bad());
      EXPECT_EQ(buffer.FText, text.substr(0, 100000));
      EXPECT_EQ(buffer.FCallsAfterFailure, 0);
    }
    {
      // A stream asked to throw on failure does.
      FailingBuffer buffer(100000);
      std::ostream out(&buffer);
      out.exceptions(std::ios_base::badbit);
      EXPECT_THROW(zu::TzuJSON::ToText(list.get(), options, out),
                   std::ios_base::failure);
    }
    {
      // A stream that failed before writes nothing more.
      FailingBuffer buffer(0);
      std::ostream out(&buffer);
      out.setstate(std::ios_base::failbit);
      zu::TzuJSON::ToText(list.get(), options, out);
      EXPECT_EQ(buffer.FText, "");
      EXPECT_EQ(buffer.FCallsAfterFailure, 0);
    }
  }
}

}  // namespace
