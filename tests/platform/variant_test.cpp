/*
 * Checks zu::Variant from construction through copies and moves to its conversions into double,
 * 32-bit integer, Boolean and text, and then the decimal separator those conversions use. The
 * number and Boolean tables pair a value with a result or with an error kind and message; their
 * loops compare directly or hand the call to ExpectFailure. The separator is shared by the whole
 * process, so tests that read or write fractions first install one for their own scope, through
 * the VariantTest fixture or a local object. The last tests change LC_ALL to see which separator
 * the user's locale gives.
 */
#include "zu/variant.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if __has_include(<langinfo.h>)
#include <clocale>
// Turns on the tests at the end, which need newlocale and setenv. Where langinfo.h is absent they
// are not compiled at all, rather than skipped at run time.
#define UZUJSON_TEST_HAVE_NEWLOCALE 1
#endif

#include "scoped_separator.h"
#include "zu/exceptions.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;
using zu::Variant;
using zu::VariantKind;

// NaN compares unequal to itself, so it can serve as an input in the tables below but not as an
// expected result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Tells which exception a conversion must throw. The case structs default to kNo, so a row that
// converts can stop after its expected value.
enum class Fails { kNo, kTypeCast, kOverflow, kInvalidOp };

// Some rows write the message out in full instead of calling this, so a mistake in the wording
// here would show up as a difference between rows.
std::string CastMessage(const char* from, const char* to) {
  return std::string("Could not convert variant of type (") + from +
         ") into type (" + to + ")";
}
std::string OverflowMessage(const char* from, const char* to) {
  return std::string("Overflow while converting variant of type (") + from +
         ") into type (" + to + ")";
}

// Checks that `convert` throws the error `fails` names, with `message`.
template <typename F>
void ExpectFailure(F convert, Fails fails, const std::string& message) {
  // FAIL returns from the function, so a call with kNo ends as a test failure. The matchers take
  // the callable itself and run it, which is why callers pass a lambda: a conversion made in the
  // argument list would throw before the matcher could catch it.
  switch (fails) {
    case Fails::kNo:
      FAIL() << "no failure expected";
      break;
    case Fails::kTypeCast:
      EXPECT_THAT(convert,
                  ThrowsMessage<zu::EVariantTypeCastError>(StrEq(message)));
      break;
    case Fails::kOverflow:
      EXPECT_THAT(convert,
                  ThrowsMessage<zu::EVariantOverflowError>(StrEq(message)));
      break;
    // This error has one fixed text that names no types, so `message` is ignored and rows that
    // expect it leave theirs empty.
    case Fails::kInvalidOp:
      EXPECT_THAT(convert, ThrowsMessage<zu::EInvalidOp>(
                               StrEq("Invalid floating point operation")));
      break;
  }
}

// Every test here reads and writes text with ".", whatever the machine's
// locale; the tests of other separators set theirs.
class VariantTest : public testing::Test {
 protected:
  // As a fixture member it is built before each test body and destroyed after it, so the "." holds
  // for the whole body, including the building of its table.
  zu_test::ScopedDecimalSeparator FSeparator{'.'};
};

TEST(VariantKindName, NamesEveryKind) {
  const std::pair<VariantKind, const char*> names[] = {
      {VariantKind::Empty, "Empty"},       {VariantKind::Null, "Null"},
      {VariantKind::Smallint, "Smallint"}, {VariantKind::Integer, "Integer"},
      {VariantKind::Int64, "Int64"},       {VariantKind::ShortInt, "ShortInt"},
      {VariantKind::Byte, "Byte"},         {VariantKind::Word, "Word"},
      {VariantKind::LongWord, "LongWord"}, {VariantKind::Single, "Single"},
      {VariantKind::Double, "Double"},     {VariantKind::Currency, "Currency"},
      {VariantKind::Date, "Date"},         {VariantKind::Boolean, "Boolean"},
      {VariantKind::OleStr, "OleStr"},     {VariantKind::String, "String"},
  };
  for (const auto& [kind, name] : names) {
    EXPECT_EQ(zu::VariantKindName(kind), name);
  }
}

