// The typed reads with defaults: missing against another kind, exact 64-bit
// integers, the nearest double, and the names and values their errors show.
#include "uZuJSON/nodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "extended_bits.h"
#include "node_builders.h"
#include "zu/exceptions.h"
#include "zu/text.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;
using zu::TzuJSONbase;
using zu::TzuJSONlist;
using zu::TzuJSONname;
using zu::TzuJSONobject;
using zu_test::Boolean;
using zu_test::ExtendedOf;
using zu_test::Member;
using zu_test::Null;
using zu_test::Number;
using zu_test::String;

constexpr long double kTwoTo63 = 0x1p63L;
constexpr long double kTwoTo64 = 0x1p64L;
constexpr long double kInf = std::numeric_limits<long double>::infinity();

// ---- what a read gave, as text ----------------------------------------------

std::string Show(std::int64_t value) { return zu::IntToStr(value); }
std::string Show(std::uint64_t value) {
  // IntToStr takes int64: the top half of the range goes through a split.
  if (value <= static_cast<std::uint64_t>(INT64_MAX)) {
    return zu::IntToStr(static_cast<std::int64_t>(value));
  }
  return zu::IntToStr(static_cast<std::int64_t>(value / 10)) +
         static_cast<char>('0' + value % 10);
}
std::string Show(double value) {
  return "double " +
         zu::IntToHex(static_cast<std::uint32_t>(
                          std::bit_cast<std::uint64_t>(value) >> 32),
                      8) +
         zu::IntToHex(
             static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value)),
             8);
}
std::string Show(long double value) { return "80-bit " + zu_test::Bits(value); }
std::string Show(bool value) { return value ? "true" : "false"; }
std::string Show(const std::string& value) { return '"' + value + '"'; }
std::string Show(const TzuJSONbase* node) {
  return node == nullptr ? "missing" : "node " + node->KindName();
}

// "missing", the value, or the message of the EJSONAccessError thrown.
template <typename Read>
std::string Outcome(Read read) {
  try {
    const auto result = read();
    if constexpr (std::is_pointer_v<decltype(result)>) {
      return Show(result);
    } else {
      return result.has_value() ? Show(*result) : "missing";
    }
  } catch (const zu::EJSONAccessError& error) {
    return std::string("error: ") + error.what();
  }
}

// ---- every getter on every kind ---------------------------------------------

// The getters, each as a read by name of an object and by position of a
// list, with the kind it wants.
struct Getter {
  std::string_view Name;
  std::string_view Kind;
  std::function<std::string(const TzuJSONobject&, TzuJSONname)> ByName;
  std::function<std::string(const TzuJSONlist&, std::int32_t)> ByPosition;
};

template <typename Get>
Getter MakeGetter(std::string_view name, std::string_view kind, Get get) {
  return {name, kind,
          [get](const TzuJSONobject& o, TzuJSONname n) {
            return Outcome([&] { return get(o, n); });
          },
          [get](const TzuJSONlist& l, std::int32_t p) {
            return Outcome([&] { return get(l, p); });
          }};
}

const std::vector<Getter>& Getters() {
  static const std::vector<Getter> getters = {
      MakeGetter("GetInt64", "jsNumber",
                 [](const auto& c, auto k) { return c.GetInt64(k); }),
      MakeGetter("GetUInt64", "jsNumber",
                 [](const auto& c, auto k) { return c.GetUInt64(k); }),
      MakeGetter("GetDouble", "jsNumber",
                 [](const auto& c, auto k) { return c.GetDouble(k); }),
      MakeGetter("GetNumber", "jsNumber",
                 [](const auto& c, auto k) { return c.GetNumber(k); }),
      MakeGetter("GetBool", "jsBoolean",
                 [](const auto& c, auto k) { return c.GetBool(k); }),
      MakeGetter("GetString", "jsString",
                 [](const auto& c, auto k) { return c.GetString(k); }),
      MakeGetter("GetList", "jsList",
                 [](const auto& c, auto k) { return c.GetList(k); }),
      MakeGetter("GetObject", "jsObject",
                 [](const auto& c, auto k) { return c.GetObject(k); }),
  };
  return getters;
}

// One value of each kind, with what the getter of that kind reads from it.
struct KindValue {
  std::string_view Kind;
  std::function<std::unique_ptr<TzuJSONbase>()> Make;
  std::string_view Read;
};
const KindValue kKindValues[] = {
    {"jsNumber", [] { return Number(8080); }, ""},  // per getter, below
    {"jsString", [] { return String(u"Z\u00FCrich"); }, "\"Z\xC3\xBCrich\""},
    {"jsBoolean", [] { return Boolean(1); }, "true"},
    {"jsNull", [] { return Null(); }, ""},  // no getter wants it
    {"jsList", [] { return zu_test::List(); }, "node jsList"},
    {"jsObject", [] { return std::make_unique<TzuJSONobject>(true); },
     "node jsObject"},
};
// What each number getter reads from 8080.
std::string NumberRead(std::string_view getter) {
  if (getter == "GetDouble") return Show(8080.0);
  if (getter == "GetNumber") return Show(8080.0L);
  return "8080";
}

