#include "uZuJSON/bal_tree.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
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

// Units at the edges of the order: 0 (which sorts like nothing, yet makes a
// name longer), both sides of the byte boundary (0xFD to 0x100),
// surrogates of both halves, the largest units (which compare unsigned).
constexpr char16_t kEdgeUnits[] = {0x0000, 0x0001, 0x0061, 0x00FD,
                                   0x00FE, 0x00FF, 0x0100, 0xD800,
                                   0xDBFF, 0xDC00, 0xFFFE, 0xFFFF};

// Adversarial names, with repeats: a 20-unit stem, longer than the groups
// of four units the comparison reads, cut anywhere and followed by edge
// units; sixteen equal units and a tail after them; edge units alone; a
// 0xFF unit early and differences after it.
std::vector<std::u16string> EdgeNames(std::mt19937& rng, int count) {
  const std::u16string stem = u"abcdefghijklmnopqrst";
  const auto edge_units = [&rng](std::u16string& name, int most) {
    for (int k = static_cast<int>(rng() % (most + 1)); k > 0; --k) {
      name.push_back(kEdgeUnits[rng() % std::size(kEdgeUnits)]);
    }
  };
  std::vector<std::u16string> names;
  for (int i = 0; i < count; ++i) {
    std::u16string name;
    switch (rng() % 4) {
      case 0:
        name = stem.substr(0, rng() % (stem.size() + 1));
        edge_units(name, 4);
        break;
      case 1:
        name.assign(16, u'k');
        edge_units(name, 3);
        break;
      case 2:
        edge_units(name, 20);
        break;
      default:
        name = u"x\u00FFy";
        edge_units(name, 3);
        break;
    }
    names.push_back(std::move(name));
  }
  return names;
}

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
  InsertOrder edges{"adversarial names, some repeated", EdgeNames(rng, 6000)};
  InsertOrder edges_sorted{"adversarial names, sorted", edges.Names};
  std::sort(edges_sorted.Names.begin(), edges_sorted.Names.end());
  edges_sorted.Names.erase(
      std::unique(edges_sorted.Names.begin(), edges_sorted.Names.end()),
      edges_sorted.Names.end());
  InsertOrder edges_reversed{
      "adversarial names, reversed",
      {edges_sorted.Names.rbegin(), edges_sorted.Names.rend()}};
  orders.push_back(std::move(edges));
  orders.push_back(std::move(edges_sorted));
  orders.push_back(std::move(edges_reversed));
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

// The deletion the algorithm describes, recursive, copying the neighbour's
// name and position into the node that goes: the index moves the neighbour
// node instead, which must give the same names at the same places.
void RefRebalance(std::unique_ptr<RefNode>& link) {
  const int should = std::min(RefLevel(link->Left), RefLevel(link->Right)) + 1;
  if (should < link->Level) {
    link->Level = should;
    if (link->Right && should < link->Right->Level) link->Right->Level = should;
  }
  RefSkew(link);
  if (link->Right) {
    RefSkew(link->Right);
    if (link->Right->Right) RefSkew(link->Right->Right);
  }
  RefSplit(link);
  if (link->Right) RefSplit(link->Right);
}

bool RefRemove(std::unique_ptr<RefNode>& link, const std::u16string& name) {
  if (!link) return false;
  bool removed = true;
  if (name < link->Name) {
    removed = RefRemove(link->Left, name);
  } else if (link->Name < name) {
    removed = RefRemove(link->Right, name);
  } else if (!link->Left && !link->Right) {
    link.reset();
    return true;
  } else if (!link->Left) {
    const RefNode* next = link->Right.get();
    while (next->Left) next = next->Left.get();
    const std::u16string heir = next->Name;
    const int position = next->Position;
    RefRemove(link->Right, heir);
    link->Name = heir;
    link->Position = position;
  } else {
    const RefNode* next = link->Left.get();
    while (next->Right) next = next->Right.get();
    const std::u16string heir = next->Name;
    const int position = next->Position;
    RefRemove(link->Left, heir);
    link->Name = heir;
    link->Position = position;
  }
  RefRebalance(link);
  return removed;
}