TEST(Variant, FactoriesSetKindAndPayload) {
  EXPECT_EQ(Variant().Kind(), VariantKind::Empty);
  EXPECT_EQ(Variant::Null().Kind(), VariantKind::Null);
  EXPECT_EQ(Variant::Boolean(true).Kind(), VariantKind::Boolean);
  EXPECT_EQ(Variant::Boolean(true).IntPayload(), -1);  // all 16 bits set
  EXPECT_EQ(Variant::Boolean(false).IntPayload(), 0);
  // The payload is a signed 64-bit number and a LongWord is widened without its sign: with all 32
  // bits set it stays 4294967295 and does not become -1.
  EXPECT_EQ(Variant::LongWord(4294967295u).IntPayload(), 4294967295LL);
  EXPECT_EQ(Variant::ShortInt(-128).IntPayload(), -128);
  // The Currency factory takes the scaled count, in ten-thousandths: 125000 stands for 12.5, and
  // the payload gives the same count back.
  EXPECT_EQ(Variant::Currency(125000).IntPayload(), 125000);
  // The expected value is the float widened to double. Writing 0.1 here would fail, since 0.1f and
  // 0.1 are different numbers once both are doubles.
  EXPECT_EQ(Variant::Single(0.1f).FloatPayload(), static_cast<double>(0.1f));
  EXPECT_EQ(Variant::Date(2.25).Kind(), VariantKind::Date);
  EXPECT_EQ(Variant::OleStr(u"ab").OleStrPayload(), u"ab");
  EXPECT_EQ(Variant::String("ab").StringPayload(), "ab");
  EXPECT_EQ(Variant::Double(1.5).KindName(), "Double");
}

TEST(Variant, CopiesOwnTheirTextAndMovesLeaveEmpty) {
  Variant original = Variant::OleStr(u"first");
  // If the two shared one text, the assignment that follows would change or free what `original`
  // still reads.
  Variant copy = original;
  copy = Variant::OleStr(u"second");  // releases the copied text
  EXPECT_EQ(original.OleStrPayload(), u"first");
  EXPECT_EQ(copy.OleStrPayload(), u"second");

  Variant moved = std::move(copy);
  EXPECT_EQ(moved.OleStrPayload(), u"second");
  // A moved-from Variant is Empty, and reading it is what this test is for.
  // NOLINTNEXTLINE(bugprone-use-after-move)
  EXPECT_EQ(copy.Kind(), VariantKind::Empty);

  Variant target = Variant::String("old");
  // The target holds narrow text and receives wide text, so the move has to replace the kind as
  // well as the payload.
  target = std::move(moved);
  EXPECT_EQ(target.Kind(), VariantKind::OleStr);
  EXPECT_EQ(target.OleStrPayload(), u"second");
  // NOLINTNEXTLINE(bugprone-use-after-move)
  EXPECT_EQ(moved.Kind(), VariantKind::Empty);

  // An assignment that released the old text before reading its source would lose "second" here,
  // and a move that emptied its source afterwards would leave the value Empty. Both forms must
  // notice that source and target are one object.
  Variant& alias = target;
  target = alias;  // self-assignment keeps the value
  EXPECT_EQ(target.OleStrPayload(), u"second");
  target = std::move(alias);
  EXPECT_EQ(target.OleStrPayload(), u"second");

  target = Variant::Integer(3);  // a new kind releases the text
  EXPECT_EQ(target.Kind(), VariantKind::Integer);
  target.Clear();
  EXPECT_EQ(target.Kind(), VariantKind::Empty);

  // Index 99 is the last of the hundred copies and must still have its text after the vector has
  // grown. Index 299 is the last of the 200 entries that resize default-constructs, so it is
  // Empty.
  std::vector<Variant> many(100, Variant::String(std::string(100, 'x')));
  many.resize(300);  // reallocation moves them
  EXPECT_EQ(many[99].StringPayload(), std::string(100, 'x'));
  EXPECT_EQ(many[299].Kind(), VariantKind::Empty);
}

// No kind is both numeric and text, and Empty, Null and Date are neither. Boolean counts as
// numeric, which fits its integer payload of -1 or 0. Code that branches on these two predicates
// therefore needs a third way for the remaining kinds.
TEST(Variant, NumericAndTextKinds) {
  struct ClassCase {
    Variant Value;
    bool Numeric;
    bool Text;
  };
  const ClassCase cases[] = {
      {Variant(), false, false},
      {Variant::Null(), false, false},
      {Variant::Smallint(1), true, false},
      {Variant::Integer(1), true, false},
      {Variant::Int64(1), true, false},
      {Variant::ShortInt(1), true, false},
      {Variant::Byte(1), true, false},
      {Variant::Word(1), true, false},
      {Variant::LongWord(1), true, false},
      {Variant::Single(1), true, false},
      {Variant::Double(1), true, false},
      {Variant::Currency(1), true, false},
      {Variant::Date(1), false, false},  // a date is no number
      {Variant::Boolean(true), true, false},
      {Variant::OleStr(u"1"), false, true},
      {Variant::String("1"), false, true},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(std::string(c.Value.KindName()));
    EXPECT_EQ(c.Value.IsNumeric(), c.Numeric);
    EXPECT_EQ(c.Value.IsText(), c.Text);
  }
}

