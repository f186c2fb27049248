// regression_test.cpp - inputs that fuzzing turned up, each pinned by name
// with what the parser and the generator must make of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "uZuJSON/uZuJSON.h"

namespace {

// A text, the generator's text of its tree (empty: no tree), and the text
// that one more round through the parser and the generator gives.
struct RoundTripCase {
  std::string_view Name;
  std::string_view Input;
  std::string_view FirstText;
  std::string_view SecondText;
};

constexpr RoundTripCase kFuzzFindings[] = {
    // The smallest normal extended value, 3.3621031431120935063E-4932, has
    // 15 digits that round down, to a decimal below it: that reads back as a
    // subnormal, and every subnormal is written 0. The one place where the
    // generator's text is no fixed point after one round (fuzz_parse).
    {"BottomOfTheNormalRange", "3.36210314311209350626e-4932",
     "3.36210314311209E-4932", "0"},
    {"NegativeBottomOfTheNormalRange", "[-3.3621031431120935063e-4932]",
     "[-3.36210314311209E-4932]", "[0]"},
    // 15 digits that round up stay above it, and so stay.
    {"JustAboveTheBottom", "3.362103143112095e-4932", "3.3621031431121E-4932",
     "3.3621031431121E-4932"},
    // A well-formed four-byte sequence (U+1BFFF) becomes a surrogate pair,
    // written back as two three-byte forms, where a plain reading of the
    // three-byte rule would empty the string (fuzz_parse's string check).
    {"FourByteSequenceBecomesASurrogatePair", "\"\xF0\x9B\xBF\xBF\"",
     "\"\xED\xA0\xAF\xED\xBF\xBF\"", "\"\xED\xA0\xAF\xED\xBF\xBF\""},
};

TEST(FuzzFindings, RoundTrips) {
  for (const RoundTripCase& c : kFuzzFindings) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<zu::TzuJSONbase> first =
        zu::TzuJSON::FromText(c.Input);
    if (c.FirstText.empty()) {
      EXPECT_EQ(first, nullptr);
      continue;
    }
    ASSERT_NE(first, nullptr);
    const std::string first_text = zu::TzuJSON::ToText(first.get());
    EXPECT_EQ(first_text, c.FirstText);
    const std::unique_ptr<zu::TzuJSONbase> second =
        zu::TzuJSON::FromText(first_text);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(zu::TzuJSON::ToText(second.get()), c.SecondText);
  }
}

}  // namespace