// Random insertions and removals, names drawn from a small set so that both
// hit present and absent names often: after each, the same tree as the
// recursive reference, the AA rules, and every name found where it was put.
TEST(TzuBalTree, RemovalsKeepTheTreesOfAPlainAATree) {
  struct Alphabet {
    const char* What;
    std::uint32_t Seed;
    std::vector<std::u16string> Names;
  };
  std::vector<Alphabet> alphabets;
  for (const int count : {3, 40, 4000}) {
    Alphabet numbers{"numbers", static_cast<std::uint32_t>(77 + count), {}};
    for (int i = 0; i < count; ++i) {
      numbers.Names.push_back(zu_test::Wide(std::to_string(i)));
    }
    alphabets.push_back(std::move(numbers));
  }
  std::mt19937 edge_rng(31337);
  std::vector<std::u16string> edge_names = EdgeNames(edge_rng, 400);
  std::sort(edge_names.begin(), edge_names.end());
  edge_names.erase(std::unique(edge_names.begin(), edge_names.end()),
                   edge_names.end());
  alphabets.push_back({"adversarial names", 5, std::move(edge_names)});
  for (const Alphabet& alphabet : alphabets) {
    SCOPED_TRACE(alphabet.What);
    SCOPED_TRACE(alphabet.Names.size());
    std::mt19937 rng(alphabet.Seed);
    zu::TzuBalTree tree;
    std::unique_ptr<RefNode> ref;
    std::map<std::u16string, int> model;
    for (int step = 0; step < 6000; ++step) {
      const std::u16string& name =
          alphabet.Names[rng() % alphabet.Names.size()];
      if (rng() % 2 == 0) {
        const bool fresh = model.emplace(name, step).second;
        ASSERT_EQ(tree.Insert(name, step), fresh);
        RefInsert(ref, name, step);
      } else {
        const bool present = model.erase(name) == 1;
        ASSERT_EQ(tree.Remove(name), present) << "step " << step;
        ASSERT_EQ(RefRemove(ref, name), present);
      }
      if (step < 400 || step % 97 == 0) {
        ASSERT_TRUE(SameTree(tree, tree.Root(), ref.get())) << "step " << step;
        ASSERT_EQ(CheckAA(tree, tree.Root()), static_cast<int>(model.size()));
        for (const auto& [known, position] : model) {
          ASSERT_EQ(tree.Find(known), position);
        }
      }
    }
    // Emptied completely, the tree is the empty tree again.
    for (const auto& [known, position] : model) {
      EXPECT_TRUE(tree.Remove(known));
    }
    EXPECT_EQ(tree.Root(), tree.Sentinel());
    EXPECT_FALSE(tree.Remove(alphabet.Names[0]));
    EXPECT_TRUE(tree.Insert(u"0", 5));
    EXPECT_EQ(tree.Find(u"0"), 5);
  }
}

TEST(TzuBalTree, SetPositionAndShiftPositions) {
  zu::TzuBalTree tree;
  const std::u16string names[] = {u"", u"a", u"b", u"c", u"d", u"e"};
  for (int i = 0; i < 6; ++i) tree.Insert(names[i], i * 10);
  EXPECT_TRUE(tree.SetPosition(u"c", 7));
  EXPECT_FALSE(tree.SetPosition(u"x", 7));
  EXPECT_TRUE(tree.Remove(u"d"));  // a dead node the shift must pass over
  tree.ShiftPositions(10, -1);
  struct Expected {
    std::u16string_view Name;
    int Position;
  };
  const Expected after_down[] = {{u"", 0},  {u"a", 9},  {u"b", 19},
                                 {u"c", 7}, {u"d", -1}, {u"e", 49}};
  for (const Expected& e : after_down) {
    EXPECT_EQ(tree.Find(e.Name), e.Position);
  }
  tree.ShiftPositions(7, 3);  // from a position no name has
  const Expected after_up[] = {{u"", 0},   {u"a", 12}, {u"b", 22},
                               {u"c", 10}, {u"d", -1}, {u"e", 52}};
  for (const Expected& e : after_up) {
    EXPECT_EQ(tree.Find(e.Name), e.Position);
  }
  // A name longer than any block of small names gets a block of its own;
  // its position moves too.
  const std::u16string long_name(40000, u'x');
  tree.Insert(long_name, 100);
  tree.ShiftPositions(100, 1);
  EXPECT_EQ(tree.Find(long_name), 101);
  EXPECT_EQ(tree.Find(u"e"), 52);
  EXPECT_EQ(CheckAA(tree, tree.Root()), 6);
}

