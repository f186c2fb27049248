// The reports of failed parses: the offset, line and column where the text
// could not go on and the reason, in both grammars; running out of memory
// on the way; a failure past 4 GiB.
#include "uZuJSON/json.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "config.h"
#include "failing_new.h"
#include "uZuJSON/nodes.h"

namespace {

using namespace std::string_view_literals;

using zu::TzuJSON;
using zu::TzuJSONbase;
using zu::TzuJSONparseError;
using zu::TzuJSONreadOptions;

constexpr TzuJSONreadOptions kLenient{};
constexpr TzuJSONreadOptions kStrict{.Strict = true};

struct ErrorCase {
  std::string_view Text;
  TzuJSONreadOptions Options;
  std::size_t Offset;
  std::size_t Line;
  std::size_t Column;
  std::string_view Message;
};

// Worked out by hand: the offset of the first byte at which the text cannot
// go on (its length for an unexpected end), its line and column.
constexpr ErrorCase kErrorCases[] = {
    // The ends of the text, in both grammars.
    {"", kLenient, 0, 1, 1, "empty text"},
    {"", kStrict, 0, 1, 1, "empty text"},
    {"\xEF\xBB\xBF", kStrict, 3, 1, 4, "no value after the byte-order mark"},
    {" \t\n", kLenient, 3, 2, 1, "no value in the text"},
    {"\r\n  \r\n", kStrict, 6, 3, 1, "no value in the text"},
    {"[1,2", kLenient, 4, 1, 5, "end of text inside an array"},
    {"[1,2", kStrict, 4, 1, 5, "end of text inside an array"},
    {"[1,2,", kStrict, 5, 1, 6, "end of text inside an array"},
    {"[[[", kStrict, 3, 1, 4, "end of text inside an array"},
    {"{\"a\":1", kLenient, 6, 1, 7, "end of text inside an object"},
    {"{\"a\":1", kStrict, 6, 1, 7, "end of text inside an object"},
    {"{\"a\":", kStrict, 5, 1, 6, "end of text inside an object"},
    {"{\"a\"", kLenient, 4, 1, 5, "end of text inside an object"},
    {"{", kStrict, 1, 1, 2, "end of text inside an object"},
    {"[\"abc", kLenient, 5, 1, 6, "end of text inside a string"},
    {"[\"abc", kStrict, 5, 1, 6, "end of text inside a string"},
    {"[\"ab\\\"", kStrict, 6, 1, 7, "end of text inside a string"},
    {"\"\\", kStrict, 2, 1, 3, "end of text inside a string"},
    {"\"\\u00", kStrict, 5, 1, 6, "end of text inside a string"},
    {"tru", kLenient, 3, 1, 4, "end of text inside a literal"},
    {"[fals", kStrict, 5, 1, 6, "end of text inside a literal"},
    {"-", kLenient, 1, 1, 2, "end of text inside a number"},
    {"[1.", kStrict, 3, 1, 4, "end of text inside a number"},
    {"1e", kStrict, 2, 1, 3, "end of text inside a number"},
    {"1e+", kLenient, 3, 1, 4, "end of text inside a number"},
    // The structure.
    {"{\"a\" 1}", kLenient, 5, 1, 6, "expected ':' after a name"},
    {"{\"a\" 1}", kStrict, 5, 1, 6, "expected ':' after a name"},
    {"{1:2}", kLenient, 1, 1, 2, "expected a name in double quotes or '}'"},
    {"{ ,}", kStrict, 2, 1, 3, "expected a name in double quotes or '}'"},
    {"{\"a\":1,}", kStrict, 7, 1, 8,
     "expected a name in double quotes after ','"},
    {"{\"a\":1,,}", kLenient, 7, 1, 8,
     "expected a name in double quotes or '}'"},
    {"{\"a\":1 2}", kLenient, 7, 1, 8,
     "expected ',', '}' or a name in double quotes after a member"},
    {"{\"a\":1 \"b\":2}", kStrict, 7, 1, 8,
     "expected ',' or '}' after a member"},
    {"{\"a\":1]", kStrict, 6, 1, 7, "expected ',' or '}' after a member"},
    {"[1 2]", kStrict, 3, 1, 4, "expected ',' or ']' after an element"},
    {"[1}", kStrict, 2, 1, 3, "expected ',' or ']' after an element"},
    {"[[1]{}]", kStrict, 4, 1, 5, "expected ',' or ']' after an element"},
    {"[1,]", kStrict, 3, 1, 4, "expected a value"},
    {"[,1]", kStrict, 1, 1, 2, "expected a value"},
    {"[1,,2]", kLenient, 3, 1, 4, "expected a value"},
    {"{\"a\":}", kStrict, 5, 1, 6, "expected a value"},
    {"[1 x]", kLenient, 3, 1, 4, "expected a value"},
    {"[1,\f2]", kStrict, 3, 1, 4, "expected a value"},  // not a blank here
    {"[\0]"sv, kStrict, 1, 1, 2, "expected a value"},
    {"{} x", kStrict, 3, 1, 4, "text after the value"},
    {"[1]]", kStrict, 3, 1, 4, "text after the value"},
    {"truex", kStrict, 4, 1, 5, "text after the value"},
    {"[truex]", kStrict, 5, 1, 6, "expected ',' or ']' after an element"},
    // Literals.
    {"[trUe]", kLenient, 3, 1, 4, "invalid literal: expected \"true\""},
    {"[nul]", kStrict, 4, 1, 5, "invalid literal: expected \"null\""},
    {"faLse", kStrict, 2, 1, 3, "invalid literal: expected \"false\""},
    {"TRUE", kLenient, 0, 1, 1, "expected a value"},
    {"TRUE", kStrict, 0, 1, 1,
     "expected a value (true, false and null are lower case)"},
    // Numbers.
    {"[-x]", kLenient, 2, 1, 3, "expected a digit after the sign"},
    {"[-x]", kStrict, 2, 1, 3, "expected a digit after '-'"},
    {"[1.]", kLenient, 3, 1, 4, "expected a digit after '.'"},
    {"[1.e5]", kStrict, 3, 1, 4, "expected a digit after '.'"},
    {"[1e+]", kLenient, 4, 1, 5, "expected a digit in the exponent"},
    {"[1E-x]", kStrict, 4, 1, 5, "expected a digit in the exponent"},
    {"01", kStrict, 1, 1, 2, "leading zero in a number"},
    {"[-007]", kStrict, 3, 1, 4, "leading zero in a number"},
    {"+1", kStrict, 0, 1, 1, "a number may not start with '+'"},
    {".5", kStrict, 0, 1, 1, "a number needs a digit before '.'"},
    {".5", kLenient, 0, 1, 1, "expected a value"},
    {"[0x1]", kStrict, 2, 1, 3, "expected ',' or ']' after an element"},
    // The value decides first: 1e5000 is beyond the range in either mode,
    // 1e-5000 is zero but beyond the default mode's exponent digits.
    {"[1e5000]", kLenient, 1, 1, 2, "number out of range"},
    {"[1e-0005000]", kLenient, 1, 1, 2,
     "exponent too large for the default mode"},
    {"[1e4933]", kLenient, 1, 1, 2, "number out of range"},
    {"[-1.2e4999]", kLenient, 1, 1, 2, "number out of range"},
    {"[1.2e4999]", kStrict, 1, 1, 2, "number out of range"},
    // Strings.
    {"[\"\\u12x\"]", kLenient, 6, 1, 7,
     "bad \\u escape: expected four hexadecimal digits"},
    {"[\"\\u\"]", kLenient, 4, 1, 5,
     "bad \\u escape: expected four hexadecimal digits"},
    {"[\"\\u12\"]", kStrict, 6, 1, 7,
     "bad \\u escape: expected four hexadecimal digits"},
    {"[\"\\uD80G\"]", kStrict, 7, 1, 8,
     "bad \\u escape: expected four hexadecimal digits"},
    {"[\"\\q\"]", kStrict, 3, 1, 4, "unknown escape \\q"},
    {"[\"\\'\"]", kStrict, 3, 1, 4, "unknown escape \\'"},
    {"[\"\\\x01\"]", kStrict, 3, 1, 4,
     "unknown escape: byte 0x01 after a backslash"},
    {"[\"a\tb\"]", kStrict, 3, 1, 4,
     "unescaped control character 0x09 in a string"},
    {"{\"a\nb\":1}", kStrict, 3, 1, 4,
     "unescaped control character 0x0A in a string"},
    // The first fault in a string comes first, even when the scan of the
    // string stops later.
    {"[\"\\q\x01\"]", kStrict, 3, 1, 4, "unknown escape \\q"},
    {"\"\\q", kStrict, 2, 1, 3, "unknown escape \\q"},
    {"[\"\xFF\x01\"]", kStrict, 2, 1, 3, "invalid UTF-8 byte 0xFF in a string"},
    {"\"abc\xC0", kStrict, 4, 1, 5,
     "invalid UTF-8 byte 0xC0 in a string (an over-long form)"},
    // Lines and columns: a line ends at LF; CR LF counts once, and a lone
    // CR is a byte of its line.
    {"[1,\r\n2,\r\n x]", kLenient, 10, 3, 2, "expected a value"},
    {"[1,\r\n2,\r\n x]", kStrict, 10, 3, 2, "expected a value"},
    {"[1,\r x]", kLenient, 5, 1, 6, "expected a value"},
    {"[1]\n\n]", kStrict, 5, 3, 1, "text after the value"},
    {"{\n  \"a\": 1,\n  \"b\" 2\n}", kStrict, 18, 3, 7,
     "expected ':' after a name"},
    {"\n\n\n", kStrict, 3, 4, 1, "no value in the text"},
    // The first byte and the last.
    {"]", kLenient, 0, 1, 1, "expected a value"},
    {"]", kStrict, 0, 1, 1, "expected a value"},
    {"[1,2}", kLenient, 4, 1, 5, "expected a value"},
    {"[1,2}", kStrict, 4, 1, 5, "expected ',' or ']' after an element"},
    {"\xEF\xBB\xBF]", kStrict, 3, 1, 4, "expected a value"},
    // Names repeated when repeats are refused, in either grammar.
    {"{\"port\":1,\"port\":2}",
     {.RejectDuplicates = true},
     10,
     1,
     11,
     "duplicate name \"port\" in an object"},
    {"{\"a\":{\"b\":1,\"c\":2},\n\"a\":3}",
     {.Strict = true, .RejectDuplicates = true},
     20,
     2,
     1,
     "duplicate name \"a\" in an object"},
    {"{\"q\\\"\\u0001\\u00e9\":0, \"q\\\"\\u0001\u00e9\":1}",
     {.RejectDuplicates = true},
     22,
     1,
     23,
     "duplicate name \"q\\u0022\\u0001\u00e9\" in an object"},
    {"{\"\\ud800\":0,\"\\ud800\":1}",
     {.Strict = true, .RejectDuplicates = true},
     12,
     1,
     13,
     "duplicate name \"\\uD800\" in an object"},
    {"{\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\":0,"
     "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\":0}",
     {.RejectDuplicates = true},
     51,
     1,
     52,
     "duplicate name \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" in an "
     "object"},
    // Nesting beyond the limit, which the options may lower.
    {"[[[1]]]", {.MaxDepth = 2}, 2, 1, 3, "nesting deeper than 2 levels"},
    {"{\"a\":[{\"b\":[]}]}",
     {.Strict = true, .MaxDepth = 3},
     11,
     1,
     12,
     "nesting deeper than 3 levels"},
    {"[]", {.MaxDepth = 0}, 0, 1, 1, "nesting deeper than 0 levels"},
    {"{}",
     {.Strict = true, .MaxDepth = -5},
     0,
     1,
     1,
     "nesting deeper than 0 levels"},
};

TEST(ParseError, EachCaseGivesItsPlaceAndReason) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(testing::Message()
                 << (c.Options.Strict ? "strict " : "lenient ")
                 << testing::PrintToString(std::string(c.Text)));
    TzuJSONparseError error;
    std::size_t consumed = 12345;
    EXPECT_EQ(TzuJSON::FromText(c.Text, c.Options, &error), nullptr);
    EXPECT_EQ(error.Offset, c.Offset);
    EXPECT_EQ(error.Line, c.Line);
    EXPECT_EQ(error.Column, c.Column);
    EXPECT_EQ(error.Message, c.Message);
    // A failure leaves `consumed` alone and reports the same failure, except
    // for text after the value, which `consumed` allows.
    if (c.Message == "text after the value") continue;
    TzuJSONparseError again;
    EXPECT_EQ(TzuJSON::FromText(c.Text, c.Options, &again, &consumed), nullptr);
    EXPECT_EQ(consumed, 12345u);
    EXPECT_EQ(again.Offset, c.Offset);
    EXPECT_EQ(again.Message, c.Message);
  }
}

