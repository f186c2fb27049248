// Value access, lookups by key and by name, and the typed accessors.
#include "uZuJSON/nodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "node_builders.h"
#include "scoped_separator.h"
#include "zu/exceptions.h"
#include "zu/text.h"
#include "zu/variant.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;
using zu::TzuJSONbase;
using zu::TzuJSONobject;
using zu::TzuJSONobjectmethod;
using zu::Variant;
using zu::VariantKind;
using zu_test::Boolean;
using zu_test::Member;
using zu_test::Number;
using zu_test::ScanForName;
using zu_test::String;

// The whole message expected with zu::EInvalidCast. The tests match it with StrEq, so a change of
// even one letter in the library's wording fails the member and accessor tests below.
constexpr const char* kInvalidCast = "Invalid class typecast";

// The number a node holds, for comparing which node a lookup found.
std::optional<long double> NumberOf(const TzuJSONbase* node) {
  // dynamic_cast on a null pointer gives null, so an absent node and a node of another class both
  // end as nullopt. A lookup that finds nothing thus fails the comparison with its expected number
  // instead of crashing the test.
  const auto* number = dynamic_cast<const zu::TzuJSONnumber*>(node);
  if (number == nullptr) return std::nullopt;
  return number->FNumber;
}

// Reads the names through NameAt, which throws zu::EInvalidCast at a child that is no member. Use
// it on objects that hold members alone; an absent entry would give an empty name.
std::vector<std::u16string> Names(const TzuJSONobject& obj) {
  std::vector<std::u16string> names;
  names.reserve(static_cast<std::size_t>(obj.ChildCount()));
  for (std::int32_t i = 0; i < obj.ChildCount(); ++i) {
    names.push_back(obj.NameAt(i));
  }
  return names;
}

// ---- ReadValue and WriteValue ---------------------------------------------

TEST(ReadValue, NodesWithoutAValueGiveNull) {
  // The member holds the number 1 and still has to read as Null: a member node does not pass the
  // read on to its value.
  std::unique_ptr<TzuJSONbase> nodes[] = {
      std::make_unique<TzuJSONbase>(),
      std::make_unique<zu::TzuJSONnull>(),
      std::make_unique<zu::TzuJSONlist>(),
      std::make_unique<TzuJSONobject>(true),
      Member(u"m", Number(1)),
      std::make_unique<zu::TzuJSONcustomlist>(),
  };
  for (const auto& node : nodes) {
    SCOPED_TRACE(node->KindName());
    // The variant starts as text, so a ReadValue that returned without touching it would leave
    // OleStr and fail the check.
    Variant value = Variant::OleStr(u"replaced");
    node->ReadValue(value);
    EXPECT_EQ(value.Kind(), VariantKind::Null);
  }
}

// One variant serves all the reads, so each one also has to replace what the read before it left,
// kind and payload together. It starts as Integer 9, which the empty text must turn into OleStr.
TEST(ReadValue, ScalarNodes) {
  Variant value = Variant::Integer(9);
  String(u"")->ReadValue(value);  // an empty text, not Null
  ASSERT_EQ(value.Kind(), VariantKind::OleStr);
  EXPECT_EQ(value.OleStrPayload(), u"");
  String(u"h\u00E9")->ReadValue(value);
  EXPECT_EQ(value.OleStrPayload(), u"h\u00E9");

  struct FlagCase {
    std::uint8_t Flag;
    std::int64_t Payload;
  };
  // True reads as -1, with all bits set, whatever non-zero flag the node holds: 1, 2 and 255 give
  // the same payload.
  for (const FlagCase c :
       {FlagCase{0, 0}, FlagCase{1, -1}, FlagCase{2, -1}, FlagCase{255, -1}}) {
    SCOPED_TRACE(static_cast<int>(c.Flag));
    Boolean(c.Flag)->ReadValue(value);
    ASSERT_EQ(value.Kind(), VariantKind::Boolean);
    EXPECT_EQ(value.IntPayload(), c.Payload);
  }
}

// Neighbouring doubles just above 1 lie 2^-52 apart, so 2^-53 is exactly half a step. The cases
// need a long double with a 64-bit mantissa, whose last bit at 1 is worth 2^-63: it can hold the
// ties themselves and the values one bit to either side of them.
TEST(ReadValue, NumberNarrowsToTheNearestDouble) {
  const double one_up = std::nextafter(1.0, 2.0);  // 1 + 2^-52
  const double two_up = std::nextafter(one_up, 2.0);
  const long double max = DBL_MAX;
  struct NarrowCase {
    const char* Label;
    long double Value;
    double Expected;
  };
  // In a tie the double with an even last bit wins. 1 + 2^-53 lies between 1 and one_up and goes
  // down to 1, while 1 + 3 * 2^-53 lies between one_up and two_up and goes up to two_up. One more
  // bit, 2^-63, takes the first tie up to one_up. A value too small for a double becomes 0 without
  // an exception, and an infinity passes through.
  const NarrowCase cases[] = {
      {"exact", 1.5L, 1.5},
      {"tie to even below", 1.0L + 0x1p-53L, 1.0},
      {"tie to even above", 1.0L + 3 * 0x1p-53L, two_up},
      {"above the tie", 1.0L + 0x1p-53L + 0x1p-63L, one_up},
      {"below the tie", 1.0L + 0x1p-53L - 0x1p-63L, 1.0},
      {"negative tie", -(1.0L + 0x1p-53L), -1.0},
      {"third", 1.0L / 3.0L, 1.0 / 3.0},
      {"largest", max, DBL_MAX},
      // Half a unit in the last place would overflow; just below it rounds
      // down to the largest double.
      {"just under the overflow", max + 0x1p970L - 0x1p960L, DBL_MAX},
      {"too small for a double", 1e-4000L, 0.0},
      {"infinity", std::numeric_limits<long double>::infinity(),
       std::numeric_limits<double>::infinity()},
  };
  for (const NarrowCase& c : cases) {
    SCOPED_TRACE(c.Label);
    Variant value;
    Number(c.Value)->ReadValue(value);
    ASSERT_EQ(value.Kind(), VariantKind::Double);
    EXPECT_EQ(value.FloatPayload(), c.Expected);
  }
  // NaN has its own check because it compares unequal even to itself, so the EXPECT_EQ of the
  // table could not hold for it.
  Variant value;
  Number(std::numeric_limits<long double>::quiet_NaN())->ReadValue(value);
  EXPECT_TRUE(std::isnan(value.FloatPayload()));
}

TEST(ReadValue, NumberBeyondTheDoubleRangeOverflows) {
  // Held as a long double so that max * 2 stays finite; in double arithmetic it would already be
  // infinity, which ReadValue accepts. The first case, max + 2^970, is the exact tie above the
  // largest double. The last bit of DBL_MAX is odd, so the tie rounds up to 2^1024, out of range.
  const long double max = DBL_MAX;
  for (const long double beyond : {max + 0x1p970L, max * 2, -max * 2,
                                   std::numeric_limits<long double>::max()}) {
    SCOPED_TRACE(static_cast<double>(beyond / 0x1p1000L));
    auto number = Number(beyond);
    Variant value = Variant::OleStr(u"kept");
    EXPECT_THAT([&] { number->ReadValue(value); },
                ThrowsMessage<zu::EOverflow>(StrEq("Floating point overflow")));
    EXPECT_EQ(value.Kind(), VariantKind::OleStr);  // nothing was given
    EXPECT_EQ(number->FNumber, beyond);
  }
}

// Conversions between text and numbers follow the process-wide decimal separator. GoogleTest
// builds a new fixture for each test, so the point is set before the body runs and the previous
// separator comes back when the fixture is destroyed.
class WriteValueTest : public testing::Test {
 protected:
  zu_test::ScopedDecimalSeparator FSeparator{'.'};
};

