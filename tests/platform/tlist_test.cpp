#include "zu/tlist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

TEST(TList, AddReturnsPositions) {
  zu::TList<int> list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Add(10), 0);
  EXPECT_EQ(list.Add(20), 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(1), 20);
}

TEST(TList, GetOutOfBoundsRaisesListError) {
  zu::TList<int> list;
  list.Add(1);
  EXPECT_THAT(
      [&] { (void)list.Get(1); },
      ThrowsMessage<zu::EListError>(StrEq("List index out of bounds (1)")));
  EXPECT_THAT(
      [&] { (void)list.Get(-1); },
      ThrowsMessage<zu::EListError>(StrEq("List index out of bounds (-1)")));
}

}  // namespace
