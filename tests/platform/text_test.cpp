#include "zu/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(IntToStr, SignedDecimalWithoutPadding) {
  EXPECT_EQ(zu::IntToStr(0), "0");
  EXPECT_EQ(zu::IntToStr(-7), "-7");
  EXPECT_EQ(zu::IntToStr(9999998), "9999998");
  EXPECT_EQ(zu::IntToStr(-2147483648LL), "-2147483648");
  EXPECT_EQ(zu::IntToStr(2147483647), "2147483647");
}

TEST(IntToHex, UpperCaseZeroPadded) {
  EXPECT_EQ(zu::IntToHex(0x0B, 4), "000B");
  EXPECT_EQ(zu::IntToHex(0x1F, 4), "001F");
  EXPECT_EQ(zu::IntToHex(0xABCDE, 4), "ABCDE");  // never truncated
  EXPECT_EQ(zu::IntToHex(0, 1), "0");
}

struct AnsiCase {
  unsigned char Byte;
  char16_t Unit;
};
constexpr AnsiCase kAnsiCases[] = {
    {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC},
    {0x81, 0x0081},  // undefined in Windows-1252: same value
    {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
    {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0},
    {0xE9, 0x00E9}, {0xFF, 0x00FF},
};

TEST(AnsiCodePage, EveryListedByteMapsBothWays) {
  for (const AnsiCase& c : kAnsiCases) {
    SCOPED_TRACE(static_cast<int>(c.Byte));
    const std::string narrow(1, static_cast<char>(c.Byte));
    EXPECT_EQ(zu::AnsiToWide(narrow), std::u16string(1, c.Unit));
    EXPECT_EQ(zu::WideToAnsi(std::u16string(1, c.Unit)), narrow);
  }
}

TEST(AnsiCodePage, AllBytesRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string wide = zu::AnsiToWide(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(zu::WideToAnsi(wide), all);
}

TEST(AnsiCodePage, UnmappableUnitsBecomeQuestionMarks) {
  // U+0080 is no Windows-1252 character (0x80 is the euro sign); CJK and
  // surrogates are not in the code page at all.
  EXPECT_EQ(zu::WideToAnsi(u"a\u0080b\u4E2D"), "a?b?");
  EXPECT_EQ(zu::WideToAnsi(std::u16string{0xD83D, 0xDE00}), "??");
}

TEST(UTF8Encode, EachUnitOnItsOwn) {
  EXPECT_EQ(zu::UTF8Encode(u""), "");
  EXPECT_EQ(zu::UTF8Encode(std::u16string(1, u'\0')), std::string(1, '\0'));
  EXPECT_EQ(zu::UTF8Encode(u"\u007F"), "\x7F");
  EXPECT_EQ(zu::UTF8Encode(u"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(zu::UTF8Encode(u"\u07FF"), "\xDF\xBF");
  EXPECT_EQ(zu::UTF8Encode(u"\u0800"), "\xE0\xA0\x80");
  EXPECT_EQ(zu::UTF8Encode(u"\uFFFF"), "\xEF\xBF\xBF");
  // A surrogate pair becomes two three-byte sequences.
  EXPECT_EQ(zu::UTF8Encode(std::u16string{0xD83D, 0xDE00}),
            "\xED\xA0\xBD\xED\xB8\x80");
}

struct DecodeCase {
  std::string_view Bytes;
  std::u16string Units;  // empty: the whole result is empty
};

const DecodeCase kDecodeCases[] = {
    {"", u""},
    {"abc", u"abc"},
    {"\xC3\xA9", u"\u00E9"},
    {"x\xE2\x82\xACy", u"x\u20ACy"},
    {"\xC3", u""},  // lead byte last
    {"\xC3"
     "A",
     u""},                                   // no continuation byte
    {"\xE2\x82", u""},                       // three-byte form cut short
    {"\xC0\x80", std::u16string(1, u'\0')},  // over-long forms keep their value
    {"\xE0\x80\xAF", u"/"},
    {"\xED\xA0\xBD\xED\xB8\x80", std::u16string{0xD83D, 0xDE00}},  // CESU-8
    {"\x80\x80", std::u16string(1, 0x0000)},  // a continuation byte leads
    {"\xA0\x80\x80", std::u16string(1, 0x0000)},
    // A four-byte sequence becomes its surrogate pair.
    {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
    {"a\xF4\x8F\xBF\xBF"
     "b",
     std::u16string{u'a', 0xDBFF, 0xDFFF, u'b'}},
    // Out of range or over-long four-byte forms keep the three-byte rule:
    // the fourth byte then begins a sequence of its own and is cut short.
    {"\xF4\x90\x80\x80", u""},
    {"\xF0\x80\x80\x80", u""},
    {"\xF0\x9F\x98", u"\u07D8"},  // three bytes read as the three-byte form
};

TEST(UTF8Decode, Table) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Bytes)));
    EXPECT_EQ(zu::UTF8Decode(c.Bytes), c.Units);
  }
}

TEST(UTF8Decode, EveryUnitRoundTripsThroughEncode) {
  std::u16string all;
  for (char32_t u = 0; u <= 0xFFFF; ++u)
    all.push_back(static_cast<char16_t>(u));
  EXPECT_EQ(zu::UTF8Decode(zu::UTF8Encode(all)), all);
}

// Long ASCII runs go eight bytes at a time: the sequences after, between and
// at the end of such runs keep their rules.
TEST(UTF8Decode, SequencesAroundLongASCIIRuns) {
  const std::string run = "abcdefghijklmnopq";  // 17 bytes
  const std::u16string wide_run = u"abcdefghijklmnopq";
  EXPECT_EQ(zu::UTF8Decode(run), wide_run);
  EXPECT_EQ(zu::UTF8Decode(run + "\xC3\xA9" + run),
            wide_run + u"\u00E9" + wide_run);
  EXPECT_EQ(zu::UTF8Decode(run + "\xF0\x9F\x98\x80" + run),
            wide_run + std::u16string({0xD83D, 0xDE00}) + wide_run);
  EXPECT_EQ(zu::UTF8Decode(run + run + "\xC3"), u"");  // lead byte last
  EXPECT_EQ(zu::UTF8Decode(run + "\xC3" + run), u"");  // no continuation
  EXPECT_EQ(zu::UTF8Decode("\xE2\x82\xAC" + run + "\x80"), u"");
  // A NUL byte is an ASCII unit like any other.
  const std::string with_nul = run + std::string(1, '\0') + run;
  EXPECT_EQ(zu::UTF8Decode(with_nul), wide_run + u'\0' + wide_run);
}

}  // namespace