struct DoubleCase {
  const char* Label;
  Variant Value;
  double Expected;
  Fails Failure = Fails::kNo;
  std::string Message = {};
};

TEST_F(VariantTest, ToDouble) {
  // Text is an optional sign, digits on at least one side of the separator, and an optional
  // exponent that needs digits of its own; blanks, hex and "inf" are refused. The size of the
  // result decides what an extreme exponent means: 100000e-330 is 10^-325, less than half the
  // smallest double (about 4.9e-324), and gives zero, while 1e400 is an overflow. A zero mantissa
  // stays zero whatever its exponent.
  const DoubleCase cases[] = {
      {"Empty", Variant(), 0.0},
      {"Null", Variant::Null(), 0, Fails::kTypeCast,
       "Could not convert variant of type (Null) into type (Double)"},
      {"Smallint", Variant::Smallint(-32768), -32768.0},
      {"Integer", Variant::Integer(2147483647), 2147483647.0},
      // 2^53 + 1 lies halfway between two doubles: the even one, 2^53, wins.
      {"Int64 2^53+1", Variant::Int64(9007199254740993LL), 9007199254740992.0},
      {"Int64 max", Variant::Int64(std::numeric_limits<std::int64_t>::max()),
       9223372036854775808.0},
      {"ShortInt", Variant::ShortInt(-128), -128.0},
      {"Byte", Variant::Byte(255), 255.0},
      {"Word", Variant::Word(65535), 65535.0},
      {"LongWord", Variant::LongWord(4294967295u), 4294967295.0},
      {"Single", Variant::Single(0.1f), 0.100000001490116119384765625},
      {"Double", Variant::Double(-1.5), -1.5},
      {"Currency", Variant::Currency(125000), 12.5},
      {"Currency tiny", Variant::Currency(-1), -0.0001},
      {"Date", Variant::Date(45000.25), 45000.25},
      {"Boolean true", Variant::Boolean(true), -1.0},
      {"Boolean false", Variant::Boolean(false), 0.0},
      {"OleStr 12.5", Variant::OleStr(u"12.5"), 12.5},
      {"OleStr -1e3", Variant::OleStr(u"-1e3"), -1000.0},
      {"OleStr +7", Variant::OleStr(u"+7"), 7.0},
      {"OleStr .5", Variant::OleStr(u".5"), 0.5},
      {"OleStr 5.", Variant::OleStr(u"5."), 5.0},
      {"OleStr 1E-2", Variant::OleStr(u"1E-2"), 0.01},
      {"OleStr 2.5e+1", Variant::OleStr(u"2.5e+1"), 25.0},
      {"OleStr exact 0.1",
       Variant::OleStr(
           u"0.1000000000000000055511151231257827021181583404541015625"),
       0.1},
      {"OleStr leading zeros", Variant::OleStr(u"000123.4500"), 123.45},
      // Far below the smallest double: zero, not an error.
      {"OleStr 1e-400", Variant::OleStr(u"1e-400"), 0.0},
      {"OleStr 100000e-330", Variant::OleStr(u"100000e-330"), 0.0},
      {"OleStr smallest", Variant::OleStr(u"5e-324"),
       std::numeric_limits<double>::denorm_min()},
      {"OleStr max", Variant::OleStr(u"1.7976931348623157e308"),
       std::numeric_limits<double>::max()},
      {"OleStr zero, huge exponent", Variant::OleStr(u"0e99999999999999999999"),
       0.0},
      {"OleStr huge negative exponent",
       Variant::OleStr(u"1e-99999999999999999999"), 0.0},
      {"String", Variant::String("12.5"), 12.5},
      {"OleStr empty", Variant::OleStr(u""), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Double")},
      {"OleStr abc", Variant::OleStr(u"abc"), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Double")},
      {"OleStr blank", Variant::OleStr(u" 1"), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Double")},
      {"OleStr trailing", Variant::OleStr(u"1x"), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Double")},
      {"OleStr sign only", Variant::OleStr(u"-"), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Double")},
      {"OleStr separator only", Variant::OleStr(u"."), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Double")},
      {"OleStr bare exponent", Variant::OleStr(u"1e"), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Double")},
      {"OleStr no mantissa", Variant::OleStr(u"e5"), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Double")},
      {"OleStr comma", Variant::OleStr(u"1,5"), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Double")},
      {"OleStr hex", Variant::OleStr(u"0x10"), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Double")},
      {"OleStr inf", Variant::OleStr(u"inf"), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Double")},
      {"OleStr wide digit", Variant::OleStr(u"\u0131"), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Double")},
      {"String empty", Variant::String(""), 0, Fails::kTypeCast,
       "Could not convert variant of type (String) into type (Double)"},
      {"OleStr 1e400", Variant::OleStr(u"1e400"), 0, Fails::kOverflow,
       "Overflow while converting variant of type (OleStr) into type (Double)"},
      // 10^-21 * 10^330 is 10^309: the digits after the separator count.
      {"OleStr shifted", Variant::OleStr(u"0.000000000000000000001e330"), 0,
       Fails::kOverflow, OverflowMessage("OleStr", "Double")},
      {"OleStr huge exponent", Variant::OleStr(u"1e99999999999999999999"), 0,
       Fails::kOverflow, OverflowMessage("OleStr", "Double")},
      {"String 2e308", Variant::String("-2e308"), 0, Fails::kOverflow,
       OverflowMessage("String", "Double")},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.Label);
    if (c.Failure == Fails::kNo) {
      // The comparison is exact, so text must give the nearest double and not merely a close one.
      // It also takes -0.0 and 0.0 as equal, which is why the sign of a tiny negative text is
      // checked apart, after the loop.
      EXPECT_EQ(c.Value.ToDouble(), c.Expected);
    } else {
      ExpectFailure([&] { (void)c.Value.ToDouble(); }, c.Failure, c.Message);
    }
  }
  // Tiny text keeps its sign.
  EXPECT_TRUE(std::signbit(Variant::OleStr(u"-1e-999").ToDouble()));
  // Checked outside the table because an equality test against NaN fails even when the conversion
  // is right.
  EXPECT_TRUE(std::isnan(Variant::Double(kNaN).ToDouble()));
}

// The same layout as DoubleCase with a 32-bit result. The lowest value is written as -2147483647 -
// 1 in the rows because 2147483648 on its own does not fit an int.
struct IntegerCase {
  const char* Label;
  Variant Value;
  std::int32_t Expected;
  Fails Failure = Fails::kNo;
  std::string Message = {};
};

TEST_F(VariantTest, ToInteger) {
  // Floating values fail in two ways. A result that leaves 32 bits but lies within the signed
  // 64-bit range is an overflow; 2^63 and beyond, infinities and NaN are an invalid operation.
  // Currency rounds by the same rule on its scaled count: 25000 is 2.5 and gives 2, 25001 is
  // 2.5001 and gives 3, and 21474836475000 is 2147483647.5 and overflows. Errors name the kind the
  // value started as, so the text "1e10" reports String and not Double.
  const IntegerCase cases[] = {
      {"Smallint", Variant::Smallint(-32768), -32768},
      {"Integer", Variant::Integer(-2147483647 - 1), -2147483647 - 1},
      {"ShortInt", Variant::ShortInt(-5), -5},
      {"Byte", Variant::Byte(200), 200},
      {"Word", Variant::Word(65535), 65535},
      {"LongWord fits", Variant::LongWord(2147483647u), 2147483647},
      {"LongWord beyond", Variant::LongWord(2147483648u), 0, Fails::kOverflow,
       "Overflow while converting variant of type (LongWord) into type "
       "(Integer)"},
      {"Int64 lowest", Variant::Int64(-2147483648LL), -2147483647 - 1},
      {"Int64 below", Variant::Int64(-2147483649LL), 0, Fails::kOverflow,
       "Overflow while converting variant of type (Int64) into type (Integer)"},
      {"Double 2.5", Variant::Double(2.5), 2},
      {"Double 3.5", Variant::Double(3.5), 4},
      {"Double -2.5", Variant::Double(-2.5), -2},
      {"Double -3.5", Variant::Double(-3.5), -4},
      {"Double -0.5", Variant::Double(-0.5), 0},
      {"Double 0.5", Variant::Double(0.5), 0},
      {"Double 1.5", Variant::Double(1.5), 2},
      {"Double 2.51", Variant::Double(2.51), 3},
      {"Double -2.49", Variant::Double(-2.49), -2},
      {"Double 2147483647.4", Variant::Double(2147483647.4), 2147483647},
      // The tie goes to the even -2147483648, which fits.
      {"Double -2147483648.5", Variant::Double(-2147483648.5), -2147483647 - 1},
      {"Double 2147483647.5", Variant::Double(2147483647.5), 0,
       Fails::kOverflow,
       "Overflow while converting variant of type (Double) into type "
       "(Integer)"},
      {"Double 2147483648", Variant::Double(2147483648.0), 0, Fails::kOverflow,
       OverflowMessage("Double", "Integer")},
      {"Double -2147483649", Variant::Double(-2147483649.0), 0,
       Fails::kOverflow, OverflowMessage("Double", "Integer")},
      {"Double 1e10", Variant::Double(1e10), 0, Fails::kOverflow,
       OverflowMessage("Double", "Integer")},
      // -2^63 still lies in the 64-bit range: an overflow, not invalid.
      {"Double -2^63", Variant::Double(-9223372036854775808.0), 0,
       Fails::kOverflow, OverflowMessage("Double", "Integer")},
      {"Double 2^63", Variant::Double(9223372036854775808.0), 0,
       Fails::kInvalidOp},
      {"Double -1e300", Variant::Double(-1e300), 0, Fails::kInvalidOp},
      {"Double inf", Variant::Double(kInf), 0, Fails::kInvalidOp},
      {"Double NaN", Variant::Double(kNaN), 0, Fails::kInvalidOp},
      {"Single 2.5", Variant::Single(2.5f), 2},
      {"Single 3e9", Variant::Single(3e9f), 0, Fails::kOverflow,
       "Overflow while converting variant of type (Single) into type "
       "(Integer)"},
      {"Currency 2.5", Variant::Currency(25000), 2},
      {"Currency 3.5", Variant::Currency(35000), 4},
      {"Currency -2.5", Variant::Currency(-25000), -2},
      {"Currency -3.5", Variant::Currency(-35000), -4},
      {"Currency 2.5001", Variant::Currency(25001), 3},
      {"Currency -0.5", Variant::Currency(-5000), 0},
      {"Currency -0.5001", Variant::Currency(-5001), -1},
      {"Currency 2147483647.5", Variant::Currency(21474836475000LL), 0,
       Fails::kOverflow,
       "Overflow while converting variant of type (Currency) into type "
       "(Integer)"},
      {"Currency lowest",
       Variant::Currency(std::numeric_limits<std::int64_t>::min()), 0,
       Fails::kOverflow, OverflowMessage("Currency", "Integer")},
      {"Boolean true", Variant::Boolean(true), -1},
      {"Boolean false", Variant::Boolean(false), 0},
      {"Empty", Variant(), 0},
      {"Null", Variant::Null(), 0, Fails::kTypeCast,
       "Could not convert variant of type (Null) into type (Integer)"},
      {"Date", Variant::Date(2.5), 2},
      {"OleStr", Variant::OleStr(u"2.5"), 2},
      {"OleStr -7", Variant::OleStr(u"-7"), -7},
      {"OleStr x", Variant::OleStr(u"x"), 0, Fails::kTypeCast,
       CastMessage("OleStr", "Integer")},
      {"String 1e10", Variant::String("1e10"), 0, Fails::kOverflow,
       OverflowMessage("String", "Integer")},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.Label);
    if (c.Failure == Fails::kNo) {
      EXPECT_EQ(c.Value.ToInteger(), c.Expected);
    } else {
      ExpectFailure([&] { (void)c.Value.ToInteger(); }, c.Failure, c.Message);
    }
  }
}

// One row of the ToBoolean table. Rows that must throw carry false in `Expected`, which is then
// not looked at.
struct BooleanCase {
  const char* Label;
  Variant Value;
  bool Expected;
  Fails Failure = Fails::kNo;
  std::string Message = {};
};

// A number is true when it is not zero, judged on the full value and not on a rounded or shortened
// one. The low 32 bits of 2^40 are all zero, Currency(1) is only 0.0001, and 0.1 would round to
// the integer 0, yet all three are true. NaN is true as well, being unequal to zero.
TEST_F(VariantTest, ToBoolean) {
  const BooleanCase cases[] = {
      {"Empty", Variant(), false},
      {"Null", Variant::Null(), false, Fails::kTypeCast,
       "Could not convert variant of type (Null) into type (Boolean)"},
      {"Integer 0", Variant::Integer(0), false},
      {"Integer 2", Variant::Integer(2), true},
      {"Smallint -1", Variant::Smallint(-1), true},
      {"Byte 0", Variant::Byte(0), false},
      {"Int64 2^40", Variant::Int64(1LL << 40), true},
      {"LongWord max", Variant::LongWord(4294967295u), true},
      {"Single 0", Variant::Single(0.0f), false},
      {"Double -0", Variant::Double(-0.0), false},
      {"Double 0.1", Variant::Double(0.1), true},
      {"Double NaN", Variant::Double(kNaN), true},
      {"Currency 0", Variant::Currency(0), false},
      {"Currency 0.0001", Variant::Currency(1), true},
      {"Date 0", Variant::Date(0.0), false},
      {"Date 1", Variant::Date(1.0), true},
      {"Boolean true", Variant::Boolean(true), true},
      {"Boolean false", Variant::Boolean(false), false},
      {"OleStr True", Variant::OleStr(u"True"), true},
      {"OleStr TRUE", Variant::OleStr(u"TRUE"), true},
      {"OleStr tRuE", Variant::OleStr(u"tRuE"), true},
      {"OleStr false", Variant::OleStr(u"false"), false},
      {"OleStr FALSE", Variant::OleStr(u"FALSE"), false},
      {"OleStr 0", Variant::OleStr(u"0"), false},
      {"OleStr 0.0e5", Variant::OleStr(u"0.0e5"), false},
      {"OleStr -2.5", Variant::OleStr(u"-2.5"), true},
      {"OleStr 1e400", Variant::OleStr(u"1e400"), true},  // non-zero, if huge
      {"String False", Variant::String("False"), false},
      {"String 3", Variant::String("3"), true},
      {"OleStr yes", Variant::OleStr(u"yes"), false, Fails::kTypeCast,
       "Could not convert variant of type (OleStr) into type (Boolean)"},
      {"OleStr empty", Variant::OleStr(u""), false, Fails::kTypeCast,
       CastMessage("OleStr", "Boolean")},
      {"OleStr blank", Variant::OleStr(u" true"), false, Fails::kTypeCast,
       CastMessage("OleStr", "Boolean")},
      {"OleStr truex", Variant::OleStr(u"truex"), false, Fails::kTypeCast,
       CastMessage("OleStr", "Boolean")},
      // A unit whose low byte is a letter ("e") is still no letter.
      {"OleStr wide e", Variant::OleStr(u"tru\u0165"), false, Fails::kTypeCast,
       CastMessage("OleStr", "Boolean")},
      {"String no", Variant::String("no"), false, Fails::kTypeCast,
       "Could not convert variant of type (String) into type (Boolean)"},
  };
  for (const BooleanCase& c : cases) {
    SCOPED_TRACE(c.Label);
    if (c.Failure == Fails::kNo) {
      EXPECT_EQ(c.Value.ToBoolean(), c.Expected);
    } else {
      ExpectFailure([&] { (void)c.Value.ToBoolean(); }, c.Failure, c.Message);
    }
  }
}

// `Bytes` is the expected text in the Windows-1252 code page and `Wide` the same text in UTF-16.
// There is no failure field since each row converts: Null gives empty text here, whereas the
// number and Boolean conversions throw for it.
struct TextCase {
  const char* Label;
  Variant Value;
  std::string Bytes;
  std::u16string Wide;
};

TEST_F(VariantTest, ToText) {
  // Floating values are written with at most 15 significant digits, so a third ends after fifteen
  // 3s and 0.1f shows its float error as 0.100000001490116. The exponent is a capital E without a
  // plus sign, and negative zero loses its sign. Currency drops trailing zeros of its four
  // decimals but keeps the inner ones: 30000 is "3" and 10 is "0.001". Its lowest count has no
  // positive counterpart in 64 bits, so it cannot be written by negating it first.
  const TextCase cases[] = {
      {"Empty", Variant(), "", u""},
      {"Null", Variant::Null(), "", u""},
      {"Smallint", Variant::Smallint(-7), "-7", u"-7"},
      {"Integer", Variant::Integer(2147483647), "2147483647", u"2147483647"},
      {"Int64", Variant::Int64(std::numeric_limits<std::int64_t>::min()),
       "-9223372036854775808", u"-9223372036854775808"},
      {"ShortInt", Variant::ShortInt(-128), "-128", u"-128"},
      {"Byte", Variant::Byte(255), "255", u"255"},
      {"Word", Variant::Word(0), "0", u"0"},
      {"LongWord", Variant::LongWord(4294967295u), "4294967295", u"4294967295"},
      {"Double 0.5", Variant::Double(0.5), "0.5", u"0.5"},
      {"Double -12.25", Variant::Double(-12.25), "-12.25", u"-12.25"},
      {"Double third", Variant::Double(1.0 / 3.0), "0.333333333333333",
       u"0.333333333333333"},
      {"Double 1e21", Variant::Double(1e21), "1E21", u"1E21"},
      {"Double 1.5e-7", Variant::Double(1.5e-7), "1.5E-7", u"1.5E-7"},
      {"Double -0", Variant::Double(-0.0), "0", u"0"},
      {"Single 0.1", Variant::Single(0.1f), "0.100000001490116",
       u"0.100000001490116"},
      {"Currency 12.5", Variant::Currency(125000), "12.5", u"12.5"},
      {"Currency -0.0001", Variant::Currency(-1), "-0.0001", u"-0.0001"},
      {"Currency 3", Variant::Currency(30000), "3", u"3"},
      {"Currency 1.2345", Variant::Currency(12345), "1.2345", u"1.2345"},
      {"Currency 0.001", Variant::Currency(10), "0.001", u"0.001"},
      {"Currency lowest",
       Variant::Currency(std::numeric_limits<std::int64_t>::min()),
       "-922337203685477.5808", u"-922337203685477.5808"},
      {"Date", Variant::Date(45000.25), "45000.25", u"45000.25"},
      {"Boolean true", Variant::Boolean(true), "True", u"True"},
      {"Boolean false", Variant::Boolean(false), "False", u"False"},
      {"OleStr", Variant::OleStr(u"h\u00E9\u20AC"), "h\xE9\x80",
       u"h\u00E9\u20AC"},
      {"OleStr unmappable", Variant::OleStr(u"\u4E2D"), "?", u"\u4E2D"},
      {"String", Variant::String("a\x80\xE9"), "a\x80\xE9", u"a\u20AC\u00E9"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // The two forms can differ in content: a character the code page lacks becomes "?" in the
    // narrow text, while wide text comes back unchanged from ToOleStr.
    EXPECT_EQ(c.Value.ToString(), c.Bytes);
    EXPECT_EQ(c.Value.ToOleStr(), c.Wide);
  }
}

TEST_F(VariantTest, FailedConversionLeavesTheValue) {
  const Variant text = Variant::OleStr(u"abc");
  // The value must survive a throw with its kind and text intact, so that a caller can catch the
  // error and try another conversion on the same object.
  EXPECT_THROW((void)text.ToDouble(), zu::EVariantTypeCastError);
  EXPECT_THROW((void)text.ToBoolean(), zu::EVariantTypeCastError);
  EXPECT_EQ(text.Kind(), VariantKind::OleStr);
  EXPECT_EQ(text.OleStrPayload(), u"abc");
}

TEST(VariantSeparator, TextUsesTheProcessWideSeparator) {
  // This test uses plain TEST, without the fixture, and sets the separator itself. It then holds
  // for writing and for reading alike.
  zu_test::ScopedDecimalSeparator comma(',');
  EXPECT_EQ(zu::DefaultDecimalSeparator(), ',');
  EXPECT_EQ(Variant::Double(0.5).ToString(), "0,5");
  EXPECT_EQ(Variant::Double(-12.25).ToOleStr(), u"-12,25");
  EXPECT_EQ(Variant::Currency(125000).ToString(), "12,5");
  EXPECT_EQ(Variant::Date(1.5).ToString(), "1,5");
  EXPECT_EQ(Variant::OleStr(u"12,5").ToDouble(), 12.5);
  // The separator applies before the exponent does: -1,5 times 10 is -15. The following lines show
  // that rounding and the zero test also see the fraction: 2,5 is a tie that goes to 2, and 0,1 is
  // not zero.
  EXPECT_EQ(Variant::String("-1,5e1").ToDouble(), -15.0);
  EXPECT_EQ(Variant::OleStr(u"2,5").ToInteger(), 2);
  EXPECT_TRUE(Variant::OleStr(u"0,1").ToBoolean());
  // Once the comma is set, the point is no longer accepted as an alternative; text written under
  // one separator may not be readable under another.
  EXPECT_THAT([] { (void)Variant::OleStr(u"12.5").ToDouble(); },
              ThrowsMessage<zu::EVariantTypeCastError>(
                  StrEq(CastMessage("OleStr", "Double"))));
}

TEST(VariantSeparator, NonASCIISeparatorGoesThroughTheCodePage) {
  // 0xB7 is the middle dot in Windows-1252, U+00B7.
  zu_test::ScopedDecimalSeparator middle_dot('\xB7');
  EXPECT_EQ(Variant::OleStr(u"1\u00B75").ToDouble(), 1.5);
  // The literal is split because a hex escape takes in as many hex digits as follow it: unsplit,
  // the 5 would become part of the escape instead of being the digit after the separator.
  EXPECT_EQ(Variant::String("1\xB7"
                            "5")
                .ToDouble(),
            1.5);
  // The separator is stored as one narrow char, so wide output has to map it through the code page
  // to U+00B7.
  EXPECT_EQ(Variant::Double(1.5).ToOleStr(), u"1\u00B75");
}

// A reader sees the separator before or after each change, never anything
// else, while another thread keeps changing it (under ThreadSanitizer a
// plain variable here is reported as a data race).
TEST(VariantSeparator, ReaderAndSetterThreadsSeeWholeValues) {
  // Declared before the thread and destroyed after the join, so no other thread is still changing
  // the separator when this object goes away.
  zu_test::ScopedDecimalSeparator point('.');
  std::atomic<bool> reader_done{false};
  std::thread setter([&reader_done] {
    // The counter is unsigned, so a long run wraps around without undefined behaviour. Even steps
    // store the point and odd ones the comma.
    for (std::uint32_t i = 0; !reader_done.load(); ++i) {
      zu::SetDefaultDecimalSeparator((i & 1U) != 0 ? ',' : '.');
    }
  });
  // The reader stops once it has seen both separators; the cap only bounds
  // a run in which the setter's stores never arrive.
  constexpr int kMaxReads = 1'000'000;
  int reads = 0;
  int points = 0;
  int commas = 0;
  // Bad reads are collected and judged after the join. An ASSERT inside the loop would return
  // while the thread is still joinable, and destroying a joinable std::thread ends the process.
  std::vector<std::string> wrong;
  // Goes on until both separators have been seen and at least 1000 reads are done. If both turn up
  // by read 40, the loop still runs to 1000; if one never does, it stops at the cap and the count
  // checks below fail.
  for (; reads < kMaxReads && (points == 0 || commas == 0 || reads < 1000);
       ++reads) {
    const char separator = zu::DefaultDecimalSeparator();
    const std::string half = Variant::Double(0.5).ToString();
    const std::string amount = Variant::Currency(125000).ToString();
    if (separator == '.') ++points;
    if (separator == ',') ++commas;
    // The separator may change between the three reads, so they need not agree: a point followed
    // by "0,5" is fine. Each is only checked for being one of its two whole forms.
    const bool whole = (separator == '.' || separator == ',') &&
                       (half == "0.5" || half == "0,5") &&
                       (amount == "12.5" || amount == "12,5");
    // Keeps the first ten bad reads, enough to show what went wrong without flooding the failure
    // message.
    if (!whole && wrong.size() < 10) {
      wrong.push_back(std::string(1, separator) + " " + half + " " + amount);
    }
  }
  // Must come before the join: the setter loops until it sees this flag, so joining first would
  // wait for ever.
  reader_done.store(true);
  setter.join();
  EXPECT_THAT(wrong, testing::IsEmpty());
  // Without a read of each separator, no change was ever observed and the empty `wrong` would
  // prove little.
  EXPECT_GT(points, 0) << "after " << reads << " reads";
  EXPECT_GT(commas, 0) << "after " << reads << " reads";
}

#ifdef UZUJSON_TEST_HAVE_NEWLOCALE
// Sets an environment variable for one scope and restores it.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object, as a string literal
  // does. The old value is copied into FOld before setenv runs, since that call may invalidate
  // what getenv returned. The environment belongs to the whole process, so no other thread may be
  // reading it meanwhile.
  ScopedEnv(const char* name, const char* value) : FName(name) {
    if (const char* old = std::getenv(name)) {
      FOld = old;
      FHadOld = true;
    }
    setenv(name, value, 1);
  }
  // A copy would restore the variable a second time, perhaps after someone else had set it anew.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (FHadOld) {
      setenv(FName, FOld.c_str(), 1);
    } else {
      unsetenv(FName);
    }
  }

 private:
  const char* FName;
  std::string FOld;
  // Tells a variable that was unset from one that was set to an empty string; FOld is empty in
  // both cases, but only the first must be removed again.
  bool FHadOld = false;
};

TEST(UserLocaleDecimalSeparator, CLocaleGivesAPoint) {
  // LC_ALL takes precedence over LC_NUMERIC and LANG, so setting this one variable decides the
  // outcome whatever else the machine has set.
  ScopedEnv all("LC_ALL", "C");
  EXPECT_EQ(zu::UserLocaleDecimalSeparator(), '.');
}

TEST(UserLocaleDecimalSeparator, MissingLocaleFallsBackToAPoint) {
  // No such locale is expected to exist, so looking it up fails; the caller gets a point rather
  // than an exception.
  ScopedEnv all("LC_ALL", "xx_NOWHERE.UTF-8");
  EXPECT_EQ(zu::UserLocaleDecimalSeparator(), '.');
}

TEST(UserLocaleDecimalSeparator, ReadsTheEnvironmentAndKeepsTheCLocale) {
  // Locales that write a decimal comma. Which of them are installed, and under which spelling,
  // depends on the machine, so the first one that can be opened is used.
  const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8",
                              "ru_RU.UTF-8", "nl_NL.UTF-8"};
  const char* found = nullptr;
  for (const char* name : candidates) {
    // newlocale opens a locale without switching to it and returns a null handle if it is not
    // installed. Only the name is needed, so the handle is freed at once.
    const locale_t probe = newlocale(LC_NUMERIC_MASK, name, locale_t{});
    if (probe != locale_t{}) {
      freelocale(probe);
      found = name;
      break;
    }
  }
  if (found == nullptr) GTEST_SKIP() << "no locale with a comma installed";
  // With a null argument setlocale only reports the current name. The result is copied because a
  // later setlocale call may overwrite the buffer it points to.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  {
    ScopedEnv all("LC_ALL", found);
    EXPECT_EQ(zu::UserLocaleDecimalSeparator(), ',');
  }
  // Asking for the user's separator must not switch the C locale as a side effect, since that
  // would change how printf and strtod treat numbers in the whole process.
  EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
}
#endif

}  // namespace
