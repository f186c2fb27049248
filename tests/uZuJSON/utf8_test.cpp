// Standard UTF-8 conversions of names and values.
#include "uZuJSON/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iconv.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zu/text.h"

namespace {

using namespace std::string_view_literals;

struct UTF16Case {
  std::u16string_view Units;
  std::string_view Bytes;
};
// Worked by hand from the encoding's bit patterns.
constexpr UTF16Case kEncodeCases[] = {
    {u"", ""},
    {u"az", "az"},
    {u"\0x"sv, "\0x"sv},                        // the unit zero is a byte
    {u"\u00E9", "\xC3\xA9"},                    // é
    {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},  // last 2-byte, first 3-byte
    {u"\u20AC", "\xE2\x82\xAC"},                // €
    {u"\uFFFF", "\xEF\xBF\xBF"},
    {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},  // U+1F600, one sequence
    {u"\xD800\xDC00", "\xF0\x90\x80\x80"},  // U+10000
    {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
    {u"\xD83D", "\xEF\xBF\xBD"},            // a lone high surrogate
    {u"\xDE00", "\xEF\xBF\xBD"},            // a lone low surrogate
    {u"a\xD83D"
     u"b",
     "a\xEF\xBF\xBD"
     "b"},                                          // high, then no low
    {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // low before high: two
    {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // pair after one
};

TEST(Utf16ToUtf8, EncodesEachCase) {
  for (const UTF16Case& c : kEncodeCases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.Units)));
    EXPECT_EQ(zu::Utf16ToUtf8(c.Units), c.Bytes);
  }
}

// The library's own UTF8Encode writes each unit on its own; the two agree on
// text without surrogates and part at a pair.
TEST(Utf16ToUtf8, DiffersFromUTF8EncodeOnlyAtSurrogates) {
  EXPECT_EQ(zu::Utf16ToUtf8(u"caf\u00E9 \u20AC"),
            zu::UTF8Encode(u"caf\u00E9 \u20AC"));
  EXPECT_EQ(zu::UTF8Encode(u"\xD83D\xDE00"), "\xED\xA0\xBD\xED\xB8\x80");
  EXPECT_EQ(zu::Utf16ToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

struct UTF8Case {
  std::string_view Bytes;
  std::u16string_view Units;
};
constexpr UTF8Case kDecodeCases[] = {
    {"", u""},
    {"az", u"az"},
    {"\0"sv, u"\0"sv},
    {"\xC3\xA9", u"\u00E9"},
    {"\xE2\x82\xAC", u"\u20AC"},
    {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
    {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
    // Each maximal ill-formed subpart becomes one U+FFFD.
    {"a\xE2\x82"
     "b",
     u"a\uFFFD"
     "b"},                    // a 3-byte form cut short
    {"\xE2\x82", u"\uFFFD"},  // cut short by the end
    {"\xF0\x9F\x98", u"\uFFFD"},
    {"\xC3", u"\uFFFD"},
    {"\x80", u"\uFFFD"},  // a continuation byte first
    {"\xBF\x80", u"\uFFFD\uFFFD"},
    {"\xC0\x80", u"\uFFFD\uFFFD"},  // over-long NUL: C0 never leads
    {"\xC1\xBF", u"\uFFFD\uFFFD"},
    {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // over-long 3-byte
    {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
    {"\xE0\xA0\x80", u"\u0800"},              // the first 3-byte value
    {"\xED\x9F\xBF", u"\uD7FF"},              // just below the surrogates
    {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
    {"\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // over-long 4-byte
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    {"\xF5\x80", u"\uFFFD\uFFFD"},
    {"\xFF", u"\uFFFD"},
    {"\xE2\x82\xE2\x82\xAC", u"\uFFFD\u20AC"},  // the cut stops at a lead
    // The Unicode Standard's own example of maximal subparts (its Table 3-8).
    {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     u"\x0061\xFFFD\xFFFD\xFFFD\x0062\xFFFD\x0063\xFFFD\xFFFD\x0064"},
};

TEST(Utf8ToUtf16, DecodesEachCase) {
  for (const UTF8Case& c : kDecodeCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Bytes)));
    EXPECT_EQ(zu::Utf8ToUtf16(c.Bytes), c.Units);
  }
}

// The library's UTF8Decode empties a malformed string; these helpers keep
// the rest of the text.
TEST(Utf8ToUtf16, KeepsWhatUTF8DecodeDrops) {
  EXPECT_EQ(zu::UTF8Decode("ok\xC3"), u"");
  EXPECT_EQ(zu::Utf8ToUtf16("ok\xC3"), u"ok\uFFFD");
}

// Converts with the C library's iconv, an implementation of its own, so
// that every scalar value is checked against an outside answer.
std::string IconvUtf16ToUtf8(const std::u16string& units) {
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  if (reinterpret_cast<std::intptr_t>(cd) == -1) {
    ADD_FAILURE() << "iconv cannot convert UTF-16LE to UTF-8";
    return {};
  }
  std::string in;
  for (const char16_t u : units) {
    in.push_back(static_cast<char>(u & 0xFF));
    in.push_back(static_cast<char>(u >> 8));
  }
  std::string out(in.size() * 2, '\0');
  char* in_ptr = in.data();
  std::size_t in_left = in.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  EXPECT_NE(done, static_cast<std::size_t>(-1)) << errno;
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

TEST(UTF8Helpers, EveryScalarValueMatchesIconvAndRoundTrips) {
  // All of U+0000 to U+10FFFF but the surrogates, in one text.
  std::u16string all;
  for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x10000) {
      all.push_back(static_cast<char16_t>(c));
    } else {
      all.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  const std::string bytes = zu::Utf16ToUtf8(all);
  EXPECT_TRUE(bytes == IconvUtf16ToUtf8(all));
  EXPECT_TRUE(zu::Utf8ToUtf16(bytes) == all);
}

TEST(UTF8Helpers, EncodedTextIsAlwaysWellFormed) {
  // Every unit alone and every pair of surrogate units: the result decodes
  // without a replacement, except for the U+FFFD that unpaired ones became.
  for (std::uint32_t first = 0xD7F0; first <= 0xE010; ++first) {
    for (const char16_t second :
         {u'a', u'\xD800', u'\xDBFF', u'\xDC00', u'\xDFFF', u'\xFFFD'}) {
      const std::u16string text = {static_cast<char16_t>(first), second};
      const std::string bytes = zu::Utf16ToUtf8(text);
      const std::u16string back = zu::Utf8ToUtf16(bytes);
      EXPECT_EQ(zu::Utf16ToUtf8(back), bytes);  // a fixed point: well-formed
      const bool paired = first >= 0xD800 && first <= 0xDBFF &&
                          second >= 0xDC00 && second <= 0xDFFF;
      if (paired) {
        EXPECT_EQ(back, text);
      }
    }
  }
}

}  // namespace