// Positions against a map through random insertions, removals, settings and
// moves of both signs: a run of removals' moves waits in the tree and is
// applied in one pass later, and every Find and SetPosition in between must
// see each move at once, as must a compaction that comes amid them.
TEST(TzuBalTree, PositionsFollowEveryMove) {
  std::mt19937 rng(4242);
  zu::TzuBalTree tree;
  std::map<std::u16string, int> model;
  for (int step = 0; step < 20000; ++step) {
    const std::u16string name = zu_test::Wide(std::to_string(rng() % 300));
    const int position = static_cast<int>(rng() % 1000);
    switch (rng() % 6) {
      case 0:
        ASSERT_EQ(tree.Insert(name, position),
                  model.emplace(name, position).second);
        break;
      case 1:
        ASSERT_EQ(tree.Remove(name), model.erase(name) == 1);
        break;
      case 2: {
        const auto found = model.find(name);
        ASSERT_EQ(tree.SetPosition(name, position), found != model.end());
        if (found != model.end()) found->second = position;
        break;
      }
      case 3:
        tree.ShiftPositions(position, 1);
        for (auto& [known, at] : model) at += at >= position ? 1 : 0;
        break;
      default:
        tree.ShiftPositions(position, -1);
        for (auto& [known, at] : model) at -= at >= position ? 1 : 0;
        break;
    }
    ASSERT_EQ(tree.Find(name), model.count(name) ? model[name] : -1)
        << "step " << step;
    if (step % 50 == 0) {
      for (const auto& [known, at] : model) ASSERT_EQ(tree.Find(known), at);
      ASSERT_EQ(CheckAA(tree, tree.Root()), static_cast<int>(model.size()));
    }
  }
}

// A refused Insert marks its name as repeated; the mark stays with the name
// through the moves of a compaction, and a name added anew starts unmarked.
TEST(TzuBalTree, RefusedInsertMarksTheNameRepeated) {
  zu::TzuBalTree tree;
  for (int i = 0; i < 2000; ++i) {
    tree.Insert(zu_test::Wide("k" + std::to_string(i)), i);
  }
  EXPECT_FALSE(tree.Insert(u"k7", 9999));
  EXPECT_FALSE(tree.Insert(u"k1999", 9999));
  EXPECT_EQ(tree.Find(u"k7"), 7);
  const auto repeated = [&tree](int i) {
    return tree.Repeated(zu_test::Wide("k" + std::to_string(i)));
  };
  EXPECT_TRUE(repeated(7));
  EXPECT_TRUE(repeated(1999));
  EXPECT_FALSE(repeated(8));
  EXPECT_FALSE(tree.Repeated(u"absent"));
  // Removing most names compacts the blocks more than once.
  const std::size_t full = tree.BlockBytes();
  for (int i = 0; i < 2000; ++i) {
    if (i != 7 && i != 8 && i != 1999) {
      ASSERT_TRUE(tree.Remove(zu_test::Wide("k" + std::to_string(i))));
    }
  }
  EXPECT_LT(tree.BlockBytes(), full / 8);
  EXPECT_TRUE(repeated(7));
  EXPECT_TRUE(repeated(1999));
  EXPECT_FALSE(repeated(8));
  EXPECT_EQ(CheckAA(tree, tree.Root()), 3);
  EXPECT_TRUE(tree.Remove(u"k7"));
  EXPECT_TRUE(tree.Insert(u"k7", 1));
  EXPECT_FALSE(repeated(7));
}

