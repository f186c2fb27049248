#include "zu/tlist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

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

// An entry that counts how many of its kind are alive, and whose copy
// throws once `CopiesLeft` runs out; its move may throw, as far as the list
// can tell, so growing the list copies it.
struct Counted {
  static inline int Alive = 0;
  static inline int CopiesLeft = 1 << 30;
  int Value;
  explicit Counted(int value) : Value(value) { ++Alive; }
  Counted(const Counted& other) : Value(other.Value) { CountCopy(); }
  Counted(Counted&& other) noexcept(false) : Value(other.Value) { CountCopy(); }
  Counted& operator=(const Counted&) = delete;
  ~Counted() { --Alive; }
  static void CountCopy() {
    if (CopiesLeft-- <= 0) throw std::runtime_error("copy");
    ++Alive;
  }
};

TEST(TList, GrowsKeepingEveryEntryInOrder) {
  zu::TList<std::unique_ptr<int>> list;
  std::vector<const int*> added;
  for (int i = 0; i < 1000; ++i) {
    if (i == 500) list.EnsureCapacity(2000);
    auto entry = std::make_unique<int>(i);
    added.push_back(entry.get());
    EXPECT_EQ(list.Add(std::move(entry)), i);
  }
  ASSERT_EQ(list.Count(), 1000);
  int position = 0;
  for (const std::unique_ptr<int>& entry : list) {
    EXPECT_EQ(entry.get(), added[static_cast<std::size_t>(position)]);
    EXPECT_EQ(*entry, position++);
  }
  list.DropLast();
  EXPECT_EQ(list.Count(), 999);
  EXPECT_EQ(*list[998], 998);
  EXPECT_EQ(list.end() - list.begin(), 999);
}

TEST(TList, DestroysEachEntryOnceWhateverRemovesIt) {
  ASSERT_EQ(Counted::Alive, 0);
  {
    zu::TList<Counted> list;
    for (int i = 0; i < 100; ++i) list.Add(Counted(i));  // many regrowths
    EXPECT_EQ(Counted::Alive, 100);
    list.DropLast();
    EXPECT_EQ(Counted::Alive, 99);
    list.Clear();
    EXPECT_EQ(Counted::Alive, 0);
    EXPECT_EQ(list.Count(), 0);
    list.Add(Counted(7));
    list.Add(Counted(8));
    EXPECT_EQ(list.Get(1).Value, 8);
    list.Clear();
    list.ReleaseStorage();
    EXPECT_EQ(list.begin(), list.end());
    list.Add(Counted(9));  // usable again after the release
  }
  EXPECT_EQ(Counted::Alive, 0);  // the destructor took the last one
}

// An entry whose copy throws while the list grows, from the one slot in the
// list itself and from the heap: the list keeps what it had, and nothing
// leaks or is destroyed twice.
TEST(TList, FailedGrowthLeavesTheListAsItWas) {
  static_assert(sizeof(Counted) <= sizeof(void*));  // the first is inline
  for (const int had : {1, 2}) {
    SCOPED_TRACE(had);
    {
      zu::TList<Counted> list;
      for (int i = 0; i < had; ++i) list.Add(Counted(i));  // full now
      Counted::CopiesLeft = 1;  // the argument's copy, then one entry's
      EXPECT_THROW(list.Add(Counted(had)), std::runtime_error);
      Counted::CopiesLeft = 1 << 30;
      ASSERT_EQ(list.Count(), had);
      for (int i = 0; i < had; ++i) EXPECT_EQ(list[i].Value, i);
      EXPECT_EQ(Counted::Alive, had);
      list.Add(Counted(had));  // and it grows once the copies work
      EXPECT_EQ(list.Count(), had + 1);
      EXPECT_EQ(list[had].Value, had);
    }
    EXPECT_EQ(Counted::Alive, 0);
  }

  zu::TList<int> list;
  list.Add(1);
  const auto too_many =
      static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  EXPECT_THROW(list.EnsureCapacity(too_many), std::bad_alloc);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0), 1);
}

