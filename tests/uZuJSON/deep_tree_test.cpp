// deep_tree_test.cpp - a tree a million levels deep is freed in the order of
// a recursive destruction, children from the last to the first, without
// running out of call stack.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "logged_node.h"
#include "uZuJSON/uZuJSON.h"

namespace {

using zu_test::LoggedNull;

// Lists, objects and members in turn, a million levels. Each list and object
// holds a logged node before and after the next level (an object takes them
// as plain children), and the bottom holds one more.
TEST(DeepTree, MillionLevelsFreeLastChildFirst) {
  constexpr int kLevels = 1000000;
  constexpr int kLeaf = -1;
  std::vector<int> log;
  std::unique_ptr<zu::TzuJSONbase> node =
      std::make_unique<LoggedNull>(log, kLeaf);
  // Ids: 2 * level before the next level, 2 * level + 1 after it.
  for (int level = kLevels - 1; level >= 0; --level) {
    if (level % 3 == 2) {
      auto member = std::make_unique<zu::TzuJSONobjectmethod>();
      member->FMemberName = u"a name past any short buffer";
      member->FMemberValue = std::move(node);
      node = std::move(member);
      continue;
    }
    std::unique_ptr<zu::TzuJSONcustomlist> container;
    if (level % 3 == 0) {
      container = std::make_unique<zu::TzuJSONlist>();
    } else {
      container = std::make_unique<zu::TzuJSONobject>(true);
    }
    container->AppendChild(std::make_unique<LoggedNull>(log, 2 * level));
    container->AppendChild(std::move(node));
    container->AppendChild(std::make_unique<LoggedNull>(log, 2 * level + 1));
    node = std::move(container);
  }

  // What a recursive destruction gives: at each level the last child first,
  // so every "after" node from the top down, the bottom, then every "before"
  // node from the bottom up.
  std::vector<int> expected;
  for (int level = 0; level < kLevels; ++level) {
    if (level % 3 != 2) expected.push_back(2 * level + 1);
  }
  expected.push_back(kLeaf);
  for (int level = kLevels - 1; level >= 0; --level) {
    if (level % 3 != 2) expected.push_back(2 * level);
  }
  log.reserve(expected.size());

  node.reset();
  ASSERT_EQ(log.size(), expected.size());
  // Two thirds of a million entries: name the first difference only.
  const auto [got, wanted] =
      std::mismatch(log.begin(), log.end(), expected.begin());
  EXPECT_TRUE(got == log.end()) << "entry " << (got - log.begin()) << " is "
                                << *got << ", not " << *wanted;
}

}  // namespace