// An object with a member of each kind, named by the kind ("jsNumber", ...),
// and "noValue", a member without a value.
std::unique_ptr<TzuJSONobject> EveryKindObject(bool indexed) {
  auto object = std::make_unique<TzuJSONobject>(indexed);
  for (const KindValue& k : kKindValues) {
    object->AddField(zu::AnsiToWide(k.Kind), k.Make());
  }
  object->AppendChild(Member(u"noValue", nullptr));
  if (indexed) object->FNameIndex.Insert(u"noValue", object->ChildCount() - 1);
  return object;
}

// A list of one entry of each kind, then an absent entry.
std::unique_ptr<TzuJSONlist> EveryKindList() {
  auto list = zu_test::List();
  for (const KindValue& k : kKindValues) list->AppendChild(k.Make());
  list->FItems.Add(nullptr);
  return list;
}

class TypedGet : public testing::TestWithParam<bool> {};

TEST_P(TypedGet, EachGetterByNameOnEachKind) {
  const std::unique_ptr<TzuJSONobject> object = EveryKindObject(GetParam());
  for (const Getter& g : Getters()) {
    SCOPED_TRACE(g.Name);
    for (const KindValue& k : kKindValues) {
      SCOPED_TRACE(k.Kind);
      const std::string expected =
          k.Kind != g.Kind
              ? "error: member \"" + std::string(k.Kind) + "\" is " +
                    std::string(k.Kind) + ", not " + std::string(g.Kind)
          : k.Read.empty() ? NumberRead(g.Name)
                           : std::string(k.Read);
      EXPECT_EQ(g.ByName(*object, k.Kind), expected);
    }
    EXPECT_EQ(g.ByName(*object, "noValue"), "missing");
    EXPECT_EQ(g.ByName(*object, "absent"), "missing");
    EXPECT_EQ(g.ByName(*object, ""), "missing");
    EXPECT_EQ(g.ByName(*object, "jsnumber"), "missing");  // no case folding
  }
}

INSTANTIATE_TEST_SUITE_P(IndexedAndPlain, TypedGet, testing::Bool());

TEST(TypedGet, EachGetterByPositionOnEachKind) {
  const std::unique_ptr<TzuJSONlist> list = EveryKindList();
  for (const Getter& g : Getters()) {
    SCOPED_TRACE(g.Name);
    std::int32_t position = 0;
    for (const KindValue& k : kKindValues) {
      SCOPED_TRACE(k.Kind);
      const std::string expected =
          k.Kind != g.Kind
              ? "error: entry " + zu::IntToStr(position) + " is " +
                    std::string(k.Kind) + ", not " + std::string(g.Kind)
          : k.Read.empty() ? NumberRead(g.Name)
                           : std::string(k.Read);
      EXPECT_EQ(g.ByPosition(*list, position), expected);
      ++position;
    }
    EXPECT_EQ(g.ByPosition(*list, position), "missing");      // absent entry
    EXPECT_EQ(g.ByPosition(*list, position + 1), "missing");  // past the end
    EXPECT_EQ(g.ByPosition(*list, -1), "missing");
    EXPECT_EQ(g.ByPosition(*list, INT32_MIN), "missing");
  }
}

// The messages spelled out in full, once each, as a user reads them.
TEST(TypedGet, MessagesInFull) {
  auto config = std::make_unique<TzuJSONobject>(true);
  config->AddField(u"port", String(u"8080"));
  config->AddField(u"none", Null());
  config->AddField(u"ratio", Number(2.5L));
  auto list = zu_test::List();
  for (int i = 0; i < 3; ++i) list->AppendChild(Null());
  list->AppendChild(String(u"x"));
  EXPECT_THAT([&] { (void)config->GetInt64("port"); },
              ThrowsMessage<zu::EJSONAccessError>(
                  StrEq("member \"port\" is jsString, not jsNumber")));
  EXPECT_THAT([&] { (void)config->GetBool(u"none", true); },
              ThrowsMessage<zu::EJSONAccessError>(
                  StrEq("member \"none\" is jsNull, not jsBoolean")));
  EXPECT_THAT([&] { (void)config->GetInt64("ratio", 0); },
              ThrowsMessage<zu::EJSONAccessError>(
                  StrEq("member \"ratio\" holds 2.5, not a 64-bit integer")));
  EXPECT_THAT(
      [&] { (void)config->GetUInt64("ratio"); },
      ThrowsMessage<zu::EJSONAccessError>(
          StrEq("member \"ratio\" holds 2.5, not an unsigned 64-bit integer")));
  EXPECT_THAT([&] { (void)list->GetInt64(3); },
              ThrowsMessage<zu::EJSONAccessError>(
                  StrEq("entry 3 is jsString, not jsNumber")));
  EXPECT_THAT([&] { (void)list->GetString(0, "default"); },
              ThrowsMessage<zu::EJSONAccessError>(
                  StrEq("entry 0 is jsNull, not jsString")));
}