TEST_F(WriteValueTest, NumberTakesTheValueAsADouble) {
  struct NumberCase {
    const char* Label;
    Variant Value;
    long double Expected;
  };
  // Currency counts ten-thousandths, so 125000 is 12.5. Empty counts as 0 here, whereas Null is
  // refused in the next test. The last case expects the double nearest to a third, widened again,
  // and not 1.0L / 3.0L.
  const NumberCase cases[] = {
      {"true", Variant::Boolean(true), -1.0L},
      {"false", Variant::Boolean(false), 0.0L},
      {"Empty", Variant(), 0.0L},
      {"text", Variant::OleStr(u"12.5"), 12.5L},
      {"byte text", Variant::String("-3e2"), -300.0L},
      {"Integer", Variant::Integer(-7), -7.0L},
      {"Currency", Variant::Currency(125000), 12.5L},
      {"Date", Variant::Date(2.25), 2.25L},
      // Through a double: a third loses its 80-bit digits.
      {"Double", Variant::Double(1.0 / 3.0),
       static_cast<long double>(1.0 / 3.0)},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.Label);
    zu::TzuJSONnumber number;
    // None of the expected values is 42, so a WriteValue that stored nothing would show in every
    // case.
    number.FNumber = 42.0L;
    number.WriteValue(c.Value);
    EXPECT_EQ(number.FNumber, c.Expected);
  }
}

// The conversion has to succeed before anything is stored. Each node starts with a known value and
// must still hold it after the exception.
TEST_F(WriteValueTest, FailuresKeepTheOldValue) {
  struct FailCase {
    const char* Label;
    Variant Value;
    const char* Message;
  };
  // "1,5" fails because the fixture has made the point the decimal separator. An empty text is an
  // error as well, unlike an Empty variant, which gives 0.
  const FailCase number_cases[] = {
      {"abc", Variant::OleStr(u"abc"),
       "Could not convert variant of type (OleStr) into type (Double)"},
      {"empty text", Variant::OleStr(u""),
       "Could not convert variant of type (OleStr) into type (Double)"},
      {"byte text", Variant::String("1,5"),
       "Could not convert variant of type (String) into type (Double)"},
      {"Null", Variant::Null(),
       "Could not convert variant of type (Null) into type (Double)"},
  };
  for (const FailCase& c : number_cases) {
    SCOPED_TRACE(c.Label);
    zu::TzuJSONnumber number;
    number.FNumber = 42.0L;
    EXPECT_THAT([&] { number.WriteValue(c.Value); },
                ThrowsMessage<zu::EVariantTypeCastError>(StrEq(c.Message)));
    EXPECT_EQ(number.FNumber, 42.0L);
  }
  // "1e999" is a well-formed number, but lies beyond the largest double, about 1.8e308. It raises
  // another exception class than the table's cases, hence the separate check.
  zu::TzuJSONnumber number;
  number.FNumber = 42.0L;
  EXPECT_THAT([&] { number.WriteValue(Variant::OleStr(u"1e999")); },
              ThrowsMessage<zu::EVariantOverflowError>(
                  StrEq("Overflow while converting variant of type (OleStr) "
                        "into type (Double)")));
  EXPECT_EQ(number.FNumber, 42.0L);

  const FailCase flag_cases[] = {
      {"Null", Variant::Null(),
       "Could not convert variant of type (Null) into type (Boolean)"},
      {"maybe", Variant::OleStr(u"maybe"),
       "Could not convert variant of type (OleStr) into type (Boolean)"},
      {"byte text", Variant::String(""),
       "Could not convert variant of type (String) into type (Boolean)"},
  };
  for (const FailCase& c : flag_cases) {
    SCOPED_TRACE(c.Label);
    // WriteValue stores 1 or 0, so a flag that is still 2 afterwards shows that nothing was
    // written at all.
    auto flag = Boolean(2);
    EXPECT_THAT([&] { flag->WriteValue(c.Value); },
                ThrowsMessage<zu::EVariantTypeCastError>(StrEq(c.Message)));
    EXPECT_EQ(flag->FFlag, 2);
  }
}

TEST_F(WriteValueTest, StringTakesTheValueAsText) {
  struct StringCase {
    const char* Label;
    Variant Value;
    std::u16string Expected;
  };
  // Null gives an empty text here, though a number and a boolean both refuse it. The byte 0x80
  // becomes U+20AC, the euro sign, as in Windows-1252.
  const StringCase cases[] = {
      {"Null", Variant::Null(), u""},
      {"Empty", Variant(), u""},
      {"true", Variant::Boolean(true), u"True"},
      {"Integer", Variant::Integer(-7), u"-7"},
      {"Double", Variant::Double(0.5), u"0.5"},
      {"OleStr", Variant::OleStr(u"\u4E2D"), u"\u4E2D"},
      {"String", Variant::String("\x80"), u"\u20AC"},  // through the code page
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // Starting from "old" makes the Null and Empty cases prove that the text is cleared and not
    // merely left alone.
    auto text = String(u"old");
    text->WriteValue(c.Value);
    EXPECT_EQ(text->FText, c.Expected);
  }
}

TEST_F(WriteValueTest, BooleanStoresOneOrZero) {
  struct FlagCase {
    const char* Label;
    Variant Value;
    std::uint8_t Expected;
  };
  // Truth is a test against zero without truncation: 0.25 gives 1, though its integer part is 0.
  // The words are matched whatever their case, as "TRUE" shows.
  const FlagCase cases[] = {
      {"Integer 2", Variant::Integer(2), 1},
      {"Integer 0", Variant::Integer(0), 0},
      {"text false", Variant::OleStr(u"false"), 0},
      {"text TRUE", Variant::String("TRUE"), 1},
      {"Double", Variant::Double(0.25), 1},
      {"Empty", Variant(), 0},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // Starting from 0 catches a missing store of 1. Starting from 7 catches a missing store of 0,
    // and also a true flag left at its old non-zero value instead of being set to 1.
    for (const std::uint8_t start : {std::uint8_t{0}, std::uint8_t{7}}) {
      auto flag = Boolean(start);
      flag->WriteValue(c.Value);
      EXPECT_EQ(flag->FFlag, c.Expected);
    }
  }
  // Integer 2 is stored as 1 and reads back as -1, so a boolean node does not hand back the number
  // it was given.
  auto flag = Boolean(0);
  flag->WriteValue(Variant::Integer(2));
  Variant value;
  flag->ReadValue(value);
  EXPECT_EQ(value.IntPayload(), -1);
}

// Writing to these nodes neither throws nor changes them. The checks after the loop look inside
// the list, the object and the member, because their reading as Null would not reveal a lost
// child.
TEST_F(WriteValueTest, NodesWithoutAValueIgnoreIt) {
  zu::TzuJSONlist list;
  list.AppendChild(Number(1));
  TzuJSONobject obj(true);
  obj.AddField(u"a", 1);
  auto member = Member(u"m", Number(5));
  zu::TzuJSONnull null;
  TzuJSONbase base;
  for (const Variant& v : {Variant::Null(), Variant::Integer(3),
                           Variant::OleStr(u"x"), Variant::Boolean(true)}) {
    SCOPED_TRACE(std::string(v.KindName()));
    TzuJSONbase* const nodes[] = {&list, &obj, member.get(), &null, &base};
    for (TzuJSONbase* node : nodes) {
      node->WriteValue(v);
      Variant read;
      node->ReadValue(read);
      EXPECT_EQ(read.Kind(), VariantKind::Null);
    }
  }
  EXPECT_EQ(list.ChildCount(), 1);
  EXPECT_EQ(NumberOf(list.ChildAt(0)), 1.0L);
  EXPECT_EQ(obj.ChildCount(), 1);
  EXPECT_EQ(NumberOf(obj.FieldByName(u"a")), 1.0L);
  EXPECT_EQ(member->FMemberName, u"m");
  EXPECT_EQ(NumberOf(member->FMemberValue.get()), 5.0L);
}

// ---- Lookup ---------------------------------------------------------------

struct ListLookupCase {
  const char* Label;
  Variant Key;
  int Expected;  // a position; -1 absent; -2 the list itself
  // When set, Lookup must throw zu::EVariantOverflowError with this text, and Expected is not
  // looked at; such cases put 0 there.
  const char* OverflowMessage = nullptr;
  // When true, Lookup must throw zu::EInvalidOp. It is tested after OverflowMessage, which has to
  // be null for this flag to count.
  bool InvalidOp = false;
};