// The count of entries vouches for the Repeated marks only after a recount,
// and only while every entry since came through Insert or CountEntries; a
// recount sets each mark from the entries alone, whatever Insert saw.
TEST(TzuBalTree, RecountSetsTheMarksAndTheCountVouchesForThem) {
  zu::TzuBalTree tree;
  tree.Insert(u"a", 0);
  tree.Insert(u"b", 1);
  EXPECT_FALSE(tree.Accounts(2));      // never recounted: no count yet
  EXPECT_FALSE(tree.Insert(u"b", 5));  // marks b
  // The entries: a, b, a, c (c not in the tree), one without a name.
  ASSERT_TRUE(tree.BeginRecount());
  EXPECT_FALSE(tree.Repeated(u"b"));  // cleared
  EXPECT_FALSE(tree.Accounts(5));
  tree.RecountEntry(u"a", 0);
  tree.RecountEntry(u"b", 1);
  tree.RecountEntry(u"a", 2);
  tree.RecountEntry(u"c", 3);
  tree.CountEntries(1);
  EXPECT_TRUE(tree.Accounts(5));
  EXPECT_FALSE(tree.Accounts(4));
  EXPECT_TRUE(tree.Repeated(u"a"));
  EXPECT_FALSE(tree.Repeated(u"b"));
  EXPECT_FALSE(tree.Repeated(u"c"));
  // Insert counts an entry whether it adds the name or refuses it; a failed
  // count (below 0) is lost until the next recount.
  EXPECT_TRUE(tree.Insert(u"d", 5));
  EXPECT_FALSE(tree.Insert(u"d", 6));
  EXPECT_TRUE(tree.Accounts(7));
  tree.CountEntries(-2);
  EXPECT_TRUE(tree.Accounts(5));
  tree.CountEntries(-6);
  EXPECT_FALSE(tree.Accounts(-1));
  tree.CountEntries(6);
  EXPECT_FALSE(tree.Accounts(5));
  // The positions a recount compares are the current ones, moves pending.
  ASSERT_TRUE(tree.Remove(u"a"));
  tree.ShiftPositions(1, -1);  // b at 0, d at 4, the move kept aside
  ASSERT_TRUE(tree.BeginRecount());
  tree.RecountEntry(u"b", 0);
  tree.RecountEntry(u"d", 4);
  EXPECT_FALSE(tree.Repeated(u"b"));
  EXPECT_FALSE(tree.Repeated(u"d"));
  EXPECT_TRUE(tree.Accounts(2));
  // Freeing the nodes drops the count with them.
  tree.DisposeAll();
  tree.Insert(u"a", 0);
  EXPECT_FALSE(tree.Accounts(1));
}

// Names that come and go do not pile up dead nodes: renaming one entry over
// and over, or filling and emptying a large tree, holds its blocks to a
// bounded multiple of what the live names need.
TEST(TzuBalTree, RemovedNodesDoNotPileUp) {
  zu::TzuBalTree one;
  one.Insert(u"n0", 0);
  std::size_t most = 0;
  for (int i = 1; i <= 100000; ++i) {
    ASSERT_TRUE(one.Remove(zu_test::Wide("n" + std::to_string(i - 1))));
    ASSERT_TRUE(one.Insert(zu_test::Wide("n" + std::to_string(i)), i));
    most = std::max(most, one.BlockBytes());
  }
  EXPECT_EQ(one.Find(u"n100000"), 100000);
  EXPECT_EQ(CheckAA(one, one.Root()), 1);
  EXPECT_LE(most, std::size_t{2048});

  zu::TzuBalTree many;
  for (int i = 0; i < 20000; ++i) {
    many.Insert(zu_test::Wide("name" + std::to_string(i)), i);
  }
  const std::size_t full = many.BlockBytes();
  std::size_t peak = full;
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 20000; ++i) {
      ASSERT_TRUE(many.Remove(zu_test::Wide("name" + std::to_string(i))));
      ASSERT_TRUE(
          many.Insert(zu_test::Wide("name" + std::to_string(i)), i + round));
      peak = std::max(peak, many.BlockBytes());
    }
  }
  EXPECT_LE(peak, 3 * full);
  EXPECT_EQ(CheckAA(many, many.Root()), 20000);
  EXPECT_EQ(many.Find(u"name123"), 127);
  for (int i = 0; i < 19990; ++i) {
    ASSERT_TRUE(many.Remove(zu_test::Wide("name" + std::to_string(i))));
  }
  EXPECT_LE(many.BlockBytes(), full / 4);
  EXPECT_EQ(CheckAA(many, many.Root()), 10);
  EXPECT_EQ(many.Find(u"name19995"), 19999);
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

// A name's units in hex, for a failure's message.
std::string UnitsInHex(std::u16string_view name) {
  std::string text;
  for (const char16_t unit : name) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
      text.push_back(kDigits[(unit >> shift) & 0xF]);
    }
    text.push_back(' ');
  }
  return text;
}