// The forms with a default give it exactly where the optional forms give
// nothing, the value where they give one, and throw where they throw.
TEST(TypedGet, DefaultFormsFollowTheOptionalForms) {
  const std::unique_ptr<TzuJSONobject> o = EveryKindObject(true);
  EXPECT_EQ(o->GetInt64("absent", -7), -7);
  EXPECT_EQ(o->GetInt64("jsNumber", -7), 8080);
  EXPECT_EQ(o->GetUInt64("noValue", 7), 7u);
  EXPECT_EQ(o->GetUInt64("jsNumber", 7), 8080u);
  EXPECT_EQ(o->GetDouble("absent", 0.25), 0.25);
  EXPECT_EQ(o->GetDouble("jsNumber", 0.25), 8080.0);
  EXPECT_EQ(o->GetNumber("absent", 0.1L), 0.1L);
  EXPECT_EQ(o->GetNumber("jsNumber", 0.1L), 8080.0L);
  EXPECT_TRUE(o->GetBool("absent", true));
  EXPECT_FALSE(o->GetBool("absent", false));
  EXPECT_TRUE(o->GetBool("jsBoolean", false));
  EXPECT_EQ(o->GetString("absent", "fallback"), "fallback");
  EXPECT_EQ(o->GetString("jsString", "fallback"), "Z\xC3\xBCrich");
  EXPECT_THROW((void)o->GetInt64("jsString", 1), zu::EJSONAccessError);
  EXPECT_THROW((void)o->GetString("jsNull", ""), zu::EJSONAccessError);

  const std::unique_ptr<TzuJSONlist> l = EveryKindList();
  EXPECT_EQ(l->GetInt64(0, -7), 8080);
  EXPECT_EQ(l->GetInt64(6, -7), -7);  // the absent entry
  EXPECT_EQ(l->GetUInt64(99, 7), 7u);
  EXPECT_EQ(l->GetDouble(-1, 0.25), 0.25);
  EXPECT_EQ(l->GetNumber(6, 0.1L), 0.1L);
  EXPECT_TRUE(l->GetBool(2, false));
  EXPECT_TRUE(l->GetBool(6, true));
  EXPECT_EQ(l->GetString(1, "fallback"), "Z\xC3\xBCrich");
  EXPECT_EQ(l->GetString(7, "fallback"), "fallback");
  EXPECT_THROW((void)l->GetBool(3, true), zu::EJSONAccessError);
}

// The first member of a name decides, as for every search by name: one
// without a value makes the name missing even when a later one has a value.
TEST(TypedGet, FirstMemberOfANameDecides) {
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed);
    TzuJSONobject object(indexed);
    object.AppendChild(Member(u"a", nullptr));
    if (indexed) object.FNameIndex.Insert(u"a", 0);
    object.AddField(u"a", 1);
    object.AddField(u"b", String(u"text"));
    object.AddField(u"b", 2);
    EXPECT_EQ(object.GetInt64("a"), std::nullopt);
    EXPECT_THROW((void)object.GetInt64("b"), zu::EJSONAccessError);
    EXPECT_EQ(object.GetString("b"), "text");
  }
}

// After a removal marks the index stale, the reads search the rebuilt one.
TEST(TypedGet, ReadsThroughAStaleIndex) {
  TzuJSONobject object(/*indexed=*/true);
  object.AddField(u"a", 1);
  object.AddField(u"b", 2);
  object.AddField(u"c", 3);
  object.RemoveChild(0);  // c moves to position 0
  EXPECT_EQ(object.GetInt64("a"), std::nullopt);
  EXPECT_EQ(object.GetInt64("b"), 2);
  EXPECT_EQ(object.GetInt64("c"), 3);
}

// Reads from many threads at once, on an index a removal has just made
// stale: each thread sees every value (the thread sanitizer build checks the
// races too).
TEST(TypedGet, ManyThreadsReadAStaleIndex) {
  constexpr int kMembers = 500;
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    TzuJSONobject object(/*indexed=*/true);
    for (int i = 0; i <= kMembers; ++i) {
      object.AddField(u"m" + zu::AnsiToWide(zu::IntToStr(i)), i);
    }
    object.RemoveChild(0);  // the last member moves to 0; the index is stale
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&object, &wrong, t] {
        for (int i = 0; i < kMembers; ++i) {
          const int member = (i + t * 61) % kMembers + 1;
          if (object.GetInt64("m" + zu::IntToStr(member)) != member) {
            ++wrong[t];
          }
        }
        if (object.GetInt64("m0").has_value()) ++wrong[t];
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0)) << round;
  }
}