TEST(Lookup, ListTakesNumericKeysAsPositions) {
  zu::TzuJSONlist list;
  for (const char16_t* name : {u"a", u"b", u"c"})
    list.AppendChild(String(name));
  // A fractional key goes to the nearest integer, and a half to the even one: 1.5 and 2.5 both
  // give 2, and 0.5 gives 0. So -0.4 reaches position 0, while 3.4 becomes 3, one past the end of
  // this list of three. True is -1 as a number and therefore finds nothing, whereas false is 0 and
  // finds the first child.
  const ListLookupCase cases[] = {
      {"Integer 1", Variant::Integer(1), 1},
      {"Double 1.5", Variant::Double(1.5), 2},
      {"Double 2.5", Variant::Double(2.5), 2},
      {"Double 3.4", Variant::Double(3.4), -1},
      {"Double -0.4", Variant::Double(-0.4), 0},
      {"Double -1", Variant::Double(-1.0), -1},
      {"true", Variant::Boolean(true), -1},
      {"false", Variant::Boolean(false), 0},
      {"Currency 1.5", Variant::Currency(15000), 2},
      {"Int64 1", Variant::Int64(1), 1},
      {"Single 0.5", Variant::Single(0.5f), 0},
      {"Byte 2", Variant::Byte(2), 2},
      {"text 1", Variant::OleStr(u"1"), -2},
      {"byte text 1", Variant::String("1"), -2},
      {"Null", Variant::Null(), -2},
      {"Empty", Variant(), -2},
      {"Date", Variant::Date(1.0), -2},  // a date is no number
      {"Double 1e10", Variant::Double(1e10), 0,
       "Overflow while converting variant of type (Double) into type "
       "(Integer)"},
      {"Int64 2^40", Variant::Int64(1LL << 40), 0,
       "Overflow while converting variant of type (Int64) into type "
       "(Integer)"},
      {"LongWord max", Variant::LongWord(4294967295u), 0,
       "Overflow while converting variant of type (LongWord) into type "
       "(Integer)"},
      {"Double NaN", Variant::Double(std::numeric_limits<double>::quiet_NaN()),
       0, nullptr, true},
      {"Double 1e19", Variant::Double(1e19), 0, nullptr, true},
  };
  for (const ListLookupCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // The failures differ by size. 1e10, 2^40 and 4294967295 fit in 64 bits but exceed the largest
    // 32-bit integer, 2147483647, and count as overflow. 1e19 lies beyond 2^63, about 9.22e18, and
    // is an invalid operation, as NaN is.
    if (c.OverflowMessage != nullptr) {
      EXPECT_THAT(
          [&] { (void)list.Lookup(c.Key); },
          ThrowsMessage<zu::EVariantOverflowError>(StrEq(c.OverflowMessage)));
    } else if (c.InvalidOp) {
      EXPECT_THAT([&] { (void)list.Lookup(c.Key); },
                  ThrowsMessage<zu::EInvalidOp>(
                      StrEq("Invalid floating point operation")));
    } else if (c.Expected == -2) {
      // A key that is no number leaves the lookup where it is: the list itself comes back, not
      // null, even for the text "1".
      EXPECT_EQ(list.Lookup(c.Key), &list);
    } else {
      EXPECT_EQ(list.Lookup(c.Key), list.ChildAt(c.Expected));
      // The comparison above would also pass if Lookup and ChildAt both gave null, so a position
      // within the list is checked for a real node too.
      if (c.Expected >= 0) {
        EXPECT_NE(list.Lookup(c.Key), nullptr);
      }
    }
  }
}

// A member node does not open to its value, not even for its own name "m". The key 1e10 would
// throw on a list; here it is never converted, so no exception comes.
TEST(Lookup, ScalarAndMemberNodesReturnThemselves) {
  auto number = Number(3);
  auto member = Member(u"m", Number(1));
  for (const Variant& key :
       {Variant::Null(), Variant::Integer(0), Variant::OleStr(u"m"),
        Variant::Double(1e10)}) {  // not even converted
    SCOPED_TRACE(std::string(key.KindName()));
    EXPECT_EQ(number->Lookup(key), number.get());
    EXPECT_EQ(member->Lookup(key), member.get());
  }
}

// ---- object member access, indexed and plain -------------------------------

// Every answer by name is the same with or without the name index.
class ObjectAccess : public testing::TestWithParam<bool> {
 protected:
  zu_test::ScopedDecimalSeparator FSeparator{'.'};
};

// testing::Bool() gives false and true, so each TEST_P below runs twice. GetParam() goes to the
// object's constructor, where true asks for the name index and false leaves searches to a scan.
INSTANTIATE_TEST_SUITE_P(IndexedAndPlain, ObjectAccess, testing::Bool());

TEST_P(ObjectAccess, LookupByTextAndByPosition) {
  TzuJSONobject obj(GetParam());
  obj.AddField(u"x", 1);
  obj.AddField(u"y", "s");
  obj.AddField(u"x", 2);
  // A text key gives the value inside the member, and for the repeated name "x" that of the first
  // member, 1 and not 2.
  EXPECT_EQ(NumberOf(obj.Lookup(Variant::OleStr(u"x"))), 1.0L);
  EXPECT_EQ(obj.Lookup(Variant::String("y")), obj.FieldByName(u"y"));
  // The line above compares two lookups with each other and would pass if both gave null.
  EXPECT_NE(obj.Lookup(Variant::String("y")), nullptr);
  EXPECT_EQ(obj.Lookup(Variant::OleStr(u"X")), nullptr);
  EXPECT_EQ(obj.Lookup(Variant::OleStr(u"z")), nullptr);
  // A numeric key gives the member node, not its value.
  EXPECT_EQ(obj.Lookup(Variant::Integer(0)), obj.ChildAt(0));
  // Position 2 holds the second "x", which no text key can reach: by name the first one answers.
  EXPECT_EQ(obj.Lookup(Variant::Double(2.0)), obj.ChildAt(2));
  EXPECT_EQ(obj.Lookup(Variant::Integer(3)), nullptr);
  EXPECT_EQ(obj.Lookup(Variant::Null()), &obj);
  EXPECT_EQ(obj.Lookup(Variant::Date(0.0)), &obj);
  EXPECT_THROW((void)obj.Lookup(Variant::Double(1e10)),
               zu::EVariantOverflowError);
}

TEST_P(ObjectAccess, RepeatedNamesFindTheFirstMember) {
  TzuJSONobject obj(GetParam());
  obj.AddField(u"a", 1);
  obj.AddField(u"a", 2);
  EXPECT_EQ(obj.IndexOfName(u"a"), 0);
  // FieldAt takes the name at the position and then looks that name up, so position 1 gives the
  // value of the first "a". IntAt and NamedChildAt follow the same path. The second member's own
  // value, 2, is reached through ChildAt and FMemberValue.
  EXPECT_EQ(NumberOf(obj.FieldAt(1)), 1.0L);
  EXPECT_EQ(NumberOf(obj.FieldByName(u"a")), 1.0L);
  const auto* second = dynamic_cast<TzuJSONobjectmethod*>(obj.ChildAt(1));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(NumberOf(second->FMemberValue.get()), 2.0L);
  EXPECT_EQ(obj.NameAt(1), u"a");
  EXPECT_EQ(obj.IntAt(1), 1);
  std::string name;
  EXPECT_EQ(NumberOf(obj.NamedChildAt(1, name)), 1.0L);
  EXPECT_EQ(name, "a");
}

TEST_P(ObjectAccess, NamesAreExactCodeUnits) {
  TzuJSONobject obj(GetParam());
  obj.AddField(u"A", 1);
  obj.AddField(u"a", 2);
  obj.AddField(u"\u00E9", 3);
  obj.AddField(u"e\u0301", 4);  // the same letter, decomposed: another name
  obj.AddField(u"ab", 5);
  EXPECT_EQ(obj.IndexOfName(u"a"), 1);
  EXPECT_EQ(obj.IndexOfName(u"A"), 0);
  EXPECT_EQ(obj.IndexOfName(u"\u00E9"), 2);
  EXPECT_EQ(obj.IndexOfName(u"e\u0301"), 3);
  EXPECT_EQ(obj.IndexOfName(u"ab"), 4);
  // The explicit length keeps the NUL in the view; a plain literal would end at it and match "a".
  // A name must agree in length as well as in its units.
  EXPECT_EQ(obj.IndexOfName(std::u16string_view(u"a\0", 2)), -1);
  EXPECT_EQ(obj.IndexOfName(u""), -1);
  EXPECT_EQ(obj.FieldByName(u"b"), nullptr);
}

