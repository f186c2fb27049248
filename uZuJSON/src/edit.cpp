// edit.cpp - order-keeping edits of lists and objects that keep the name
// index exact.
#include <cstdint>
#include <memory>
#include <utility>

#include "uZuJSON/nodes.h"

namespace zu {

// Provisional: correct and slow (the index is rebuilt after an edit).

std::unique_ptr<TzuJSONbase> TzuJSONcustomlist::DetachChild(
    std::int32_t position) {
  const std::int32_t count = ChildCount();
  if (position < 0 || position >= count) return nullptr;
  std::unique_ptr<TzuJSONbase> removed = std::move(FItems[position]);
  for (std::int32_t i = position; i + 1 < count; ++i) {
    FItems[i] = std::move(FItems[i + 1]);
  }
  FItems.DropLast();
  FIndexStale.store(1, std::memory_order_relaxed);
  return removed;
}

void TzuJSONcustomlist::EraseChild(std::int32_t position) {
  std::unique_ptr<TzuJSONbase> removed = DetachChild(position);
}

std::int32_t TzuJSONcustomlist::InsertChild(std::int32_t position,
                                            std::unique_ptr<TzuJSONbase> node) {
  const std::int32_t count = ChildCount();
  if (!node || position < 0 || position > count) return -1;
  if (node.get() == this) {
    (void)node.release();
    return -1;
  }
  FItems.Add(nullptr);
  for (std::int32_t i = count; i > position; --i) {
    FItems[i] = std::move(FItems[i - 1]);
  }
  FItems[position] = std::move(node);
  FIndexStale.store(1, std::memory_order_relaxed);
  return position;
}

void TzuJSONobject::EraseChild(std::int32_t position) {
  TzuJSONcustomlist::EraseChild(position);
}

std::unique_ptr<TzuJSONbase> TzuJSONobject::DetachChild(std::int32_t position) {
  return TzuJSONcustomlist::DetachChild(position);
}

std::int32_t TzuJSONobject::InsertChild(std::int32_t position,
                                        std::unique_ptr<TzuJSONbase> node) {
  return TzuJSONcustomlist::InsertChild(position, std::move(node));
}

}  // namespace zu