// ---- names ------------------------------------------------------------------

TEST(TypedGet, NamesInEveryForm) {
  TzuJSONobject object(/*indexed=*/true);
  object.AddField(u"gr\u00F6\u00DFe", 1);
  object.AddField(u"\U0001F600", 2);
  const std::u16string long_name(300, u'n');  // beyond the inline buffer
  object.AddField(std::u16string_view(long_name), 3);
  const std::string long_utf8(300, 'n');

  EXPECT_EQ(object.GetInt64(u"gr\u00F6\u00DFe"), 1);
  EXPECT_EQ(object.GetInt64(std::u16string(u"gr\u00F6\u00DFe")), 1);
  EXPECT_EQ(object.GetInt64("gr\xC3\xB6\xC3\x9F"
                            "e"),
            1);
  EXPECT_EQ(object.GetInt64(std::string("gr\xC3\xB6\xC3\x9F"
                                        "e")),
            1);
  EXPECT_EQ(object.GetInt64(u8"gr\u00F6\u00DFe"), 1);
  EXPECT_EQ(object.GetInt64(std::u8string_view(u8"gr\u00F6\u00DFe")), 1);
  EXPECT_EQ(object.GetInt64("\xF0\x9F\x98\x80"), 2);
  EXPECT_EQ(object.GetInt64(u"\U0001F600"), 2);
  EXPECT_EQ(object.GetInt64(std::string_view(long_utf8)), 3);
  EXPECT_EQ(object.GetInt64(long_name), 3);
  // Bytes that are not well-formed UTF-8 name no member; they are no error.
  for (const std::string_view bad :
       {"gr\xC3", "\xC3\xB6\xC3", "\xED\xA0\xBD\xED\xB8\x80",  // a pair encoded
        "\xC0\xAE", "\xFF"}) {
    EXPECT_EQ(object.GetInt64(bad), std::nullopt);
    EXPECT_EQ(object.GetString(bad, "d"), "d");
  }
}

