#include "zu/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "zu/detail/utf8_encode.h"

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

// The conversion takes short ASCII names in two overlapping words and longer
// texts in blocks, and bytes from 0x80 up one by one: every length around
// those blocks, with a high byte at every position (or none), gives what the
// bytes give one at a time, in both forms. The buffer form reuses one
// buffer through texts that grow and shrink.
TEST(AnsiCodePage, EveryLengthAndPositionOfAHighByteInBothForms) {
  std::u16string buffer;
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t high = 0; high <= length; ++high) {  // length: none
      for (const unsigned char byte : {0x80, 0x9F, 0xE9}) {
        std::string text;
        std::u16string expected;
        for (std::size_t i = 0; i < length; ++i) {
          const char c = i == high ? static_cast<char>(byte)
                                   : static_cast<char>('a' + i % 26);
          text.push_back(c);
          expected += zu::AnsiToWide(std::string(1, c));
        }
        SCOPED_TRACE(testing::Message()
                     << length << " bytes, high at " << high);
        EXPECT_EQ(zu::AnsiToWide(text), expected);
        const std::u16string_view units = zu::AnsiToWide(text, buffer);
        EXPECT_EQ(units, expected);
        EXPECT_EQ(units.data(), buffer.data());
      }
    }
  }
  // A shorter text after a longer one: the view is the shorter text alone.
  EXPECT_EQ(zu::AnsiToWide("a much longer text than the next", buffer),
            u"a much longer text than the next");
  EXPECT_EQ(zu::AnsiToWide("short\x80", buffer), u"short\u20AC");
  EXPECT_EQ(zu::AnsiToWide("", buffer), u"");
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

// The one encoder that the text conversions, the parser's \u escapes and
// the generator share; the bytes are worked out by hand from the bit layout.
struct EncodeCase {
  std::uint32_t Value;
  std::string_view Bytes;
};
constexpr EncodeCase kEncodeCases[] = {
    {0x0, std::string_view("\0", 1)},
    {0x7F, "\x7F"},
    {0x80, "\xC2\x80"},
    {0x7FF, "\xDF\xBF"},
    {0x800, "\xE0\xA0\x80"},
    {0xD800, "\xED\xA0\x80"},  // a surrogate value like any other
    {0xFFFF, "\xEF\xBF\xBF"},
    {0x10000, "\xF0\x90\x80\x80"},
    {0x1F600, "\xF0\x9F\x98\x80"},
    {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    {0x1FFFFF, "\xF7\xBF\xBF\xBF"},  // the largest value of four bytes
};

TEST(EncodeUTF8, WritesTheBytesOfOneValueAndNothingAfter) {
  for (const EncodeCase& c : kEncodeCases) {
    SCOPED_TRACE(c.Value);
    char buffer[zu::detail::kMaxUTF8Bytes + 2];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    const char* end = zu::detail::EncodeUTF8(buffer, c.Value);
    EXPECT_EQ(std::string_view(buffer, static_cast<std::size_t>(end - buffer)),
              c.Bytes);
    EXPECT_EQ(std::string_view(end, 2), "##");
    std::string appended = "x";
    zu::detail::AppendUTF8Value(appended, c.Value);
    EXPECT_EQ(appended, "x" + std::string(c.Bytes));
  }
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

// The decoding rules one byte at a time, written from their description: the
// reference for the decoder, which takes runs of ASCII and of two- and
// three-byte forms its own faster way. Null for malformed bytes.
std::optional<std::u16string> ReferenceDecode(std::string_view bytes) {
  auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  std::u16string out;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    auto at = [&](std::size_t k) {
      return static_cast<unsigned char>(bytes[i + k]);
    };
    if (b < 0x80) {
      out.push_back(b);
      i += 1;
      continue;
    }
    if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && continuation(at(1)) &&
        continuation(at(2)) && continuation(at(3))) {
      const char32_t cp = ((b & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) |
                          ((at(2) & 0x3Fu) << 6) | (at(3) & 0x3Fu);
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        i += 4;
        continue;
      }
    }
    const std::size_t length = (b & 0x20) != 0 ? 3 : 2;
    if (i + length > n) return std::nullopt;
    char32_t value = b & 0x3Fu;
    for (std::size_t k = 1; k < length; ++k) {
      if (!continuation(at(k))) return std::nullopt;
      value = (value << 6) | (at(k) & 0x3Fu);
    }
    out.push_back(static_cast<char16_t>(value & 0xFFFF));
    i += length;
  }
  return out;
}