// Each lenient row fails the one-argument form too, and without a record
// the failure is the same null.
TEST(ParseError, LenientFailuresAreThoseOfTheDefaultForm) {
  for (const ErrorCase& c : kErrorCases) {
    if (c.Options.Strict || c.Options.RejectDuplicates ||
        c.Options.MaxDepth != TzuJSON::kMaxDepth) {
      continue;
    }
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    EXPECT_EQ(TzuJSON::FromText(c.Text), nullptr);
    EXPECT_EQ(TzuJSON::FromText(c.Text, c.Options), nullptr);
  }
}

TEST(ParseError, TooManyDigitsForTheDefaultMode) {
  // 5,000 significant digits of a value near 0.1: the default mode reads at
  // most 4,932 from the first non-zero one.
  const std::string text = "[0." + std::string(5000, '1') + "]";
  TzuJSONparseError error;
  EXPECT_EQ(TzuJSON::FromText(text, kLenient, &error), nullptr);
  EXPECT_EQ(error.Offset, 1u);
  EXPECT_EQ(error.Message, "too many digits for the default mode");
  // As many digits, but a value of 10^5000: out of range in either mode.
  const std::string large = "[1" + std::string(5000, '0') + "]";
  EXPECT_EQ(TzuJSON::FromText(large, kLenient, &error), nullptr);
  EXPECT_EQ(error.Message, "number out of range");
  EXPECT_EQ(TzuJSON::FromText(large, kStrict, &error), nullptr);
  EXPECT_EQ(error.Offset, 1u);
  EXPECT_EQ(error.Message, "number out of range");
  // 4,933 digits whose value, about 1.2e4932, lies just beyond the largest
  // finite one: out of range, not a limit of the default mode.
  const std::string beyond = "[12" + std::string(4931, '0') + "]";
  EXPECT_EQ(TzuJSON::FromText(beyond, kLenient, &error), nullptr);
  EXPECT_EQ(error.Message, "number out of range");
  // And 4,933 nines with an exponent that brings them into the range: the
  // default mode refuses the integer of the digits, which is beyond it.
  const std::string inside = "[" + std::string(4933, '9') + "e-10]";
  EXPECT_EQ(TzuJSON::FromText(inside, kLenient, &error), nullptr);
  EXPECT_EQ(error.Message, "too many digits for the default mode");
  EXPECT_NE(TzuJSON::FromText(inside, kStrict, &error), nullptr);
}