// The name in a message is UTF-8, its quotes, backslashes, control
// characters and lone surrogates escaped, cut after 40 characters.
TEST(TypedGet, NamesInMessagesAreShownSafely) {
  struct Case {
    std::u16string Name;
    std::string Shown;
  };
  const Case cases[] = {
      {u"caf\u00E9", "caf\xC3\xA9"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"a\"b\\c\nd\x7F", "a\\u0022b\\u005Cc\\u000Ad\\u007F"},
      {std::u16string(1, u'\xD800') + u"x", "\\uD800x"},
      {u"", ""},
      {std::u16string(40, u'x'), std::string(40, 'x')},
      {std::u16string(41, u'x'), std::string(40, 'x') + "..."},
      // A pair counts as one character.
      {std::u16string(39, u'x') + u"\U0001F600" + u"tail",
       std::string(39, 'x') + "\xF0\x9F\x98\x80..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shown);
    TzuJSONobject object(/*indexed=*/true);
    object.AddField(std::u16string_view(c.Name), String(u"text"));
    EXPECT_THAT([&] { (void)object.GetDouble(c.Name); },
                ThrowsMessage<zu::EJSONAccessError>(StrEq(
                    "member \"" + c.Shown + "\" is jsString, not jsNumber")));
  }
}

// ---- classes of the caller's ------------------------------------------------

class MyNumber : public zu::TzuJSONnumber {
 public:
  [[nodiscard]] std::string KindName() const override { return "myNumber"; }
};
class MyString : public zu::TzuJSONstring {
 public:
  [[nodiscard]] zu::TzuJSONkind Kind() const noexcept override {
    return zu::TzuJSONkind::jsNumber;  // misleading on purpose
  }
  [[nodiscard]] std::string KindName() const override { return "myString"; }
};
class MyList : public zu::TzuJSONlist {};

// A class deriving from a library class reads as that class, and is named
// so in a message, whatever its own kind code and name say.
TEST(TypedGet, SubclassesCountAsTheirLibraryClass) {
  auto list = zu_test::List();
  auto number = std::make_unique<MyNumber>();
  number->FNumber = 42;
  list->AppendChild(std::move(number));
  auto text = std::make_unique<MyString>();
  // Assigning the literal itself trips a false -Wrestrict in GCC 12.
  text->FText = std::u16string(u"t");
  list->AppendChild(std::move(text));
  list->AppendChild(std::make_unique<MyList>());
  list->AppendChild(Member(u"m", Number(1)));
  list->AppendChild(std::make_unique<TzuJSONbase>());

  EXPECT_EQ(list->GetInt64(0), 42);
  EXPECT_EQ(list->GetString(1), "t");
  EXPECT_THAT([&] { (void)list->GetInt64(1); },
              ThrowsMessage<zu::EJSONAccessError>(
                  StrEq("entry 1 is jsString, not jsNumber")));
  EXPECT_NE(list->GetList(2), nullptr);
  EXPECT_THAT([&] { (void)list->GetObject(2); },
              ThrowsMessage<zu::EJSONAccessError>(
                  StrEq("entry 2 is jsList, not jsObject")));
  EXPECT_THAT([&] { (void)list->GetInt64(3); },
              ThrowsMessage<zu::EJSONAccessError>(
                  StrEq("entry 3 is jsBase, not jsNumber")));  // a member
  EXPECT_THAT([&] { (void)list->GetBool(4); },
              ThrowsMessage<zu::EJSONAccessError>(
                  StrEq("entry 4 is jsBase, not jsBoolean")));
}

// Both a member node and an object. No read takes a member node, so the
// node reads as the object it also is, and a message names it so, though the
// writer takes it for a member.
class MemberAndObject : public zu::TzuJSONobjectmethod,
                        public zu::TzuJSONobject {
 public:
  MemberAndObject() : zu::TzuJSONobject(false) {}
};

TEST(TypedGet, MemberThatIsAnObjectReadsAsTheObject) {
  auto both = std::make_unique<MemberAndObject>();
  const zu::TzuJSONobject* as_object = both.get();
  auto list = zu_test::List();
  list->AppendChild(std::unique_ptr<TzuJSONbase>(
      static_cast<zu::TzuJSONobject*>(both.release())));

  EXPECT_EQ(list->GetObject(0), as_object);
  EXPECT_THAT([&] { (void)list->GetInt64(0); },
              ThrowsMessage<zu::EJSONAccessError>(
                  StrEq("entry 0 is jsObject, not jsNumber")));
  EXPECT_THAT([&] { (void)list->GetList(0); },
              ThrowsMessage<zu::EJSONAccessError>(
                  StrEq("entry 0 is jsObject, not jsList")));
}

// GetList and GetObject lend the very node; GetBool reads any non-zero flag
// as true; GetString gives standard UTF-8.
TEST(TypedGet, ContainersBooleansAndStrings) {
  auto list = zu_test::List();
  auto inner = zu_test::List();
  TzuJSONlist* inner_address = inner.get();
  list->AppendChild(std::move(inner));
  auto object = std::make_unique<TzuJSONobject>(false);
  TzuJSONobject* object_address = object.get();
  list->AppendChild(std::move(object));
  for (const std::uint8_t flag : {0, 1, 2, 255}) {
    list->AppendChild(Boolean(flag));
  }
  list->AppendChild(String(u"\U0001F600"));
  list->AppendChild(String(std::u16string(1, u'\xDC00') + u"a"));
  list->AppendChild(String(u""));

  EXPECT_EQ(list->GetList(0), inner_address);
  EXPECT_EQ(list->GetObject(1), object_address);
  EXPECT_EQ(list->GetBool(2), false);
  EXPECT_EQ(list->GetBool(3), true);
  EXPECT_EQ(list->GetBool(4), true);
  EXPECT_EQ(list->GetBool(5), true);
  EXPECT_EQ(list->GetString(6), "\xF0\x9F\x98\x80");  // one sequence
  EXPECT_EQ(list->GetString(7),
            "\xEF\xBF\xBD"
            "a");                          // U+FFFD
  EXPECT_EQ(list->GetString(8, "d"), "");  // present, empty
  EXPECT_EQ(list->GetList(99), nullptr);
}

// The value an encoding stands for, in the usual encoding: that of an
// unnormal or pseudo-denormal too.
long double CanonicalOf(long double value) {
  std::uint64_t mantissa = 0;
  std::uint16_t sign_exponent = 0;
  std::memcpy(&mantissa, &value, sizeof mantissa);
  std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&value) + 8,
              sizeof sign_exponent);
  return zu_test::ValueOfFields((sign_exponent & 0x8000) != 0,
                                sign_exponent & 0x7FFF, mantissa);
}

// A number's text in an error reads back as the value: checked with the C
// library's reader, apart from the library's own writer.
void ExpectReadsBack(std::string_view text, long double value) {
  if (text == "NaN" || text == "Infinity" || text == "-Infinity") return;
  const zu_test::CLocaleOracle oracle;
  EXPECT_EQ(zu_test::Bits(oracle.Convert(std::string(text))),
            zu_test::Bits(CanonicalOf(value)))
      << text;
}

