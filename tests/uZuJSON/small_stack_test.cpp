// small_stack_test.cpp - parsing, generating and freeing fit in the 16 KiB
// stack of a thread made with the smallest stack the system allows, for
// small and large texts and for nesting at the depth limit.
#include "uZuJSON/json.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data_files.h"
#include "node_builders.h"
#include "thread_stack.h"
#include "uZuJSON/nodes.h"

namespace {

using zu::TzuJSON;
using zu::TzuJSONbase;

// Runs `work` on a thread with the smallest stack (a larger one under the
// sanitizers and in unoptimised builds).
bool RunOnSmallStack(std::function<void()> work) {
  return zu_test::RunOnStack(zu_test::kSmallThreadStack, std::move(work));
}

// What parsing a text and writing its tree give.
struct Outcome {
  bool Parsed = false;
  std::string Text;  // the tree's text, empty when there is none
};

Outcome ParseAndWrite(std::string_view text) {
  Outcome outcome;
  std::unique_ptr<TzuJSONbase> root = TzuJSON::FromText(text);
  outcome.Parsed = root != nullptr;
  if (root) outcome.Text = TzuJSON::ToText(root.get());
  return outcome;  // the tree is freed here, on the same stack
}

std::string Repeat(std::string_view piece, int count) {
  std::string text;
  text.reserve(piece.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// `levels` containers, each an array or an object by `pattern` ('[' or
// '{' per level, repeated), around `inner`.
std::string Nested(int levels, std::string_view pattern,
                   std::string_view inner) {
  std::string open;
  std::string close;
  for (int level = 0; level < levels; ++level) {
    const bool object =
        pattern[static_cast<std::size_t>(level) % pattern.size()] == '{';
    open += object ? "{\"k\":" : "[";
    close += object ? '}' : ']';
  }
  return open + std::string(inner) + std::string(close.rbegin(), close.rend());
}

struct StackCase {
  const char* Name;
  std::string Text;
  bool Parses;
};

// Texts that reach every part of the parser and the generator: the deepest
// nesting allowed and one level more, more entries waiting than the parser
// keeps in its own frame, long strings of every kind, numbers that take the
// exact conversion, and failures thrown deep inside.
std::vector<StackCase> StackCases() {
  constexpr int kMaxDepth = TzuJSON::kMaxDepth;
  std::string members = "{";
  for (int i = 0; i < 20000; ++i) {
    members += "\"member" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  }
  members += "\"last\":[]}";
  return {
      {"one", "1", true},
      {"arrays at the limit", Nested(kMaxDepth, "[", "1"), true},
      {"objects at the limit", Nested(kMaxDepth, "{", "\"x\""), true},
      {"mixed at the limit", Nested(kMaxDepth, "[{{[", "null"), true},
      {"one level too deep", Nested(kMaxDepth + 1, "[{", "1"), false},
      {"many elements deep down",
       Nested(kMaxDepth - 1, "{[", "[" + Repeat("1,\"two\",", 5000) + "3]"),
       true},
      {"many members", members, true},
      {"long plain string", "\"" + std::string(1 << 20, 'a') + "\"", true},
      {"long escaped string",
       "[\"" + Repeat("ab\\n\\u00e9\xC3\xA9\\ud83d\\ude00\\\"", 40000) + "\"]",
       true},
      {"exact number conversions",
       "[" + std::string(800, '7') + "e-300, 0." + std::string(3000, '0') +
           "1, 1e-4950, 1.18973149535723176502e+4932, -" +
           std::string(700, '9') + "]",
       true},
      {"bad escape deep down", Nested(500, "[{", "\"\\u12G4\""), false},
      {"number out of range deep down", Nested(500, "{[", "1e99999"), false},
  };
}

TEST(SmallStack, ParseGenerateAndFreeFitOnASmallThreadStack) {
  for (const StackCase& c : StackCases()) {
    SCOPED_TRACE(c.Name);
    const Outcome expected = ParseAndWrite(c.Text);
    EXPECT_EQ(expected.Parsed, c.Parses);
    Outcome got;
    ASSERT_TRUE(RunOnSmallStack([&] { got = ParseAndWrite(c.Text); }));
    EXPECT_EQ(got.Parsed, expected.Parsed);
    EXPECT_EQ(got.Text, expected.Text);
  }
}

TEST(SmallStack, TwitterDocumentOnASmallThreadStack) {
  if (!zu_test::HaveSharedData()) {
    GTEST_SKIP() << "no shared data folder (UZUJSON_DATA_DIR): twitter.json "
                    "is not parsed on a small stack";
  }
  const std::string text =
      zu_test::ReadFile(zu_test::SharedDataPath("twitter.json"));
  ASSERT_FALSE(text.empty());
  const Outcome expected = ParseAndWrite(text);
  ASSERT_TRUE(expected.Parsed);
  Outcome got;
  ASSERT_TRUE(RunOnSmallStack([&] { got = ParseAndWrite(text); }));
  EXPECT_TRUE(got.Parsed);
  EXPECT_EQ(got.Text, expected.Text);
}

// A tree far deeper than any parse gives, built by hand: writing and freeing
// it work through lists on the heap, not through the call stack.
TEST(SmallStack, MillionLevelTreeWrittenAndFreedOnASmallThreadStack) {
  constexpr int kLevels = 1000000;
  std::unique_ptr<TzuJSONbase> node = zu_test::Number(1);
  for (int level = 0; level < kLevels; ++level) {
    if (level % 2 == 0) {
      auto list = zu_test::List();
      list->AppendChild(std::move(node));
      node = std::move(list);
    } else {
      auto object = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
      object->AddField(u"k", std::move(node));
      node = std::move(object);
    }
  }
  std::string text;
  ASSERT_TRUE(RunOnSmallStack([&] {
    text = TzuJSON::ToText(node.get());
    node.reset();
  }));
  EXPECT_EQ(node, nullptr);
  std::string expected;
  for (int level = kLevels - 1; level >= 0; --level) {
    expected += level % 2 == 0 ? "[" : "{\"k\":";
  }
  expected += "1";
  for (int level = 0; level < kLevels; ++level) {
    expected += level % 2 == 0 ? ']' : '}';
  }
  EXPECT_EQ(text, expected);
}

}  // namespace