// The deepest nesting allowed parses; one more level fails at its bracket,
// also past the levels the parser keeps in its own frame, and a limit above
// the library's acts as the library's.
TEST(ParseError, NestingLimit) {
  struct DepthCase {
    std::int32_t MaxDepth;
    std::size_t Allowed;
  };
  const DepthCase cases[] = {{1024, 1024}, {5000, 1024}, {40, 40},
                             {32, 32},     {33, 33},     {1, 1}};
  for (const DepthCase& c : cases) {
    for (const bool strict : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.MaxDepth << (strict ? " strict" : ""));
      const TzuJSONreadOptions options{.Strict = strict,
                                       .MaxDepth = c.MaxDepth};
      const std::string fits =
          std::string(c.Allowed, '[') + std::string(c.Allowed, ']');
      EXPECT_NE(TzuJSON::FromText(fits, options), nullptr);
      const std::string deeper =
          std::string(c.Allowed + 1, '[') + std::string(c.Allowed + 1, ']');
      TzuJSONparseError error;
      EXPECT_EQ(TzuJSON::FromText(deeper, options, &error), nullptr);
      EXPECT_EQ(error.Offset, c.Allowed);
      EXPECT_EQ(error.Message,
                "nesting deeper than " + std::to_string(c.Allowed) + " levels");
    }
  }
  // Without containers a limit of zero reads any scalar.
  EXPECT_NE(TzuJSON::FromText("\"flat\"", {.MaxDepth = 0}), nullptr);
  // A text nested 100,000 levels deep fails at the first level too many.
  TzuJSONparseError error;
  EXPECT_EQ(TzuJSON::FromText(std::string(100000, '['), kStrict, &error),
            nullptr);
  EXPECT_EQ(error.Offset, 1024u);
  EXPECT_EQ(error.Message, "nesting deeper than 1024 levels");
}