TEST_P(ObjectAccess, EmptyNameIsNotReachedByPosition) {
  TzuJSONobject obj(GetParam());
  obj.AddField(u"", 7);
  obj.AddField(u"b", 8);
  EXPECT_EQ(obj.NameAt(0), u"");
  // An empty name is also what NameAt gives for a position out of range, and FieldAt gives nothing
  // in either case. A member named "" is reached by position only through ChildAt.
  EXPECT_EQ(obj.FieldAt(0), nullptr);
  EXPECT_NE(obj.ChildAt(0), nullptr);
  EXPECT_EQ(obj.IntAt(0), 0);  // the default: FieldAt gives nothing
  // By name it is found all the same.
  EXPECT_EQ(obj.IndexOfName(u""), 0);
  EXPECT_EQ(NumberOf(obj.FieldByName(u"")), 7.0L);
  EXPECT_EQ(NumberOf(obj.FieldAt(1)), 8.0L);
}

TEST_P(ObjectAccess, PositionsOutOfRange) {
  TzuJSONobject obj(GetParam());
  obj.AddField(u"a", 1);
  // The object has one member, so 1 is the first position past the end. None of these positions
  // throws: every accessor falls back to its default.
  for (const std::int32_t position : {-1, 1, 1000}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(obj.NameAt(position), u"");
    EXPECT_EQ(obj.FieldAt(position), nullptr);
    // The out parameter starts non-empty to show that it is cleared when there is no entry. When
    // the entry is of the wrong class, the call throws and the parameter keeps its text, as a
    // later test checks.
    std::string name = "stale";
    EXPECT_EQ(obj.NamedChildAt(position, name), nullptr);
    EXPECT_EQ(name, "");
    EXPECT_EQ(obj.IntAt(position), 0);
    EXPECT_EQ(obj.DoubleAt(position), 0.0);
    EXPECT_EQ(obj.StringAt(position), "");
    EXPECT_EQ(obj.WideStringAt(position), u"");
    EXPECT_FALSE(obj.BooleanAt(position));
  }
}

TEST_P(ObjectAccess, NamedChildAtNarrowsTheName) {
  TzuJSONobject obj(GetParam());
  obj.AddField(u"h\u00E9\u20AC\u4E2D", 1);
  std::string name;
  EXPECT_EQ(NumberOf(obj.NamedChildAt(0, name)), 1.0L);
  // Each of the four characters gives one byte: U+00E9 becomes E9, U+20AC becomes 80, and U+4E2D,
  // which the code page lacks, becomes a question mark.
  EXPECT_EQ(name, "h\xE9\x80?");
}

TEST_P(ObjectAccess, RemoveChildKeepsLookupsExact) {
  TzuJSONobject obj(GetParam());
  for (const char16_t* name : {u"a", u"b", u"c", u"d"}) {
    // The value is the code of the name's letter, 97 for "a" up to 100 for "d", so it tells which
    // member a search really reached after entries have moved.
    obj.AddField(name, static_cast<std::int32_t>(name[0]));
  }
  obj.RemoveChild(1);  // a, b, c, d -> a, d, c
  EXPECT_THAT(Names(obj), testing::ElementsAre(u"a", u"d", u"c"));
  EXPECT_EQ(obj.IndexOfName(u"b"), -1);
  EXPECT_EQ(obj.FieldByName(u"b"), nullptr);
  EXPECT_EQ(obj.IndexOfName(u"d"), 1);
  EXPECT_EQ(NumberOf(obj.FieldByName(u"d")), static_cast<long double>('d'));
  EXPECT_EQ(NumberOf(obj.FieldAt(1)), static_cast<long double>('d'));
  EXPECT_EQ(obj.IndexOfName(u"c"), 2);

  obj.RemoveChild(2);  // the last one: a, d
  EXPECT_EQ(obj.IndexOfName(u"c"), -1);
  // A stale index would name position 3 or 2, past the end of the list.
  EXPECT_EQ(obj.Lookup(Variant::OleStr(u"c")), nullptr);
  EXPECT_EQ(obj.IndexOfName(u"d"), 1);
  // Positions outside the list are ignored, without an exception; the count stays at 2.
  obj.RemoveChild(5);
  obj.RemoveChild(-1);
  EXPECT_EQ(obj.ChildCount(), 2);

  // Adding after a removal enters the new member too.
  obj.AddField(u"e", 5);
  // The second "a" goes to the end with the value 6, but the first member keeps the name: the
  // search must still give 97.
  obj.AddField(u"a", 6);
  EXPECT_EQ(obj.IndexOfName(u"e"), 2);
  EXPECT_EQ(NumberOf(obj.FieldByName(u"a")), static_cast<long double>('a'));
  if (GetParam()) {
    // Asks the index itself as well, since the object's searches could be right while the index
    // held a wrong position.
    EXPECT_EQ(obj.NameIndex().Find(u"d"), 1);
    EXPECT_EQ(obj.NameIndex().Find(u"b"), -1);
  }
}

// An object emptied by removals rebuilds an empty index: the report of an
// empty tree, its root the sentinel; the first member added afterwards starts
// the index's storage again. An unindexed object's index stays empty
// throughout.
TEST_P(ObjectAccess, EmptiedObjectHasAnEmptyIndexAndTakesNewMembers) {
  TzuJSONobject obj(GetParam());
  obj.AddField(u"a", 1);
  obj.AddField(u"b", 2);
  // The first removal moves "b" from position 1 into the gap at 0, so the second call removes "b"
  // and leaves nothing.
  obj.RemoveChild(0);
  obj.RemoveChild(0);
  EXPECT_EQ(obj.IndexOfName(u"b"), -1);
  EXPECT_EQ(obj.NameIndex().Report(), "Balanced tree root node level is 0");
  EXPECT_EQ(obj.NameIndex().Root(), obj.NameIndex().Sentinel());
  obj.AddField(u"c", 3);
  obj.AddField(u"", 4);
  EXPECT_EQ(obj.IndexOfName(u"c"), 0);
  EXPECT_EQ(obj.IndexOfName(u""), 1);
  EXPECT_EQ(NumberOf(obj.FieldByName(u"")), 4.0L);
  // A plain object finds "c" by scanning its children and enters nothing in the index, so Find
  // gives -1 there although IndexOfName has just given 0.
  EXPECT_EQ(obj.NameIndex().Find(u"c"), GetParam() ? 0 : -1);
  EXPECT_EQ(obj.NameIndex().Report(),
            GetParam() ? "Balanced tree root node level is 1"
                       : "Balanced tree root node level is 0");
}

TEST_P(ObjectAccess, RemovingTheFirstOfARepeatedNameFindsTheNext) {
  TzuJSONobject obj(GetParam());
  obj.AddField(u"a", 1);
  obj.AddField(u"b", 2);
  obj.AddField(u"a", 3);
  obj.AddField(u"c", 4);
  obj.RemoveChild(0);  // c, b, a
  // "c" has moved from 3 to 0 to fill the gap. An index that kept its old entry for "a" would
  // still name position 0, where "c" now stands, so the search has to reach the other "a" at 2.
  EXPECT_EQ(obj.IndexOfName(u"a"), 2);
  EXPECT_EQ(NumberOf(obj.FieldByName(u"a")), 3.0L);
  EXPECT_EQ(obj.IndexOfName(u"c"), 0);
}

TEST_P(ObjectAccess, ReplaceChildKeepsLookupsExact) {
  TzuJSONobject obj(GetParam());
  obj.AddField(u"a", 1);
  obj.AddField(u"b", 2);
  obj.AddField(u"a", 3);
  std::unique_ptr<TzuJSONbase> replacement = Member(u"z", Number(9));
  // std::move merely offers the pointer. ReplaceChild empties it when it takes the node and leaves
  // it filled when the position is out of range, as the last part of this test shows.
  obj.ReplaceChild(0, std::move(replacement));
  EXPECT_EQ(replacement, nullptr);  // the object took it
  EXPECT_EQ(obj.IndexOfName(u"z"), 0);
  EXPECT_EQ(obj.IndexOfName(u"a"), 2);  // the other "a" is now the first
  EXPECT_EQ(NumberOf(obj.FieldByName(u"a")), 3.0L);

  // The very node already there: nothing changes, and it is not freed.
  std::unique_ptr<TzuJSONbase> same(obj.ChildAt(1));
  // For the moment both the object and this pointer own the node. ReplaceChild must notice that it
  // is the same one: freeing the old entry would leave the object with a dangling child.
  obj.ReplaceChild(1, std::move(same));
  EXPECT_EQ(same, nullptr);
  EXPECT_EQ(obj.NameAt(1), u"b");
  EXPECT_EQ(NumberOf(obj.FieldByName(u"b")), 2.0L);

  // Out of range: the caller keeps the node.
  std::unique_ptr<TzuJSONbase> outsider = Member(u"q", Number(0));
  // Position 3 equals the child count. Replacing needs an existing entry, so this does not append.
  obj.ReplaceChild(3, std::move(outsider));
  ASSERT_NE(outsider, nullptr);
  EXPECT_EQ(obj.IndexOfName(u"q"), -1);
}