// ---- integers ---------------------------------------------------------------

struct IntegerCase {
  std::string_view Label;
  long double Value;
  std::string_view Int64;   // the value, or the text an error shows
  std::string_view UInt64;  // the same
  bool Int64Fits;
  bool UInt64Fits;
};
const IntegerCase kIntegerCases[] = {
    {"zero", 0.0L, "0", "0", true, true},
    {"negative zero", -0.0L, "0", "0", true, true},
    {"one", 1.0L, "1", "1", true, true},
    {"minus one", -1.0L, "-1", "-1", true, false},
    {"2^53+1", 0x1p53L + 1, "9007199254740993", "9007199254740993", true, true},
    {"2^63-1", kTwoTo63 - 1, "9223372036854775807", "9223372036854775807", true,
     true},
    {"-2^63", -kTwoTo63, "-9223372036854775808", "-9223372036854775808", true,
     false},
    {"-2^63-1", -kTwoTo63 - 1, "-9223372036854775809", "-9223372036854775809",
     false, false},
    {"2^63", kTwoTo63, "9223372036854775808", "9223372036854775808", false,
     true},
    {"1e19", 1e19L, "10000000000000000000", "10000000000000000000", false,
     true},
    {"2^64-1", kTwoTo64 - 1, "18446744073709551615", "18446744073709551615",
     false, true},
    {"2^64", kTwoTo64, "18446744073709551616", "18446744073709551616", false,
     false},
    {"2^64+2^12", kTwoTo64 + 0x1p12L, "18446744073709555712",
     "18446744073709555712", false, false},
    {"2.5", 2.5L, "2.5", "2.5", false, false},
    {"-2.5", -2.5L, "-2.5", "-2.5", false, false},
    {"2^62+0.5", 0x1p62L + 0.5L, "4611686018427387904.5",
     "4611686018427387904.5", false, false},
    {"0.5", 0.5L, "0.5", "0.5", false, false},
    {"2^-70", 0x1p-70L, "8.470329472543003391e-22", "8.470329472543003391e-22",
     false, false},
    {"least subnormal", std::numeric_limits<long double>::denorm_min(),
     "4e-4951", "4e-4951", false, false},
    {"NaN", std::numeric_limits<long double>::quiet_NaN(), "NaN", "NaN", false,
     false},
    {"infinity", kInf, "Infinity", "Infinity", false, false},
    {"minus infinity", -kInf, "-Infinity", "-Infinity", false, false},
    // The integer bit clear: the value of the bits, 5 and 2^37.
    {"unnormal 5", ExtendedOf(false, 16383 + 63, 5), "5", "5", true, true},
    {"unnormal 2^37", ExtendedOf(true, 16383 + 100, 1), "-137438953472",
     "-137438953472", true, false},
    {"unnormal 0.5", ExtendedOf(false, 16383 + 10, std::uint64_t{1} << 52),
     "0.5", "0.5", false, false},
    {"pseudo-zero", ExtendedOf(true, 16383 + 5, 0), "0", "0", true, true},
    {"pseudo-denormal", ExtendedOf(false, 0, std::uint64_t{1} << 63),
     "3.3621031431120935063e-4932", "3.3621031431120935063e-4932", false,
     false},
    {"pseudo-infinity", ExtendedOf(false, 0x7FFF, 0), "Infinity", "Infinity",
     false, false},
};

TEST(TypedGet, IntegersExactlyOrNamedInTheError) {
  for (const IntegerCase& c : kIntegerCases) {
    SCOPED_TRACE(c.Label);
    TzuJSONobject object(/*indexed=*/true);
    object.AddField(u"n", Number(c.Value));
    auto list = zu_test::List();
    list->AppendChild(Number(c.Value));

    const std::string int64 = c.Int64Fits ? std::string(c.Int64)
                                          : "error: member \"n\" holds " +
                                                std::string(c.Int64) +
                                                ", not a 64-bit integer";
    const std::string uint64 =
        c.UInt64Fits ? std::string(c.UInt64)
                     : "error: member \"n\" holds " + std::string(c.UInt64) +
                           ", not an unsigned 64-bit integer";
    EXPECT_EQ(Outcome([&] { return object.GetInt64("n"); }), int64);
    EXPECT_EQ(Outcome([&] { return object.GetUInt64("n"); }), uint64);
    if (!c.Int64Fits) ExpectReadsBack(c.Int64, c.Value);
    if (!c.UInt64Fits) ExpectReadsBack(c.UInt64, c.Value);
    if (!c.Int64Fits) {
      EXPECT_EQ(Outcome([&] { return list->GetInt64(0); }),
                "error: entry 0 holds " + std::string(c.Int64) +
                    ", not a 64-bit integer");
    } else {
      EXPECT_EQ(Outcome([&] { return list->GetInt64(0); }), int64);
    }
  }
}