// A parse that succeeds clears the record, whatever it held.
TEST(ParseError, SuccessClearsTheRecord) {
  for (const TzuJSONreadOptions& options : {kLenient, kStrict}) {
    TzuJSONparseError error{7, 8, 9, "stale"};
    EXPECT_NE(TzuJSON::FromText("[1, {\"a\": null}]", options, &error),
              nullptr);
    EXPECT_EQ(error.Offset, 0u);
    EXPECT_EQ(error.Line, 0u);
    EXPECT_EQ(error.Column, 0u);
    EXPECT_EQ(error.Message, "");
  }
}

// Memory that runs out anywhere in a parse gives no tree and reports it at
// a place inside the text.
TEST(ParseError, OutOfMemoryHasItsPlace) {
  constexpr std::string_view kText =
      "[1, \"two\", {\"three\": [true, null, \"\\u00e9\"]}, 4.5e300]";
  for (const TzuJSONreadOptions& options : {kLenient, kStrict}) {
    bool succeeded = false;
    std::int64_t failed = 0;
    for (std::int64_t n = 1; !succeeded; ++n) {
      SCOPED_TRACE(testing::Message() << options.Strict << " allocation " << n);
      TzuJSONparseError error;
      std::unique_ptr<TzuJSONbase> root;
      bool fired = false;
      {
        zu_test::ScopedAllocationFailure failure(n,
                                                 zu_test::FailureMode::kOnce);
        root = TzuJSON::FromText(kText, options, &error);
        fired = failure.Disarm();
      }
      if (!fired) {
        ASSERT_NE(root, nullptr);
        succeeded = true;
        continue;
      }
      ASSERT_EQ(root, nullptr);
      ++failed;
      EXPECT_EQ(error.Message, "out of memory");
      EXPECT_LE(error.Offset, kText.size());
      EXPECT_EQ(error.Line, 1u);
      EXPECT_EQ(error.Column, error.Offset + 1);
    }
    // At least the child lists of more than one entry allocate.
    EXPECT_GE(failed, 2);
  }
}