TEST_P(ObjectAccess, ChildrenThatAreNoMembersAreNeverReadAsMembers) {
  TzuJSONobject obj(GetParam());
  obj.AddField(u"a", 1);
  obj.AddField(u"b", 2);
  obj.AddField(u"a", 3);
  obj.AddField(u"c", 4);
  // After these three edits the children are: 0 a null node, 1 absent, 2 "a" with 3, 3 "c" with 4,
  // and 4 a string. Searches by name have to step over 0, 1 and 4, while access by position throws
  // at 0 and 4.
  obj.ReplaceChild(0, std::make_unique<zu::TzuJSONnull>());  // no member
  obj.ReplaceChild(1, nullptr);                              // absent
  obj.AppendChild(String(u"loose"));  // appended directly: no member either

  EXPECT_EQ(obj.IndexOfName(u"a"), 2);
  EXPECT_EQ(obj.IndexOfName(u"b"), -1);
  EXPECT_EQ(obj.IndexOfName(u"loose"), -1);
  EXPECT_EQ(NumberOf(obj.FieldByName(u"a")), 3.0L);

  for (const std::int32_t position : {0, 4}) {
    SCOPED_TRACE(position);
    EXPECT_THAT([&] { (void)obj.NameAt(position); },
                ThrowsMessage<zu::EInvalidCast>(StrEq(kInvalidCast)));
    EXPECT_THAT([&] { (void)obj.FieldAt(position); },
                ThrowsMessage<zu::EInvalidCast>(StrEq(kInvalidCast)));
    std::string name = "kept";
    EXPECT_THAT([&] { (void)obj.NamedChildAt(position, name); },
                ThrowsMessage<zu::EInvalidCast>(StrEq(kInvalidCast)));
    EXPECT_EQ(name, "kept");
    EXPECT_THAT([&] { (void)obj.IntAt(position); },
                ThrowsMessage<zu::EInvalidCast>(StrEq(kInvalidCast)));
  }
  // The absent entry has no name, so it reads as nothing.
  EXPECT_EQ(obj.NameAt(1), u"");
  EXPECT_EQ(obj.FieldAt(1), nullptr);
  EXPECT_FALSE(obj.BooleanAt(1));
  std::string name = "stale";
  EXPECT_EQ(obj.NamedChildAt(1, name), nullptr);
  EXPECT_EQ(name, "");
}

TEST_P(ObjectAccess, IndexOfChildFindsMembersNotValues) {
  TzuJSONobject obj(GetParam());
  obj.AddField(u"a", 1);
  obj.AddField(u"b", 2);
  EXPECT_EQ(obj.IndexOfChild(obj.ChildAt(1)), 1);
  // FieldByName gives the value node, which belongs to the member and is no entry of the child
  // list itself.
  EXPECT_EQ(obj.IndexOfChild(obj.FieldByName(u"b")), -1);
  zu::TzuJSONnull stranger;
  EXPECT_EQ(obj.IndexOfChild(&stranger), -1);
}

// ---- typed accessors ------------------------------------------------------

enum class Accessor { kInt, kDouble, kString, kWideString, kBoolean };

// The class checks below loop over this table. A new accessor has to be added here as well as to
// the three switches that follow, or it goes untested.
constexpr Accessor kAccessors[] = {Accessor::kInt, Accessor::kDouble,
                                   Accessor::kString, Accessor::kWideString,
                                   Accessor::kBoolean};

// Calls one accessor and throws away what it gives.
void Read(const zu::TzuJSONcustomlist& list, Accessor accessor,
          std::int32_t position) {
  switch (accessor) {
    case Accessor::kInt:
      (void)list.IntAt(position);
      break;
    case Accessor::kDouble:
      (void)list.DoubleAt(position);
      break;
    case Accessor::kString:
      (void)list.StringAt(position);
      break;
    case Accessor::kWideString:
      (void)list.WideStringAt(position);
      break;
    case Accessor::kBoolean:
      (void)list.BooleanAt(position);
      break;
  }
}

// True when the accessor gives its default at `position`.
bool GivesDefault(const zu::TzuJSONcustomlist& list, Accessor accessor,
                  std::int32_t position) {
  // A default looks the same as a stored zero, empty text or false, so true here does not prove
  // that the entry is missing. The class checks rely on this for entries of the accepted class
  // that hold such a value.
  switch (accessor) {
    case Accessor::kInt:
      return list.IntAt(position) == 0;
    case Accessor::kDouble:
      return list.DoubleAt(position) == 0.0;
    case Accessor::kString:
      return list.StringAt(position).empty();
    case Accessor::kWideString:
      return list.WideStringAt(position).empty();
    case Accessor::kBoolean:
      return !list.BooleanAt(position);
  }
  // Reached for a value outside the enumeration; a new enumerator without a case would end here
  // and fail the tests as false.
  return false;
}

// Positions: 0 number, 1 string, 2 boolean, 3 null, 4 list, 5 absent.
// The class each accessor accepts, as a position.
int AcceptedPosition(Accessor accessor) {
  switch (accessor) {
    case Accessor::kInt:
    case Accessor::kDouble:
      return 0;
    case Accessor::kString:
    case Accessor::kWideString:
      return 1;
    case Accessor::kBoolean:
      return 2;
  }
  return -1;
}

// The order must match the positions AcceptedPosition returns. The number is 0, the text empty and
// the flag false, so the accepted class passes GivesDefault too.
std::vector<std::unique_ptr<TzuJSONbase>> ChildrenOfEachClass() {
  std::vector<std::unique_ptr<TzuJSONbase>> children;
  children.push_back(Number(0));
  children.push_back(String(u""));
  children.push_back(Boolean(0));
  children.push_back(std::make_unique<zu::TzuJSONnull>());
  children.push_back(std::make_unique<zu::TzuJSONlist>());
  return children;
}

TEST(TypedAccessors, ClassChecksAndDefaultsOnAList) {
  zu::TzuJSONlist list;
  for (auto& child : ChildrenOfEachClass()) list.AppendChild(std::move(child));
  list.AppendChild(Number(0));
  // Replacing with a null pointer leaves the entry counted but empty, so position 5 lies within
  // the list and yet holds no node.
  list.ReplaceChild(5, nullptr);  // an absent entry
  for (const Accessor accessor : kAccessors) {
    SCOPED_TRACE(static_cast<int>(accessor));
    for (std::int32_t position = 0; position < 5; ++position) {
      SCOPED_TRACE(position);
      if (position == AcceptedPosition(accessor)) {
        EXPECT_TRUE(GivesDefault(list, accessor, position));  // holds zero
      } else {
        EXPECT_THAT([&] { Read(list, accessor, position); },
                    ThrowsMessage<zu::EInvalidCast>(StrEq(kInvalidCast)));
      }
    }
    // An absent entry, the first position past the end and a negative one are treated alike: the
    // default comes back and nothing is thrown.
    for (const std::int32_t position : {5, 6, -1}) {
      SCOPED_TRACE(position);
      EXPECT_TRUE(GivesDefault(list, accessor, position));
    }
  }
}

TEST(TypedAccessors, ClassChecksAndDefaultsOnAnObject) {
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed);
    TzuJSONobject obj(indexed);
    // The names must be distinct and not empty, because access by position in an object goes
    // through the name. A repeated one would read the first member again, and an empty one would
    // give the default instead of the class check.
    const char16_t* names[] = {u"n", u"s", u"b", u"z", u"l"};
    int i = 0;
    for (auto& child : ChildrenOfEachClass()) {
      obj.AddField(names[i++], std::move(child));
    }
    for (const Accessor accessor : kAccessors) {
      SCOPED_TRACE(static_cast<int>(accessor));
      for (std::int32_t position = 0; position < 5; ++position) {
        SCOPED_TRACE(position);
        if (position == AcceptedPosition(accessor)) {
          EXPECT_TRUE(GivesDefault(obj, accessor, position));
        } else {
          EXPECT_THAT([&] { Read(obj, accessor, position); },
                      ThrowsMessage<zu::EInvalidCast>(StrEq(kInvalidCast)));
        }
      }
      EXPECT_TRUE(GivesDefault(obj, accessor, 5));
      EXPECT_TRUE(GivesDefault(obj, accessor, -1));
    }
  }
}

