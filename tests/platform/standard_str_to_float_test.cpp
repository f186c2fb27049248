/*
 * Checks the JSON-grammar reader through its two outputs, the returned bool and the `result`
 * reference. Each test presets `result` to 42, so a refused text must leave 42 behind and an
 * accepted one must replace it. Texts are refused for bad syntax or for rounding past LDBL_MAX,
 * while underflow is accepted as a signed zero.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>

#include "extended_bits.h"
#include "zu/exceptions.h"
#include "zu/str_to_float.h"

namespace {

using zu_test::Bits;

// Texts outside the JSON number grammar; `result` must keep its value.
constexpr std::string_view kNotJSONNumbers[] = {
    "",     "-",        "+1",   "01",   "-01",      "00",   "1.",
    ".5",   "-.5",      "1e",   "1e+",  "1E-",      "1 ",   " 1",
    "0x10", "Infinity", "NaN",  "-NaN", "infinity", "1.e5", "1e5.0",
    "--1",  "1e+-5",    "1..5", "1,5",  "0.5.",     "- 1",  "1e5x",
};

TEST(StandardStrToFloat, RejectsTextsOutsideTheGrammar) {
  for (std::string_view text : kNotJSONNumbers) {
    SCOPED_TRACE(text);
    long double result = 42.0L;
    EXPECT_FALSE(zu::StandardStrToFloat(text, result));
    EXPECT_EQ(result, 42.0L);
  }
}

struct StandardCase {
  std::string_view Text;
  long double Value;
};

const StandardCase kStandardCases[] = {
    {"0", 0.0L},
    {"-0", -0.0L},
    {"-0.0e-7", -0.0L},
    {"0.5", 0x1p-1L},
    {"1E+3", 1000.0L},
    {"0.1", 0xCCCCCCCCCCCCCCCDp-67L},
    {"1e4932", 0xD72CB2A95C7EF6CDp+16320L},
    {"1.1897314953572317650535115898294886679e4932", LDBL_MAX},
    {"-1.1897314953572317650535115898294886679e4932", -LDBL_MAX},
    {"3.6451995318824746025e-4951", LDBL_TRUE_MIN},
    {"-1e-4999", -0.0L},
};

TEST(StandardStrToFloat, CorrectlyRoundedValues) {
  for (const StandardCase& c : kStandardCases) {
    SCOPED_TRACE(c.Text);
    long double result = 42.0L;
    ASSERT_TRUE(zu::StandardStrToFloat(c.Text, result));
    // Comparing bits catches a lost sign, as in "-1e-4999", which == would miss because -0.0L
    // equals 0.0L.
    EXPECT_EQ(Bits(result), Bits(c.Value));
  }
}

// The last text marks the border: ...4886679e4932 still rounds down to LDBL_MAX in the test above,
// while ...488668e4932, one unit higher in the 37th decimal, is refused.
TEST(StandardStrToFloat, OutOfRangeLeavesTheResultAlone) {
  for (std::string_view text :
       {"1e4933", "-1e4933", "1.2e4932",
        "1.189731495357231765053511589829488668e4932"}) {
    SCOPED_TRACE(text);
    long double result = 42.0L;
    EXPECT_FALSE(zu::StandardStrToFloat(text, result));
    EXPECT_EQ(result, 42.0L);
  }
}

}  // namespace
