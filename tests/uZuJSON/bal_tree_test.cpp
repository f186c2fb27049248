#include "uZuJSON/bal_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zu_test_util.h"

namespace {

// Checks the AA invariants below `node` and returns the number of nodes.
int CheckAA(const zu::TzuBalTree& tree, const zu::TzuBalNode* node) {
  const zu::TzuBalNode* sentinel = tree.Sentinel();
  if (node == sentinel) return 0;
  if (node->Left == sentinel && node->Right == sentinel) {
    EXPECT_EQ(node->Level, 1);
  }
  if (node->Level > 1) {
    EXPECT_NE(node->Left, sentinel);
    EXPECT_NE(node->Right, sentinel);
  }
  EXPECT_EQ(node->Left->Level + 1, node->Level);
  EXPECT_TRUE(node->Right->Level == node->Level ||
              node->Right->Level + 1 == node->Level);
  EXPECT_LT(node->Right->Right->Level, node->Level);
  if (node->Left != sentinel) {
    EXPECT_LT(node->Left->Name, node->Name);
  }
  if (node->Right != sentinel) {
    EXPECT_GT(node->Right->Name, node->Name);
  }
  return 1 + CheckAA(tree, node->Left) + CheckAA(tree, node->Right);
}

TEST(TzuBalTree, NewTreeIsEmpty) {
  zu::TzuBalTree tree;
  EXPECT_EQ(tree.Report(), "Balanced tree root node level is 0");
  EXPECT_EQ(tree.Find(u""), -1);
  EXPECT_EQ(tree.Find(u"x"), -1);
  EXPECT_EQ(tree.Root(), tree.Sentinel());
  EXPECT_EQ(tree.Sentinel()->Left, tree.Sentinel());
  EXPECT_EQ(tree.Sentinel()->Right, tree.Sentinel());
}

struct ShapeCase {
  std::vector<std::u16string> Names;
  std::u16string Root;
  int Level;
};

TEST(TzuBalTree, WorkedShapes) {
  const ShapeCase cases[] = {
      {{u"a"}, u"a", 1},
      {{u"a", u"b"}, u"a", 1},
      {{u"b", u"a"}, u"a", 1},
      {{u"a", u"b", u"c"}, u"b", 2},
      {{u"c", u"b", u"a"}, u"b", 2},
      {{u"a", u"b", u"c", u"d", u"e", u"f", u"g"}, u"d", 3},
  };
  for (const ShapeCase& c : cases) {
    zu::TzuBalTree tree;
    for (std::size_t i = 0; i < c.Names.size(); ++i) {
      EXPECT_TRUE(tree.Insert(c.Names[i], static_cast<int>(i)));
    }
    EXPECT_EQ(tree.Root()->Name, c.Root);
    EXPECT_EQ(tree.Root()->Level, c.Level);
    EXPECT_EQ(tree.Report(),
              "Balanced tree root node level is " + std::to_string(c.Level));
    EXPECT_EQ(CheckAA(tree, tree.Root()), static_cast<int>(c.Names.size()));
  }
  // "a", "b": "b" is the right child at the same level; "b", "a" after a skew.
  zu::TzuBalTree ab;
  ab.Insert(u"a", 0);
  ab.Insert(u"b", 1);
  EXPECT_EQ(ab.Root()->Right->Name, u"b");
  EXPECT_EQ(ab.Root()->Right->Level, 1);
  zu::TzuBalTree ba;
  ba.Insert(u"b", 0);
  ba.Insert(u"a", 1);
  EXPECT_EQ(ba.Root()->Right->Name, u"b");
}

TEST(TzuBalTree, DuplicateKeepsFirstPosition) {
  zu::TzuBalTree tree;
  EXPECT_TRUE(tree.Insert(u"x", 0));
  EXPECT_FALSE(tree.Insert(u"x", 5));
  EXPECT_EQ(tree.Find(u"x"), 0);
  EXPECT_EQ(CheckAA(tree, tree.Root()), 1);
}

TEST(TzuBalTree, OrdinalOrderWithoutFolding) {
  zu::TzuBalTree tree;
  EXPECT_TRUE(tree.Insert(u"a", 1));
  EXPECT_TRUE(tree.Insert(u"A", 2));       // case matters
  EXPECT_TRUE(tree.Insert(u"ab", 3));      // a longer name is another key
  EXPECT_TRUE(tree.Insert(u"", 4));        // the empty name is an ordinary key
  EXPECT_TRUE(tree.Insert(u"\uFFFF", 5));  // units compare unsigned
  EXPECT_TRUE(tree.Insert(u"\u00E9", 6));
  EXPECT_EQ(tree.Find(u"a"), 1);
  EXPECT_EQ(tree.Find(u"A"), 2);
  EXPECT_EQ(tree.Find(u"ab"), 3);
  EXPECT_EQ(tree.Find(u""), 4);
  EXPECT_EQ(tree.Find(u"\uFFFF"), 5);
  EXPECT_EQ(tree.Find(u"\u00E9"), 6);
  EXPECT_EQ(tree.Find(u"b"), -1);
  EXPECT_EQ(CheckAA(tree, tree.Root()), 6);
  // The empty name sorts first: it is the leftmost node.
  const zu::TzuBalNode* leftmost = tree.Root();
  while (leftmost->Left != tree.Sentinel()) leftmost = leftmost->Left;
  EXPECT_EQ(leftmost->Name, u"");
}

TEST(TzuBalTree, DisposeAllEmptiesAndAllowsRefill) {
  zu::TzuBalTree tree;
  for (int i = 0; i < 100; ++i)
    tree.Insert(zu_test::Wide(std::to_string(i)), i);
  tree.DisposeAll();
  EXPECT_EQ(tree.Report(), "Balanced tree root node level is 0");
  EXPECT_EQ(tree.Root(), tree.Sentinel());
  EXPECT_EQ(tree.Find(u"42"), -1);
  EXPECT_TRUE(tree.Insert(u"42", 7));
  EXPECT_EQ(tree.Find(u"42"), 7);
}

TEST(TzuBalTree, RandomInsertsKeepInvariantsAndPositions) {
  std::mt19937 rng(1234);
  zu::TzuBalTree tree;
  std::vector<std::u16string> names;
  for (int i = 0; i < 5000; ++i) {
    std::u16string name;
    const int length = static_cast<int>(rng() % 4);
    for (int k = 0; k < length; ++k) name.push_back(u'a' + rng() % 3);
    const bool fresh =
        std::find(names.begin(), names.end(), name) == names.end();
    EXPECT_EQ(tree.Insert(name, i), fresh);
    if (fresh) names.push_back(name);
  }
  EXPECT_EQ(CheckAA(tree, tree.Root()), static_cast<int>(names.size()));
  for (const std::u16string& name : names) EXPECT_GE(tree.Find(name), 0);
}

TEST(TzuBalTree, LevelGrowsLogarithmically) {
  zu::TzuBalTree tree;
  for (int i = 0; i < 100002; ++i) {
    tree.Insert(zu_test::Wide(std::to_string(i)), i);
  }
  // The root's level is at most about log2 of the count (17 here).
  EXPECT_GE(tree.Root()->Level, 8);
  EXPECT_LE(tree.Root()->Level, 17);
  EXPECT_EQ(tree.Find(u"4711"), 4711);
}

}  // namespace

namespace {

// Names of every length, one longer than any storage block, keep their text.
TEST(TzuBalTree, KeepsItsOwnCopyOfLongAndShortNames) {
  zu::TzuBalTree tree;
  std::vector<std::u16string> names;
  names.reserve(301);
  for (int length = 0; length < 300; ++length) {
    names.emplace_back(static_cast<std::size_t>(length), u'x');
    names.back().push_back(char16_t{0xD800});
  }
  names.emplace_back(40000, u'\u00E9');  // 80,000 bytes
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::u16string copy = names[i];
    EXPECT_TRUE(tree.Insert(copy, static_cast<int>(i)));
    copy.assign(copy.size(),
                u'?');  // the tree must not share the caller's text
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(tree.Find(names[i]), static_cast<int>(i));
  }
  EXPECT_EQ(CheckAA(tree, tree.Root()), static_cast<int>(names.size()));
}

}  // namespace