TEST(TypedAccessors, ValuesOnAListAndAnObject) {
  zu_test::ScopedDecimalSeparator point('.');
  zu::TzuJSONlist list;
  list.AppendChild(Number(1.0L / 3.0L));
  list.AppendChild(String(u"h\u00E9\u4E2D"));
  list.AppendChild(Boolean(2));
  TzuJSONobject obj(true);
  obj.AddField(u"n", Number(1.0L / 3.0L));
  obj.AddField(u"s", String(u"h\u00E9\u4E2D"));
  obj.AddField(u"b", Boolean(2));
  // The accessors are called through the common base class, so the same checks cover the list's
  // way to an entry and the object's way through the name.
  const zu::TzuJSONcustomlist* const nodes[] = {&list, &obj};
  for (const zu::TzuJSONcustomlist* node : nodes) {
    SCOPED_TRACE(node->KindName());
    EXPECT_EQ(node->DoubleAt(0), 1.0 / 3.0);  // narrowed to a double
    EXPECT_EQ(node->IntAt(0), 0);
    EXPECT_EQ(node->WideStringAt(1), u"h\u00E9\u4E2D");
    EXPECT_EQ(node->StringAt(1), "h\xE9?");  // through the code page
    EXPECT_TRUE(node->BooleanAt(2));
  }
}

TEST(TypedAccessors, IntAtTruncatesAndKeepsTheLow32Bits) {
  struct IntCase {
    long double Value;
    std::int32_t Expected;
  };
  // The fraction is dropped towards zero, then the low 32 bits of the 64-bit integer are read as a
  // signed number. 2^31 becomes the smallest 32-bit integer, and 2^32 + 1 leaves 1. 7 * 2^32 +
  // 5.75 leaves 5, and 2^63 - 1024 ends in FFFFFC00, which is -1024.
  const IntCase cases[] = {
      {2.9L, 2},
      {-2.9L, -2},
      {0.5L, 0},
      {-0.5L, 0},
      {2147483647.0L, 2147483647},
      {2147483648.0L, -2147483647 - 1},
      {4294967297.0L, 1},
      {-4294967297.0L, -1},
      {4294967296.0L * 7 + 5.75L, 5},
      // The smallest 64-bit integer: its low 32 bits are all zero.
      {-9223372036854775808.0L, 0},
      {9223372036854774784.0L, -1024},  // the largest double below 2^63
  };
  zu::TzuJSONlist list;
  TzuJSONobject obj(true);
  for (const IntCase& c : cases) {
    list.AppendChild(Number(c.Value));
    // Builds "na", "nb" and so on from the current child count. Distinct names are needed because
    // IntAt on an object finds the value by name: with one shared name, every position would read
    // the first number.
    obj.AddField(u"n" + std::u16string(
                            1, static_cast<char16_t>(u'a' + obj.ChildCount())),
                 Number(c.Value));
  }
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(std::size(cases));
       ++i) {
    SCOPED_TRACE(static_cast<double>(cases[i].Value));
    EXPECT_EQ(list.IntAt(i), cases[i].Expected);
    EXPECT_EQ(obj.IntAt(i), cases[i].Expected);
  }
}

TEST(TypedAccessors, IntAtAndDoubleAtFailures) {
  const long double beyond_double = static_cast<long double>(DBL_MAX) * 4;
  zu::TzuJSONlist list;
  // 2^63 is the first positive value that no longer fits a signed 64-bit integer, though -2^63
  // still does, as the test above shows. Infinity and NaN fail with the same exception.
  list.AppendChild(Number(9223372036854775808.0L));  // 2^63
  list.AppendChild(Number(-1e19L));
  list.AppendChild(Number(std::numeric_limits<long double>::infinity()));
  list.AppendChild(Number(std::numeric_limits<long double>::quiet_NaN()));
  list.AppendChild(Number(beyond_double));
  for (std::int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_THAT([&] { (void)list.IntAt(i); },
                ThrowsMessage<zu::EInvalidOp>(
                    StrEq("Invalid floating point operation")));
  }
  // The exception differs from the one above because the value is narrowed to a double first, and
  // that step already overflows before any integer is made.
  EXPECT_THAT([&] { (void)list.IntAt(4); },
              ThrowsMessage<zu::EOverflow>(StrEq("Floating point overflow")));
  EXPECT_THAT([&] { (void)list.DoubleAt(4); },
              ThrowsMessage<zu::EOverflow>(StrEq("Floating point overflow")));
  EXPECT_EQ(list.DoubleAt(0), 9223372036854775808.0);
  EXPECT_TRUE(std::isinf(list.DoubleAt(2)));
}

// ---- the name index against a plain scan, over random edits ---------------

// What NameAt gives, or "<cast>" when it throws EInvalidCast.
std::u16string NameOrCast(const TzuJSONobject& obj, std::int32_t position) {
  // Turns the exception into a value, so that two objects can be compared with a plain equality
  // whether they give a name or throw. No name drawn in the tests may be "<cast>".
  try {
    return obj.NameAt(position);
  } catch (const zu::EInvalidCast&) {
    return u"<cast>";
  }
}

// What FieldAt gives as the number of its node (-1 for none), or -2 when it
// throws EInvalidCast.
long double FieldAtOrCast(const TzuJSONobject& obj, std::int32_t position) {
  // The members in the model runs hold numbers from 1 upwards, so -1 and -2 cannot be mistaken for
  // one of them.
  try {
    const std::optional<long double> value = NumberOf(obj.FieldAt(position));
    return value.value_or(-1.0L);
  } catch (const zu::EInvalidCast&) {
    return -2.0L;
  }
}

// One entry of the model of an object's child list: an absent entry, a null
// node, or a member with its name and the number it holds.
struct ModelEntry {
  // Name and Id count for kMember alone. An entry of another kind may still carry values in them,
  // so What has to be tested first.
  enum Kind { kAbsent, kNull, kMember } What;
  std::u16string Name;
  long double Id;
};

// Gives the same text as the overload for ModelEntry when the two agree, which the detach step
// compares directly: a member "a" holding 3 is "a=3.000000" in both. A change of format has to be
// made in both.
std::string Describe(const TzuJSONbase* child) {
  if (child == nullptr) return "absent";
  const auto* member = dynamic_cast<const TzuJSONobjectmethod*>(child);
  if (member == nullptr) return child->KindName();
  const std::optional<long double> value = NumberOf(member->FMemberValue.get());
  return zu::WideToAnsi(member->FMemberName) + "=" +
         (value ? std::to_string(static_cast<double>(*value)) : "-");
}

std::string Describe(const ModelEntry& entry) {
  switch (entry.What) {
    case ModelEntry::kAbsent:
      return "absent";
    case ModelEntry::kNull:
      // Has to be the word KindName gives for a null node, because the other overload takes its
      // text from there.
      return "jsNull";
    case ModelEntry::kMember:
      break;
  }
  return zu::WideToAnsi(entry.Name) + "=" +
         std::to_string(static_cast<double>(entry.Id));
}

// Whether `child` is what `entry` describes; cheaper than comparing the
// descriptions, which only the failure messages need.
bool Matches(const TzuJSONbase* child, const ModelEntry& entry) {
  // The absent entry is settled first, since Kind() below needs a node.
  if (child == nullptr) return entry.What == ModelEntry::kAbsent;
  const auto* member = dynamic_cast<const TzuJSONobjectmethod*>(child);
  if (member == nullptr) {
    return entry.What == ModelEntry::kNull &&
           child->Kind() == zu::TzuJSONkind::jsNull;
  }
  // An optional without a number equals no Id, so a member whose value is missing or is no number
  // does not match.
  return entry.What == ModelEntry::kMember &&
         member->FMemberName == entry.Name &&
         NumberOf(member->FMemberValue.get()) == entry.Id;
}

