// bal_tree.cpp - the AA tree behind every object's name index.
#include "uZuJSON/bal_tree.h"

#include <memory>

#include "zu/text.h"

namespace zu {

TzuBalTree::TzuBalTree() noexcept
    : FSentinelNode{&FSentinelNode, &FSentinelNode, 0, 0, {}},
      FRoot(&FSentinelNode) {}

TzuBalTree::~TzuBalTree() { DisposeAll(); }

bool TzuBalTree::Insert(std::u16string_view name, std::int32_t position) {
  return InsertAt(FRoot, name, position);
}

bool TzuBalTree::InsertAt(TzuBalNode*& link, std::u16string_view name,
                          std::int32_t position) {
  if (link == &FSentinelNode) {
    // The node is complete before it is linked, so a failed allocation of
    // the node or its name leaves the tree as it was.
    link = new TzuBalNode{&FSentinelNode, &FSentinelNode, 1, position,
                          std::u16string(name)};
    return true;
  }
  TzuBalNode* node = link;
  // char16_t compares unsigned, so this is the ordinal code-unit order with
  // a proper prefix first.
  const int order = name.compare(node->Name);
  bool added = false;
  if (order < 0) {
    added = InsertAt(node->Left, name, position);
  } else if (order > 0) {
    added = InsertAt(node->Right, name, position);
  }
  Skew(link);
  Split(link);
  return added;
}

void TzuBalTree::Skew(TzuBalNode*& link) noexcept {
  TzuBalNode* node = link;
  if (node->Left->Level == node->Level) {
    TzuBalNode* left = node->Left;
    node->Left = left->Right;
    left->Right = node;
    link = left;
  }
}

void TzuBalTree::Split(TzuBalNode*& link) noexcept {
  TzuBalNode* node = link;
  if (node->Right->Right->Level == node->Level) {
    TzuBalNode* right = node->Right;
    node->Right = right->Left;
    right->Left = node;
    ++right->Level;
    link = right;
  }
}

std::int32_t TzuBalTree::Find(std::u16string_view name) const noexcept {
  const TzuBalNode* cur = FRoot;
  while (cur != &FSentinelNode) {
    const int order = name.compare(cur->Name);
    if (order == 0) return cur->Position;
    cur = order < 0 ? cur->Left : cur->Right;
  }
  return -1;
}

void TzuBalTree::DisposeAll() noexcept {
  if (FRoot != &FSentinelNode) DisposeBelow(FRoot);
  FRoot = &FSentinelNode;
}

// Post-order: the left subtree, the right subtree, then the node. Recursion
// follows the height, which the AA invariants keep logarithmic.
void TzuBalTree::DisposeBelow(TzuBalNode* node) noexcept {
  if (node->Left != &FSentinelNode) DisposeBelow(node->Left);
  if (node->Right != &FSentinelNode) DisposeBelow(node->Right);
  delete node;
}

std::string TzuBalTree::Report() const {
  return "Balanced tree root node level is " + IntToStr(FRoot->Level);
}

}  // namespace zu