// Every integer of a random sample of magnitudes up to 2^64 reads back as
// itself, and adding a fraction below it makes it an error.
TEST(TypedGet, RandomIntegersReadExactly) {
  std::mt19937_64 random(16);
  TzuJSONobject object(/*indexed=*/true);
  object.AddField(u"n", Number(0));
  auto* number = static_cast<zu::TzuJSONnumber*>(
      static_cast<zu::TzuJSONobjectmethod*>(object.ChildAt(0))
          ->FMemberValue.get());
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t u = random() >> (random() % 64);
    number->FNumber = static_cast<long double>(u);
    ASSERT_EQ(object.GetUInt64("n"), u);
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
      const auto s = static_cast<std::int64_t>(u);
      ASSERT_EQ(object.GetInt64("n"), s);
      number->FNumber = -static_cast<long double>(u);
      ASSERT_EQ(object.GetInt64("n"), -s);
    }
    if (u < (std::uint64_t{1} << 62)) {
      number->FNumber = static_cast<long double>(u) + 0.5L;
      ASSERT_THROW((void)object.GetUInt64("n"), zu::EJSONAccessError);
      ASSERT_THROW((void)object.GetInt64("n"), zu::EJSONAccessError);
    }
  }
}

// ---- doubles ----------------------------------------------------------------

struct DoubleCase {
  std::string_view Label;
  long double Value;
  double Nearest;           // unused when Beyond is set
  std::string_view Beyond;  // the value's text in the error, if any
};
const DoubleCase kDoubleCases[] = {
    {"0.1", 0.1L, 0.1, ""},
    {"-0.0", -0.0L, -0.0, ""},
    {"DBL_MAX", DBL_MAX, DBL_MAX, ""},
    {"just below the overflow tie",
     std::nextafter((2.0L - 0x1p-53L) * 0x1p1023L, 0.0L), DBL_MAX, ""},
    {"the overflow tie", (2.0L - 0x1p-53L) * 0x1p1023L, 0,
     "1.7976931348623158079e308"},
    {"-the overflow tie", -(2.0L - 0x1p-53L) * 0x1p1023L, 0,
     "-1.7976931348623158079e308"},
    {"1e400", std::strtold("1e400", nullptr), 0, "1e400"},
    {"-1e4000", std::strtold("-1e4000", nullptr), 0, "-1e4000"},
    {"largest extended", std::numeric_limits<long double>::max(), 0,
     "1.189731495357231765e4932"},
    // Ties go to the even neighbour, and anything above a tie goes up.
    {"1 + 2^-53", 1.0L + 0x1p-53L, 1.0, ""},
    {"1 + 3 * 2^-53", 1.0L + 0x3p-53L, 1.0 + 0x1p-51, ""},
    {"1 + 2^-53 + 2^-63", 1.0L + 0x1p-53L + 0x1p-63L, 1.0 + 0x1p-52, ""},
    {"2 - 2^-54", 2.0L - 0x1p-54L, 2.0, ""},  // a tie up to the next binade
    {"-(1 + 2^-53)", -(1.0L + 0x1p-53L), -1.0, ""},
    // Subnormal doubles: the unit is 2^-1074.
    {"2^-1074", 0x1p-1074L, 0x1p-1074, ""},
    {"2^-1075", 0x1p-1075L, 0.0, ""},  // a tie down to zero
    {"2^-1075 + 2^-1100", 0x1p-1075L + 0x1p-1100L, 0x1p-1074, ""},
    {"3 * 2^-1075", 0x3p-1075L, 0x1p-1073, ""},  // a tie to 2 units
    {"-2^-1076", -0x1p-1076L, -0.0, ""},
    {"DBL_MIN - 2^-1075", static_cast<long double>(DBL_MIN) - 0x1p-1075L,
     DBL_MIN, ""},  // a tie up into the normals
    {"2^-1030 + 2^-1080", 0x1p-1030L + 0x1p-1080L, 0x1p-1030, ""},
    {"least extended", std::numeric_limits<long double>::denorm_min(), 0.0, ""},
    {"unnormal 3", ExtendedOf(false, 16383 + 63, 3), 3.0, ""},
    {"unnormal 2^-1074", ExtendedOf(false, 16383 - 1074 + 63, 1), 0x1p-1074,
     ""},
    {"pseudo-denormal", ExtendedOf(true, 0, std::uint64_t{1} << 63), -0.0, ""},
    {"unnormal 2^1037", ExtendedOf(false, 16383 + 1100, 1), 0,
     "1.4726702160792091916e312"},
};