// Every pair of bytes, and every three-byte form from E0 to EF with two
// continuation bytes, each after ASCII of every length up to 20 and before
// more ASCII or more of the same, so that a form meets every place in the
// blocks the decoder reads.
TEST(UTF8Decode, AgreesWithTheRulesEverywhere) {
  const std::string ascii = "abcdefghijklmnopqrst";
  auto check = [](std::string_view bytes) {
    const std::optional<std::u16string> expected = ReferenceDecode(bytes);
    ASSERT_EQ(zu::UTF8Decode(bytes), expected.value_or(u""))
        << testing::PrintToString(std::string(bytes));
  };
  for (int first = 0x80; first <= 0xFF; ++first) {
    for (int second = 0; second <= 0xFF; ++second) {
      const std::string pair = {static_cast<char>(first),
                                static_cast<char>(second)};
      check(pair);
      check(ascii.substr(0, static_cast<std::size_t>(first % 21)) + pair +
            ascii.substr(0, static_cast<std::size_t>(second % 21)));
      const std::string text =
          ascii.substr(0, static_cast<std::size_t>(second % 21)) + pair;
      check(std::string_view(text).substr(0, text.size() - 1));
    }
  }
  for (int lead = 0xE0; lead <= 0xEF; ++lead) {
    for (int t1 = 0x80; t1 <= 0xBF; ++t1) {
      for (int t2 = 0x80; t2 <= 0xBF; ++t2) {
        const std::string form = {static_cast<char>(lead),
                                  static_cast<char>(t1), static_cast<char>(t2)};
        const auto before = static_cast<std::size_t>((t1 + t2) % 21);
        check(ascii.substr(0, before) + form + form + "z");
        const std::string text = form + ascii.substr(0, before) + form;
        check(text);
        // Cut inside the last form: the bytes after the end are continuation
        // bytes, and must not be read as part of the text.
        check(std::string_view(text).substr(0, text.size() - 1));
        check(std::string_view(text).substr(0, text.size() - 2));
      }
    }
  }
}

// Random bytes, mostly of the kinds that begin or continue a form, in texts
// of up to 700 bytes: short and long ones take different ways to the result.
TEST(UTF8Decode, AgreesWithTheRulesOnRandomBytes) {
  std::mt19937 random(1252);
  constexpr unsigned char kBytes[] = {
      'a',  ' ',  0x00, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC3, 0xDF, 0xE0,
      0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF, 0x8F, 0x9F, 0xB8, 0x82};
  for (int i = 0; i < 20000; ++i) {
    const std::size_t length = i % 10 == 0 ? random() % 700 : random() % 40;
    std::string bytes;
    const unsigned mix = random() % 4;  // how often a byte is plain ASCII
    for (std::size_t k = 0; k < length; ++k) {
      bytes.push_back(static_cast<char>(
          random() % 4 < mix ? 'a' + random() % 26
                             : kBytes[random() % std::size(kBytes)]));
    }
    const std::optional<std::u16string> expected = ReferenceDecode(bytes);
    ASSERT_EQ(zu::UTF8Decode(bytes), expected.value_or(u""))
        << testing::PrintToString(bytes);
  }
  // Well-formed text of every form, long enough to leave the stack.
  std::u16string all;
  for (char32_t u = 0x20; u <= 0xFFFF; u += 7) {
    all.push_back(static_cast<char16_t>(u));
  }
  const std::string encoded = zu::UTF8Encode(all);
  ASSERT_GT(encoded.size(), 512u);
  EXPECT_EQ(zu::UTF8Decode(encoded), ReferenceDecode(encoded).value());
}

}  // namespace
