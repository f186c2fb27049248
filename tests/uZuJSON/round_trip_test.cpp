// Parse-generate round trips: the generator's text of a tree reads back as
// that tree, and writing what was read gives the same text again.
#include "uZuJSON/json.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <memory>
#include <string>

#include "random_tree.h"
#include "read_back.h"
#include "tree_dump.h"
#include "uZuJSON/nodes.h"

namespace {

using zu_test::AsObject;
using zu_test::ExpectReadBack;
using zu_test::Quote;
using zu_test::RandomTree;

using zu::TzuJSON;
using zu::TzuJSONbase;

TEST(RoundTrip, GeneratedTextReadsBack) {
  RandomTree random(1024);
  for (int i = 0; i < 300; ++i) {
    const std::unique_ptr<TzuJSONbase> tree = random.Value(5);
    const std::string text = TzuJSON::ToText(tree.get());
    SCOPED_TRACE(text);
    const std::unique_ptr<TzuJSONbase> parsed = TzuJSON::FromText(text);
    ASSERT_NE(parsed, nullptr);
    ExpectReadBack(tree.get(), parsed.get(), "");
    // The text of what was read is the text that was written.
    EXPECT_EQ(TzuJSON::ToText(parsed.get()), text);
  }
}

TEST(RoundTrip, SurrogatesAndEscapesReadBack) {
  const std::u16string texts[] = {
      u"\U0001F600",                   // a pair
      std::u16string{0xD83D},          // a lone high half
      std::u16string{0xDE00, 0xD83D},  // halves the wrong way round
      std::u16string{u'a', 0, u'b'},   // NUL
      u"\b\t\n\f\r\x01\x1F\"/\\",      // escaped forms
      u"\u00E9\u20AC\uFFFF",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(Quote(text));
    auto object = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
    object->AddField(text, zu::TzuJSONstring::Make(text));
    const std::unique_ptr<TzuJSONbase> parsed =
        TzuJSON::FromText(TzuJSON::ToText(object.get()));
    ASSERT_NE(parsed, nullptr);
    ExpectReadBack(object.get(), parsed.get(), "");
    EXPECT_EQ(AsObject(parsed.get())->FNameIndex.Find(text), 0);
  }
}

TEST(RoundTrip, NumbersReadBackAsTheirText) {
  const long double values[] = {
      0.0L,          -0.0L,       1.0L,        -1.5L,
      0.1L,          1e21L,       1e-5L,       1e15L,
      123456789.0L,  LDBL_MAX,    -LDBL_MAX,   LDBL_MIN,
      LDBL_TRUE_MIN, 0x1p-16400L, 1.0L / 3.0L, 9007199254740993.0L,
  };
  for (const long double value : values) {
    auto list = std::make_unique<zu::TzuJSONlist>();
    list->AppendChild(zu::TzuJSONnumber::Make(value));
    const std::string text = TzuJSON::ToText(list.get());
    SCOPED_TRACE(text);
    const std::unique_ptr<TzuJSONbase> parsed = TzuJSON::FromText(text);
    ASSERT_NE(parsed, nullptr);
    ExpectReadBack(list.get(), parsed.get(), "");
  }
}

// A number node holding an infinity or NaN is written as text that does
// not parse.
TEST(RoundTrip, NonFiniteNumbersDoNotReadBack) {
  for (const long double value :
       {std::numeric_limits<long double>::infinity(),
        -std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN()}) {
    auto list = std::make_unique<zu::TzuJSONlist>();
    list->AppendChild(zu::TzuJSONnumber::Make(value));
    const std::string text = TzuJSON::ToText(list.get());
    SCOPED_TRACE(text);
    EXPECT_EQ(TzuJSON::FromText(text), nullptr);
  }
}

}  // namespace