// Pairs of names one apart at every place up to past five groups of four
// units: a unit against the next one at the edges of the order, a longer
// name with the smaller unit, a name against itself with one unit more (0
// and 0xFFFF too), and a name against itself with 0 put in (0 is the
// smallest unit, yet makes the name longer). Each pair, inserted either way
// round, must give the smaller name the root and the larger its right
// child, and each name must be found at its own position and not taken for
// the other.
TEST(TzuBalTree, OrdersNamesOneUnitApartAtEveryPlace) {
  struct Pair {
    std::u16string Less;
    std::u16string More;
  };
  const std::pair<char16_t, char16_t> kSteps[] = {
      {0x0000, 0x0001}, {0x007F, 0x0080}, {0x00FC, 0x00FD}, {0x00FD, 0x00FE},
      {0x00FE, 0x00FF}, {0x00FF, 0x0100}, {0x00FD, 0xFFFF}, {0x0000, 0xFFFF},
      {0xD7FF, 0xD800}, {0xD800, 0xDC00}, {0xFFFE, 0xFFFF}};
  const std::u16string stem = u"pqrstuvwxyzabcdefghi";  // 20 units
  std::vector<Pair> pairs;
  for (std::size_t at = 0; at <= stem.size(); ++at) {
    const std::u16string head = stem.substr(0, at);
    for (const auto& [low, high] : kSteps) {
      pairs.push_back({head + low, head + high});
      pairs.push_back({head + low + stem, head + high});
      pairs.push_back({head + low + u"z", head + high + u"a"});
    }
    for (const char16_t unit :
         {u'\0', u'a', char16_t{0xFF}, char16_t{0xFFFF}}) {
      pairs.push_back({head, head + unit});
    }
    if (at < stem.size()) {
      std::u16string with_zero = head + u'\0' + stem.substr(at);
      pairs.push_back({with_zero, head + stem.substr(at)});
    }
  }
  // Equal edge units early: what follows them decides.
  pairs.push_back({u"a\u00FEb", u"a\u00FEc"});
  pairs.push_back({u"a\u00FFb", u"a\u00FFc"});
  pairs.push_back({u"a\uFFFF", std::u16string(u"a\uFFFF\u0000", 3)});
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(UnitsInHex(pair.Less) + "< " + UnitsInHex(pair.More));
    ASSERT_LT(pair.Less, pair.More);  // the table itself is right
    for (const bool less_first : {true, false}) {
      zu::TzuBalTree tree;
      EXPECT_TRUE(tree.Insert(less_first ? pair.Less : pair.More, 1));
      EXPECT_EQ(tree.Find(less_first ? pair.More : pair.Less), -1);
      EXPECT_TRUE(tree.Insert(less_first ? pair.More : pair.Less, 2));
      EXPECT_EQ(tree.Root()->Name, pair.Less);
      EXPECT_EQ(tree.Root()->Right->Name, pair.More);
      EXPECT_EQ(tree.Find(pair.Less), less_first ? 1 : 2);
      EXPECT_EQ(tree.Find(pair.More), less_first ? 2 : 1);
      EXPECT_FALSE(tree.Insert(pair.Less, 3));
      EXPECT_FALSE(tree.Insert(pair.More, 3));
      EXPECT_TRUE(tree.Remove(pair.More));
      EXPECT_EQ(tree.Find(pair.More), -1);
      EXPECT_EQ(tree.Find(pair.Less), less_first ? 1 : 2);
    }
  }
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

// Names that end right where readable memory ends, the page after them
// unreadable: comparing them with names that share every unit, run past
// them, or differ only in their last unit must read none of the next page
// (whatever groups of units the comparison loads). Each length up to past
// four groups of eight units is searched, refused, removed and added again.
TEST(TzuBalTree, ReadsNoUnitPastAName) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* const end = static_cast<char*>(map) + page;
  ASSERT_EQ(mprotect(end, page, PROT_NONE), 0);
  const std::u16string stem =
      u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 52 units
  for (std::size_t length = 1; length <= 36; ++length) {
    SCOPED_TRACE(length);
    const std::u16string name = stem.substr(0, length);
    std::u16string last_less = name;
    --last_less.back();
    std::u16string last_more = name;
    ++last_more.back();
    zu::TzuBalTree tree;
    for (const std::u16string& other :
         {last_less, last_more, name + u'\0', name + u"zz", stem,
          name.substr(0, length - 1)}) {
      EXPECT_TRUE(tree.Insert(other, 0));
    }
    EXPECT_TRUE(tree.Insert(name, 7));
    auto* units = reinterpret_cast<char16_t*>(end) - length;
    std::memcpy(units, name.data(), length * sizeof(char16_t));
    const std::u16string_view at_edge(units, length);
    EXPECT_EQ(tree.Find(at_edge), 7);
    EXPECT_FALSE(tree.Insert(at_edge, 8));
    EXPECT_TRUE(tree.Remove(at_edge));
    EXPECT_EQ(tree.Find(at_edge), -1);
    EXPECT_TRUE(tree.Insert(at_edge, 9));
    EXPECT_EQ(tree.Find(name), 9);
    EXPECT_EQ(CheckAA(tree, tree.Root()), 7);
  }
  munmap(map, 2 * page);
}

}  // namespace