// A text longer than 4 GiB, made of zero pages the system maps lazily: NUL
// bytes are blanks of the lenient grammar, and a few line feeds among them
// count as lines. The failure stands past the 32-bit offsets.
TEST(ParseError, FailurePastFourGiB) {
  if (UZUJSON_TSAN) {
    GTEST_SKIP() << "ThreadSanitizer's shadow of a 4 GiB text takes some 17 GB";
  }
  constexpr std::size_t kBlanks = (std::size_t{1} << 32) + 5;
  constexpr std::string_view kValue = "[7,\n x]";
  const std::size_t size = kBlanks + kValue.size();
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) GTEST_SKIP() << "no address space for 4 GiB";
  (void)madvise(map, size, MADV_HUGEPAGE);
  char* text = static_cast<char*>(map);
  text[10] = '\n';
  text[(std::size_t{1} << 32) + 1] = '\n';
  std::memcpy(text + kBlanks, kValue.data(), kValue.size());
  TzuJSONparseError error;
  EXPECT_EQ(TzuJSON::FromText(std::string_view(text, size), kLenient, &error),
            nullptr);
  EXPECT_EQ(error.Offset, kBlanks + 5);
  EXPECT_EQ(error.Line, 4u);
  EXPECT_EQ(error.Column, 2u);
  EXPECT_EQ(error.Message, "expected a value");
  munmap(map, size);
}

}  // namespace
