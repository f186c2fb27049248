#include "uZuJSON/bal_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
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

// Every tree's empty links lead to one sentinel of level 0 that links to
// itself, and no insertion, rotation, disposal or refill changes it.
TEST(TzuBalTree, TreesShareOneSentinelThatNothingChanges) {
  zu::TzuBalTree empty;
  zu::TzuBalTree full;
  zu::TzuBalTree refilled;
  for (int i = 0; i < 1000; ++i) {
    full.Insert(zu_test::Wide(std::to_string(i * 7919 % 1000)), i);
    refilled.Insert(zu_test::Wide(std::to_string(i)), i);
  }
  refilled.DisposeAll();
  refilled.Insert(u"b", 0);
  refilled.Insert(u"a", 1);  // a skew at the root
  refilled.Insert(u"c", 2);  // then a split
  const zu::TzuBalNode* sentinel = empty.Sentinel();
  for (const zu::TzuBalTree* tree : {&empty, &full, &refilled}) {
    EXPECT_EQ(tree->Sentinel(), sentinel);
  }
  EXPECT_EQ(sentinel->Left, sentinel);
  EXPECT_EQ(sentinel->Right, sentinel);
  EXPECT_EQ(sentinel->Level, 0);
  EXPECT_EQ(sentinel->Position, 0);
  EXPECT_TRUE(sentinel->Name.empty());
  EXPECT_EQ(empty.Root(), sentinel);
  EXPECT_EQ(empty.Report(), "Balanced tree root node level is 0");
  EXPECT_EQ(CheckAA(full, full.Root()), 1000);
  EXPECT_EQ(refilled.Report(), "Balanced tree root node level is 2");
  EXPECT_EQ(refilled.Find(u"a"), 1);
  EXPECT_EQ(refilled.Find(u"c"), 2);
  EXPECT_EQ(refilled.Find(u"0"), -1);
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

// A plain AA tree written the way the algorithm reads: recursive, with a skew
// and a split at every link on the way back up, null for the empty subtree.
// The index, which leaves out the checks it can answer without looking, must
// build exactly the same trees.
struct RefNode {
  std::u16string Name;
  int Position;
  int Level;
  std::unique_ptr<RefNode> Left;
  std::unique_ptr<RefNode> Right;
};

int RefLevel(const std::unique_ptr<RefNode>& node) {
  return node ? node->Level : 0;
}

void RefSkew(std::unique_ptr<RefNode>& link) {
  if (RefLevel(link->Left) != link->Level) return;
  std::unique_ptr<RefNode> left = std::move(link->Left);
  link->Left = std::move(left->Right);
  left->Right = std::move(link);
  link = std::move(left);
}

void RefSplit(std::unique_ptr<RefNode>& link) {
  if (!link->Right || RefLevel(link->Right->Right) != link->Level) return;
  std::unique_ptr<RefNode> right = std::move(link->Right);
  link->Right = std::move(right->Left);
  right->Left = std::move(link);
  ++right->Level;
  link = std::move(right);
}

bool RefInsert(std::unique_ptr<RefNode>& link, const std::u16string& name,
               int position) {
  if (!link) {
    link =
        std::make_unique<RefNode>(RefNode{name, position, 1, nullptr, nullptr});
    return true;
  }
  bool added = false;
  if (name < link->Name) {
    added = RefInsert(link->Left, name, position);
  } else if (link->Name < name) {
    added = RefInsert(link->Right, name, position);
  }
  RefSkew(link);
  RefSplit(link);
  return added;
}

// Returns true when the index below `node` has the reference's shape, names,
// levels and positions.
bool SameTree(const zu::TzuBalTree& tree, const zu::TzuBalNode* node,
              const RefNode* ref) {
  if (ref == nullptr) return node == tree.Sentinel();
  return node != tree.Sentinel() && node->Name == ref->Name &&
         node->Level == ref->Level && node->Position == ref->Position &&
         SameTree(tree, node->Left, ref->Left.get()) &&
         SameTree(tree, node->Right, ref->Right.get());
}

struct InsertOrder {
  const char* What;
  std::vector<std::u16string> Names;
};

std::vector<InsertOrder> InsertOrders() {
  std::vector<InsertOrder> orders;
  std::mt19937 rng(20240601);
  InsertOrder bench{"benchmark names, some repeated", {}};
  for (int i = 0; i < 20000; ++i) {
    const std::string digits = std::to_string(rng() % 15000);
    bench.Names.push_back(zu_test::Wide("param" + digits));
    bench.Names.push_back(zu_test::Wide("int" + digits));
  }
  orders.push_back(std::move(bench));
  InsertOrder small{"short names over three letters", {}};
  for (int i = 0; i < 3000; ++i) {
    std::u16string name;
    for (int k = static_cast<int>(rng() % 6); k > 0; --k) {
      name.push_back(static_cast<char16_t>(u'a' + rng() % 3));
    }
    small.Names.push_back(name);
  }
  orders.push_back(std::move(small));
  InsertOrder ascending{"ascending", {}};
  InsertOrder descending{"descending", {}};
  InsertOrder zigzag{"from both ends inward", {}};
  // Five digits with leading zeros, so that text order is number order.
  const auto padded = [](int n) {
    std::string digits = std::to_string(n);
    digits.insert(0, 5 - digits.size(), '0');
    return zu_test::Wide(digits);
  };
  for (int i = 0; i < 5000; ++i) {
    ascending.Names.push_back(padded(i));
    descending.Names.push_back(padded(4999 - i));
    zigzag.Names.push_back(padded(i % 2 == 0 ? i / 2 : 4999 - i / 2));
  }
  orders.push_back(std::move(ascending));
  orders.push_back(std::move(descending));
  orders.push_back(std::move(zigzag));
  return orders;
}

TEST(TzuBalTree, BuildsTheTreesOfAPlainAATree) {
  for (const InsertOrder& order : InsertOrders()) {
    SCOPED_TRACE(order.What);
    zu::TzuBalTree tree;
    std::unique_ptr<RefNode> ref;
    for (std::size_t i = 0; i < order.Names.size(); ++i) {
      const int position = static_cast<int>(i);
      ASSERT_EQ(tree.Insert(order.Names[i], position),
                RefInsert(ref, order.Names[i], position))
          << "insert " << i;
      // Early inserts reach every case on a small tree; check each of them,
      // then now and then.
      if (i < 200 || i % 997 == 0) {
        ASSERT_TRUE(SameTree(tree, tree.Root(), ref.get())) << "insert " << i;
      }
    }
    EXPECT_TRUE(SameTree(tree, tree.Root(), ref.get()));
    EXPECT_EQ(tree.Root()->Level, ref->Level);
  }
}

void InOrder(const zu::TzuBalTree& tree, const zu::TzuBalNode* node,
             std::vector<std::u16string>& names) {
  if (node == tree.Sentinel()) return;
  InOrder(tree, node->Left, names);
  names.emplace_back(node->Name);
  InOrder(tree, node->Right, names);
}

// The names compare four units at a time: differences at every place inside
// and across those groups, units with the top bit set, and prefixes must all
// give the order of std::u16string, whose char16_t units compare unsigned.
TEST(TzuBalTree, OrdersNamesAsUnsignedUnits) {
  const char16_t kUnits[] = {0x0000, 0x0001, 0x0061, 0x007F, 0x0080, 0x00FF,
                             0x0100, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
  std::mt19937 rng(99);
  zu::TzuBalTree tree;
  std::vector<std::u16string> names;
  for (int i = 0; i < 4000; ++i) {
    // Mostly a shared stem, so that the first difference falls anywhere.
    std::u16string name = rng() % 4 == 0 ? u"" : u"\u8000a\uFFFFb\u0001";
    name.resize(rng() % (name.size() + 1));
    for (int k = static_cast<int>(rng() % 10); k > 0; --k) {
      name.push_back(kUnits[rng() % std::size(kUnits)]);
    }
    tree.Insert(name, i);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<std::u16string> in_order;
  InOrder(tree, tree.Root(), in_order);
  EXPECT_EQ(in_order, names);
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