// The model's answer to a search by name: the first member that has it. Testing What matters,
// because a null node put in by InsertChild keeps the drawn name in its model entry.
std::int32_t ModelFind(const std::vector<ModelEntry>& model,
                       std::u16string_view name) {
  for (std::size_t i = 0; i < model.size(); ++i) {
    if (model[i].What == ModelEntry::kMember && model[i].Name == name) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

// Random edits on an indexed and a plain object side by side, checked against
// the model and a scan after every step. `names` are the names drawn. With
// `only_new_edits`, half the steps add a member and the others are the
// order-keeping edits and the edits by name, none of the designed removals
// that mark the index stale, and the objects stay below `cap` entries: with
// many names, most of them are then held by one member, or by a few.
void RunNameIndexModel(std::uint32_t seed,
                       const std::vector<std::u16string>& names,
                       bool only_new_edits, std::int32_t cap) {
  // Searched for after the edits as a name that is not there, so no caller may put it among
  // `names`.
  const std::u16string never = u"zz";
  // std::mt19937 gives the same sequence for a seed with every standard library. Taking the
  // remainder keeps the draws the same too, which std::uniform_int_distribution does not promise,
  // so a failing step can be repeated anywhere.
  std::mt19937 rng(seed);
  auto pick = [&rng](std::uint32_t n) {
    return static_cast<std::int32_t>(rng() % n);
  };
  TzuJSONobject indexed(true);
  TzuJSONobject plain(false);
  // The order the edits must leave, kept apart from both objects.
  std::vector<ModelEntry> model;
  // Whether the index has been brought up to date since the last edit that
  // marks it stale: the order-keeping edits must then keep it exact without
  // a rebuild, so it is read directly as well as through IndexOfName.
  bool index_current = true;
  // Gives the numbers that tell members of one name apart. The same id goes into both objects and
  // the model; whole numbers this small are exact in a long double.
  long double next_id = 1;
  const auto model_insert = [&model](std::int32_t position, ModelEntry entry) {
    model.insert(model.begin() + position, std::move(entry));
  };
  // A failed ASSERT returns from this function, so the run stops at the first step that goes
  // wrong, and the trace gives its number.
  for (int step = 0; step < 6000; ++step) {
    SCOPED_TRACE(step);
    const std::int32_t count = indexed.ChildCount();
    ASSERT_EQ(plain.ChildCount(), count);
    ASSERT_EQ(static_cast<std::int32_t>(model.size()), count);
    // Below 45 a step adds, 45 to 69 removes with RemoveChild, 70 to 94 replaces, and 95 to 99
    // does nothing. From 100 on, op % 10 picks one of the order-keeping edits. With
    // only_new_edits, op is either 0 or at least 100, so the three groups in between are not
    // drawn.
    int op = only_new_edits ? (pick(2) == 0 ? 0 : 100 + pick(100)) : pick(200);
    // 100 % 10 is 0, the EraseChild case. Its position may still fall outside the list, and then
    // the count stays as it was.
    if (count >= cap && op < 45) op = 100;  // full: an erasure instead
    const std::u16string& name =
        names[static_cast<std::size_t>(pick(names.size()))];
    const std::u16string& other =
        names[static_cast<std::size_t>(pick(names.size()))];
    // An empty object gets an addition whatever was drawn, and about one addition in four comes
    // this way instead of through AddField.
    if ((op < 45 || count == 0) && pick(4) == 0) {
      // AppendChild, which enters no name: a member whose name an earlier
      // one has leaves the index exact, though the index never heard of it;
      // a new name is entered by hand, as the caller must; a null node
      // takes a position and no name.
      const long double id = next_id++;
      if (pick(6) == 0) {
        ASSERT_EQ(indexed.AppendChild(std::make_unique<zu::TzuJSONnull>()),
                  count);
        ASSERT_EQ(plain.AppendChild(std::make_unique<zu::TzuJSONnull>()),
                  count);
        model.push_back({ModelEntry::kNull, {}, id});
      } else {
        // Asked before the entry joins the model; afterwards the answer would be yes for any name.
        const bool repeated = ModelFind(model, name) >= 0;
        ASSERT_EQ(indexed.AppendChild(Member(name, Number(id))), count);
        ASSERT_EQ(plain.AppendChild(Member(name, Number(id))), count);
        // (A stale index takes it too; its rebuild starts afresh.)
        if (!repeated) (void)indexed.FNameIndex.Insert(name, count);
        model.push_back({ModelEntry::kMember, name, id});
      }
    } else if (op < 45 || count == 0) {
      const long double id = next_id++;
      ASSERT_EQ(indexed.AddField(name, Number(id)), count);
      ASSERT_EQ(plain.AddField(name, Number(id)), count);
      model.push_back({ModelEntry::kMember, name, id});
    } else if (op < 70) {
      // The designed removal: the last entry fills the gap, the index goes
      // stale.
      const std::int32_t position = pick(count + 2) - 1;  // -1 to count
      indexed.RemoveChild(position);
      plain.RemoveChild(position);
      if (position >= 0 && position < count) {
        // The last entry is copied over the gap and then dropped from the end, which is the order
        // RemoveChild must leave: a, b, c, d without position 1 becomes a, d, c. For the last
        // position the entry is copied onto itself and dropped.
        model[position] = model.back();
        model.pop_back();
        // Set only when an entry really went. From here until the next round of searches the index
        // may lag behind and is not read directly.
        index_current = false;
      }
    } else if (op < 95) {
      const std::int32_t position = pick(count + 2) - 1;
      const int what = pick(10);
      // Of the ten draws, 0 to 5 give a member, 6 a null node, 7 and 8 an absent entry, and 9 the
      // node already in place. With 9 and a position out of range there is no such node, so the
      // branch below offers a null pointer.
      if (what == 9 && position >= 0 && position < count) {
        // The very node already there.
        std::unique_ptr<TzuJSONbase> same_indexed(indexed.ChildAt(position));
        std::unique_ptr<TzuJSONbase> same_plain(plain.ChildAt(position));
        indexed.ReplaceChild(position, std::move(same_indexed));
        plain.ReplaceChild(position, std::move(same_plain));
        // The pointers must come back empty: had ReplaceChild left them filled, they would free
        // nodes the objects still hold at the end of this block.
        ASSERT_EQ(same_indexed, nullptr);
        ASSERT_EQ(same_plain, nullptr);
      } else {
        const long double id = next_id++;
        ModelEntry entry{ModelEntry::kAbsent, {}, id};
        if (what < 6) entry = {ModelEntry::kMember, name, id};
        if (what == 6) entry.What = ModelEntry::kNull;
        // Called once for each object, because each must own its node; one node cannot sit in
        // both.
        auto make = [&entry]() -> std::unique_ptr<TzuJSONbase> {
          if (entry.What == ModelEntry::kMember) {
            return Member(entry.Name, Number(entry.Id));
          }
          if (entry.What == ModelEntry::kNull) {
            return std::make_unique<zu::TzuJSONnull>();
          }
          return nullptr;  // an absent entry
        };
        indexed.ReplaceChild(position, make());
        plain.ReplaceChild(position, make());
        if (position >= 0 && position < count) {
          model[position] = entry;
          index_current = false;
        }
      }
    } else if (op < 100) {
      // A pause: nothing changes.
    } else {
      // The order-keeping edits and the edits by name.
      const std::int32_t position = pick(count + 3) - 1;  // -1 to count + 1
      // For edits that need an existing entry. An insertion may also go to position `count`, the
      // end, so the insertion cases test their own range.
      const bool in_range = position >= 0 && position < count;
      const long double id = next_id++;
      switch (op % 10) {
        case 0: {
          indexed.EraseChild(position);
          plain.EraseChild(position);
          // The later entries move down by one and keep their order, unlike after RemoveChild.
          // index_current is left alone here and in the cases below: these edits have to correct
          // the index themselves.
          if (in_range) model.erase(model.begin() + position);
          break;
        }
        case 1: {
          std::unique_ptr<TzuJSONbase> from_indexed =
              indexed.DetachChild(position);
          std::unique_ptr<TzuJSONbase> from_plain = plain.DetachChild(position);
          if (in_range) {
            // The detached nodes are compared with the model before its entry is erased. They
            // belong to the two local pointers and are freed when the case ends.
            ASSERT_EQ(Describe(from_indexed.get()), Describe(model[position]));
            ASSERT_EQ(Describe(from_plain.get()), Describe(model[position]));
            model.erase(model.begin() + position);
          } else {
            ASSERT_EQ(from_indexed, nullptr);
            ASSERT_EQ(from_plain, nullptr);
          }
          break;
        }
        case 2:
        case 3: {
          // A member, a null node (no name enters) or a null pointer
          // (refused).
          const int what = pick(8);
          ModelEntry entry{ModelEntry::kMember, name, id};
          if (what == 6) entry.What = ModelEntry::kNull;
          auto make = [&]() -> std::unique_ptr<TzuJSONbase> {
            if (what == 7) return nullptr;
            if (what == 6) return std::make_unique<zu::TzuJSONnull>();
            return Member(name, Number(id));
          };
          // A null pointer is refused at any position, and a refused insertion gives -1. Otherwise
          // the position asked for comes back, the end included.
          const bool taken = what != 7 && position >= 0 && position <= count;
          const std::int32_t expected = taken ? position : -1;
          ASSERT_EQ(indexed.InsertChild(position, make()), expected);
          ASSERT_EQ(plain.InsertChild(position, make()), expected);
          if (taken) model_insert(position, entry);
          break;
        }
        case 4: {
          // Only a member has a name to change, so a null node or an absent entry within range
          // gives false, as a position out of range does.
          const bool renamed =
              in_range && model[position].What == ModelEntry::kMember;
          ASSERT_EQ(indexed.RenameFieldAt(position, other), renamed);
          ASSERT_EQ(plain.RenameFieldAt(position, other), renamed);
          if (renamed) model[position].Name = other;
          break;
        }
        case 5: {
          // The edits by name act on the first member that has it. The new name is drawn from the
          // same list, so it may equal the old one or the name of another member, before or after
          // this one.
          const std::int32_t first = ModelFind(model, name);
          ASSERT_EQ(indexed.RenameField(name, other), first >= 0);
          ASSERT_EQ(plain.RenameField(name, other), first >= 0);
          if (first >= 0) model[first].Name = other;
          break;
        }
        case 6: {
          const std::int32_t first = ModelFind(model, name);
          ASSERT_EQ(indexed.RemoveField(name), first >= 0);
          ASSERT_EQ(plain.RemoveField(name), first >= 0);
          if (first >= 0) model.erase(model.begin() + first);
          break;
        }
        case 7: {
          const std::int32_t first = ModelFind(model, name);
          const std::optional<long double> expected =
              first >= 0 ? std::optional(model[first].Id) : std::nullopt;
          // DetachField hands back the value node without its member, so its number is read
          // directly. No such name gives a null pointer, which reads as nullopt.
          ASSERT_EQ(NumberOf(indexed.DetachField(name).get()), expected);
          ASSERT_EQ(NumberOf(plain.DetachField(name).get()), expected);
          if (first >= 0) model.erase(model.begin() + first);
          break;
        }
        case 8: {
          const bool taken = position >= 0 && position <= count;
          const std::int32_t expected = taken ? position : -1;
          ASSERT_EQ(indexed.InsertField(position, name, Number(id)), expected);
          ASSERT_EQ(plain.InsertField(position, name, Number(id)), expected);
          if (taken) model_insert(position, {ModelEntry::kMember, name, id});
          break;
        }
        default: {
          const std::int32_t first = ModelFind(model, name);
          // SetField gives a known name a new value at its old position and appends an unknown
          // one, whose position is then the count before the call.
          const std::int32_t expected = first >= 0 ? first : count;
          ASSERT_EQ(indexed.SetField(name, Number(id)), expected);
          ASSERT_EQ(plain.SetField(name, Number(id)), expected);
          if (first >= 0) {
            model[first].Id = id;
          } else {
            model.push_back({ModelEntry::kMember, name, id});
          }
          break;
        }
      }
    }
    // The order, entry by entry, in both objects.
    ASSERT_EQ(indexed.ChildCount(), static_cast<std::int32_t>(model.size()));
    ASSERT_EQ(plain.ChildCount(), static_cast<std::int32_t>(model.size()));
    // Both objects are compared entry by entry after each step, so a wrong order shows at the edit
    // that caused it and not in some later search.
    for (std::size_t i = 0; i < model.size(); ++i) {
      const auto at = static_cast<std::int32_t>(i);
      ASSERT_TRUE(Matches(indexed.ChildAt(at), model[i]))
          << i << ": " << Describe(indexed.ChildAt(at)) << " for "
          << Describe(model[i]);
      ASSERT_TRUE(Matches(plain.ChildAt(at), model[i]))
          << i << ": " << Describe(plain.ChildAt(at)) << " for "
          << Describe(model[i]);
    }
    if (index_current) {
      // Kept in place: read without the rebuild a search would do.
      for (const std::u16string& known : names) {
        ASSERT_EQ(indexed.FNameIndex.Find(known), ModelFind(model, known))
            << zu::WideToAnsi(known) << " after op " << op;
      }
    }
    // Sometimes several edits pass before the next question.
    if (pick(3) == 0) continue;
    // The expected position comes from two sources that do not use the index: a scan of the plain
    // object and the model. IndexOfName has to agree with both in either object.
    for (const std::u16string& known : names) {
      const std::int32_t expected = ScanForName(plain, known);
      ASSERT_EQ(expected, ModelFind(model, known));
      ASSERT_EQ(ScanForName(indexed, known), expected);
      ASSERT_EQ(indexed.IndexOfName(known), expected);
      ASSERT_EQ(plain.IndexOfName(known), expected);
      const std::optional<long double> value =
          NumberOf(indexed.FieldByName(known));
      ASSERT_EQ(value, NumberOf(plain.FieldByName(known)));
      if (expected >= 0) {
        const auto* member =
            dynamic_cast<const TzuJSONobjectmethod*>(plain.ChildAt(expected));
        // Ties the value found by name to the member at the expected position, so the two objects
        // cannot pass by agreeing on a wrong value.
        ASSERT_EQ(value, NumberOf(member->FMemberValue.get()));
      } else {
        ASSERT_EQ(value, std::nullopt);
      }
    }
    index_current = true;  // the searches brought it up to date
    ASSERT_EQ(indexed.IndexOfName(never), -1);
    ASSERT_EQ(plain.IndexOfName(never), -1);
    // Runs from -1 up to the child count, so one position out of range is asked at each end.
    for (std::int32_t position = -1; position <= indexed.ChildCount();
         ++position) {
      ASSERT_EQ(NameOrCast(indexed, position), NameOrCast(plain, position));
      const long double field = FieldAtOrCast(plain, position);
      ASSERT_EQ(FieldAtOrCast(indexed, position), field);
      // By hand: the value of the first member with the name at the position.
      const std::u16string at_name = NameOrCast(plain, position);
      long double expected = -1.0L;
      if (at_name == u"<cast>") {
        expected = -2.0L;
      } else if (!at_name.empty()) {
        // The scan cannot come back empty here: at_name was read from a member of this object, so
        // at least that member has it.
        const auto* first = dynamic_cast<const TzuJSONobjectmethod*>(
            plain.ChildAt(ScanForName(plain, at_name)));
        expected = NumberOf(first->FMemberValue.get()).value_or(-1.0L);
      }
      ASSERT_EQ(field, expected);
    }
  }
  // The run has to end with entries left, as an object that stayed empty would have tested little.
  EXPECT_GT(indexed.ChildCount(), 0);
}

TEST(NameIndexModel, IndexedAndPlainObjectsAgreeOverRandomEdits) {
  // The seven names include the empty one, a pair that differs in case, one that is the start of
  // another, and two with the same letters in another order. So few names over 6000 steps are
  // repeated often, and a cap of 2^30 is out of reach.
  RunNameIndexModel(20240611, {u"", u"a", u"b", u"A", u"ab", u"\u00E9", u"ba"},
                    /*only_new_edits=*/false, /*cap=*/1 << 30);
}

// Names mostly held by one member each: a name the index never saw twice
// leaves it with its member, and every way a second member of a name comes
// in (an insertion before or after the first, a rename to it) must be known
// to the next removal.
TEST(NameIndexModel, FewMembersPerNameOverRandomEdits) {
  std::vector<std::u16string> names = {u""};
  for (int i = 0; i < 40; ++i) {
    // The second unit runs from "0" up to "W", 39 code units further, which with the empty name
    // gives 41 names. That is more than the 24 entries at which plain additions stop, so many
    // names are absent at any time.
    names.push_back(u"n" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
  }
  RunNameIndexModel(77, names, /*only_new_edits=*/true, /*cap=*/24);
}

}  // namespace