// AddFrom appends after what the list holds, in order, taking ownership of
// each raw pointer, through the one slot in the list itself and the heap;
// a count beyond the positions throws before anything changes.
TEST(TList, AddFromAppendsEachSourceInOrder) {
  struct Case {
    int had;
    int added;
  };
  for (const Case c : {Case{0, 0}, Case{0, 1}, Case{0, 2}, Case{1, 0},
                       Case{1, 1}, Case{1, 5}, Case{3, 1}, Case{2, 300}}) {
    SCOPED_TRACE(testing::Message() << c.had << " + " << c.added);
    zu::TList<std::unique_ptr<int>> list;
    for (int i = 0; i < c.had; ++i) list.Add(std::make_unique<int>(i));
    std::vector<int*> sources;
    sources.reserve(static_cast<std::size_t>(c.added));
    for (int i = 0; i < c.added; ++i) sources.push_back(new int(c.had + i));
    const std::vector<int*> given = sources;
    list.AddFrom(sources.data(), sources.size());
    ASSERT_EQ(list.Count(), c.had + c.added);
    for (int i = 0; i < c.had + c.added; ++i) EXPECT_EQ(*list[i], i);
    for (int i = 0; i < c.added; ++i) {
      EXPECT_EQ(list[c.had + i].get(), given[static_cast<std::size_t>(i)]);
    }
    list.Add(std::make_unique<int>(-1));  // and it still grows
    EXPECT_EQ(*list[c.had + c.added], -1);
  }

  zu::TList<std::unique_ptr<int>> list;
  list.Add(std::make_unique<int>(1));
  // Never read: the count is refused first.
  std::vector<int*> none(1, nullptr);
  const auto too_many =
      static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  EXPECT_THROW(list.AddFrom(none.data(), too_many), std::bad_alloc);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(*list[0], 1);
}

// Insert and Extract keep the order of the others, for entries moved bit for
// bit (int, std::unique_ptr) and entries moved one by one (std::string),
// through the one slot in the list itself and the heap.
template <typename T>
void CheckInsertAndExtract(T (*make)(int), int (*read)(const T&)) {
  zu::TList<T> list;
  std::vector<int> model;
  const auto same = [&] {
    ASSERT_EQ(list.Count(), static_cast<std::int32_t>(model.size()));
    for (std::size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(read(list[static_cast<std::int32_t>(i)]), model[i]) << i;
    }
  };
  EXPECT_EQ(list.Insert(0, make(1)), 0);  // into the empty list
  model.insert(model.begin(), 1);
  same();
  EXPECT_EQ(read(list.Extract(0)), 1);  // the only entry
  model.clear();
  same();
  std::uint32_t state = 12345;
  for (int step = 0; step < 400; ++step) {
    state = state * 1103515245U + 12345U;
    const auto pick =
        static_cast<std::int32_t>((state >> 8) % (model.size() + 1));
    if (model.empty() || (state >> 24) % 3 != 0) {
      EXPECT_EQ(list.Insert(pick, make(step)), pick);
      model.insert(model.begin() + pick, step);
    } else {
      const std::int32_t at = pick % static_cast<std::int32_t>(model.size());
      EXPECT_EQ(read(list.Extract(at)), model[static_cast<std::size_t>(at)]);
      model.erase(model.begin() + at);
    }
    same();
  }
}

TEST(TList, InsertAndExtractKeepTheOrder) {
  CheckInsertAndExtract<int>([](int i) { return i; },
                             [](const int& e) { return e; });
  CheckInsertAndExtract<std::unique_ptr<int>>(
      [](int i) { return std::make_unique<int>(i); },
      [](const std::unique_ptr<int>& e) { return *e; });
  CheckInsertAndExtract<std::string>(
      // Long enough to live on the heap: a stale copy would show.
      [](int i) { return std::string(40, 'x') + std::to_string(i); },
      [](const std::string& e) { return std::stoi(e.substr(40)); });
}

// Delete frees the entry once it has left the list; Extract hands over the
// entry itself, not a copy.
TEST(TList, DeleteFreesTheEntryAfterItLeft) {
  struct Watch {
    const zu::TList<std::unique_ptr<Watch>>* List;
    std::int32_t* CountWhenFreed;
    ~Watch() { *CountWhenFreed = List->Count(); }
  };
  zu::TList<std::unique_ptr<Watch>> list;
  std::int32_t count_when_freed = -1;
  list.Add(std::make_unique<Watch>(Watch{&list, &count_when_freed}));
  list.Add(std::make_unique<Watch>(Watch{&list, &count_when_freed}));
  const Watch* second = list[1].get();
  list.Delete(0);
  EXPECT_EQ(count_when_freed, 1);
  EXPECT_EQ(list[0].get(), second);
  std::unique_ptr<Watch> taken = list.Extract(0);
  EXPECT_EQ(taken.get(), second);
  EXPECT_EQ(list.Count(), 0);
  taken.reset();
  EXPECT_EQ(count_when_freed, 0);
}

}  // namespace