TEST(TypedGet, DoublesNearestTiesToEven) {
  for (const DoubleCase& c : kDoubleCases) {
    SCOPED_TRACE(c.Label);
    auto list = zu_test::List();
    list->AppendChild(Number(c.Value));
    if (!c.Beyond.empty()) ExpectReadsBack(c.Beyond, c.Value);
    const std::string expected =
        c.Beyond.empty() ? Show(c.Nearest)
                         : "error: entry 0 holds " + std::string(c.Beyond) +
                               ", beyond the range of double";
    EXPECT_EQ(Outcome([&] { return list->GetDouble(0); }), expected);
  }
}

TEST(TypedGet, DoubleNaNAndInfinitiesPass) {
  auto list = zu_test::List();
  list->AppendChild(Number(kInf));
  list->AppendChild(Number(-kInf));
  list->AppendChild(Number(-std::numeric_limits<long double>::quiet_NaN()));
  list->AppendChild(Number(std::numeric_limits<long double>::signaling_NaN()));
  list->AppendChild(Number(ExtendedOf(false, 0x7FFF, 1)));  // pseudo-NaN
  list->AppendChild(Number(ExtendedOf(true, 0x7FFF, 0)));   // pseudo-infinity
  EXPECT_EQ(list->GetDouble(0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(list->GetDouble(1), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*list->GetDouble(2)));
  EXPECT_TRUE(std::signbit(*list->GetDouble(2)));
  EXPECT_TRUE(std::isnan(*list->GetDouble(3)));
  EXPECT_TRUE(std::isnan(*list->GetDouble(4)));
  EXPECT_EQ(list->GetDouble(5), -std::numeric_limits<double>::infinity());
}

// Against the FPU's own narrowing under the default rounding mode, over
// random values across the double range, normal and subnormal.
TEST(TypedGet, DoublesMatchTheHardwareNarrowing) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  std::mt19937_64 random(1616);
  auto list = zu_test::List();
  list->AppendChild(Number(0));
  auto* number = static_cast<zu::TzuJSONnumber*>(list->ChildAt(0));
  for (int i = 0; i < 100000; ++i) {
    const auto exponent = static_cast<int>(random() % 2200) - 1130;
    // Low mantissa bits often zero or at a tie, where rounding is decided.
    std::uint64_t mantissa = random() | (std::uint64_t{1} << 63);
    if (i % 3 == 0) mantissa &= ~std::uint64_t{0x3FF};
    const long double value =
        std::ldexp(static_cast<long double>(mantissa), exponent - 63) *
        (i % 2 == 0 ? 1 : -1);
    if (std::fabs(value) >= (2.0L - 0x1p-53L) * 0x1p1023L) continue;
    number->FNumber = value;
    const auto expected = static_cast<double>(value);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*list->GetDouble(0)),
              std::bit_cast<std::uint64_t>(expected))
        << zu_test::Bits(value);
  }
}

// The caller's rounding mode changes nothing.
TEST(TypedGet, DoublesIgnoreTheRoundingMode) {
  const long double values[] = {0.1L, -0.1L, 1.0L + 0x1p-60L,
                                -(1.0L + 0x1p-60L), 0x1p-1070L + 0x1p-1090L};
  auto list = zu_test::List();
  for (const long double v : values) list->AppendChild(Number(v));
  std::vector<double> nearest;
  nearest.reserve(std::size(values));
  for (std::int32_t i = 0; i < list->ChildCount(); ++i) {
    nearest.push_back(*list->GetDouble(i));
  }
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    std::vector<double> read;
    read.reserve(std::size(values));
    for (std::int32_t i = 0; i < list->ChildCount(); ++i) {
      read.push_back(*list->GetDouble(i));
    }
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(read, nearest) << mode;
  }
  EXPECT_EQ(nearest[0], 0.1);
  EXPECT_EQ(nearest[2], 1.0);
}

// GetNumber gives the bits as stored, encodings the FPU never makes and a
// signaling NaN included.
TEST(TypedGet, NumberBitForBit) {
  const long double values[] = {
      0.1L,
      -0.0L,
      ExtendedOf(false, 16383 + 63, 5),             // unnormal
      ExtendedOf(true, 0, std::uint64_t{1} << 63),  // pseudo-denormal
      ExtendedOf(false, 0x7FFF, 1),                 // pseudo-NaN
      std::numeric_limits<long double>::signaling_NaN(),
      std::numeric_limits<long double>::denorm_min(),
  };
  for (const long double v : values) {
    SCOPED_TRACE(zu_test::Bits(v));
    TzuJSONobject object(/*indexed=*/false);
    object.AddField(u"v", Number(v));
    const std::optional<long double> read = object.GetNumber("v");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(zu_test::Bits(*read), zu_test::Bits(v));
    EXPECT_EQ(zu_test::Bits(object.GetNumber("v", 1.0L)), zu_test::Bits(v));
  }
}

}  // namespace
