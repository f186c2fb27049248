// Const searches from many threads at once on objects whose name index a
// removal or replacement has just made stale.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#if defined(__unix__)
#include "fork_amid_threads.h"
#endif
#include "node_builders.h"
#include "uZuJSON/bal_tree.h"
#include "uZuJSON/nodes.h"
#include "uZuJSON/utf8.h"
#include "zu/text.h"
#include "zu/variant.h"

namespace {

using zu::TzuJSONbase;
using zu::TzuJSONobject;
using zu::TzuJSONobjectmethod;
using zu_test::Member;
using zu_test::Number;

constexpr int kThreads = 8;
constexpr int kObjects = 3;
// Names come from a small pool, so that objects hold repeated names.
constexpr int kNamePool = 40;

std::u16string PoolName(int i) {
  return u"m" + zu::AnsiToWide(zu::IntToStr(i));
}

// What every search on one object must give, worked out by scanning its
// members in order, without the index.
struct Expected {
  const TzuJSONobject* Object;
  std::vector<std::u16string> Names;      // every pool name and a few misses
  std::vector<std::string> UTF8Names;     // the same names as UTF-8
  std::vector<std::int32_t> IndexOfName;  // per name
  std::vector<const TzuJSONbase*> FieldByName;  // per name
  std::vector<const TzuJSONbase*> FieldAt;      // per position, -1 to Count()
  std::vector<std::int32_t> IntAt;              // per position, -1 to Count()
  std::string Report;
};

Expected Expect(const TzuJSONobject& object) {
  Expected e{&object, {}, {}, {}, {}, {}, {}, {}};
  for (int i = 0; i < kNamePool; ++i) e.Names.emplace_back(PoolName(i));
  e.Names.emplace_back();
  e.Names.emplace_back(u"absent");
  for (const std::u16string& name : e.Names) {
    e.UTF8Names.push_back(zu::Utf16ToUtf8(name));
  }
  const std::int32_t count = object.ChildCount();
  auto member_at = [&](std::int32_t i) {
    return dynamic_cast<const TzuJSONobjectmethod*>(object.FItems[i].get());
  };
  auto first_of = [&](std::u16string_view name) -> std::int32_t {
    for (std::int32_t i = 0; i < count; ++i) {
      const TzuJSONobjectmethod* member = member_at(i);
      if (member != nullptr && member->FMemberName == name) return i;
    }
    return -1;
  };
  for (const std::u16string& name : e.Names) {
    const std::int32_t position = first_of(name);
    e.IndexOfName.push_back(position);
    e.FieldByName.push_back(
        position < 0 ? nullptr : member_at(position)->FMemberValue.get());
  }
  for (std::int32_t p = -1; p <= count; ++p) {
    const TzuJSONobjectmethod* member =
        p >= 0 && p < count ? member_at(p) : nullptr;
    const TzuJSONbase* value = nullptr;
    if (member != nullptr && !member->FMemberName.empty()) {
      value = member_at(first_of(member->FMemberName))->FMemberValue.get();
    }
    e.FieldAt.push_back(value);
    const auto* number = dynamic_cast<const zu::TzuJSONnumber*>(value);
    e.IntAt.push_back(
        number == nullptr ? 0 : static_cast<std::int32_t>(number->FNumber));
  }
  // The index a rebuild gives: every member's name, in order.
  zu::TzuBalTree reference;
  for (std::int32_t i = 0; i < count; ++i) {
    if (const TzuJSONobjectmethod* member = member_at(i)) {
      reference.Insert(member->FMemberName, i);
    }
  }
  e.Report = reference.Report();
  return e;
}

// Runs every search by name and by position that a reader may make, starting
// with a different one on each thread, so that each of them is the first
// search of a stale object on some thread. Returns the number of answers
// that differ from `e`.
int ReadAll(TzuJSONobject& object, const Expected& e, int first) {
  int wrong = 0;
  const auto names = static_cast<int>(e.Names.size());
  const auto positions = static_cast<int>(e.FieldAt.size());
  std::string name_text;
  for (int step = 0; step < 9; ++step) {
    switch ((first + step) % 9) {
      case 0:
        for (int i = 0; i < names; ++i) {
          wrong += object.IndexOfName(e.Names[i]) != e.IndexOfName[i];
        }
        break;
      case 1:
        for (int i = 0; i < names; ++i) {
          wrong += object.FieldByName(e.Names[i]) != e.FieldByName[i];
        }
        break;
      case 2:
        for (int i = 0; i < names; ++i) {
          wrong += object.NameIndex().Find(e.Names[i]) != e.IndexOfName[i];
        }
        wrong += object.NameIndex().Report() != e.Report;
        break;
      case 3:
        for (int i = 0; i < names; ++i) {
          const zu::Variant key = zu::Variant::OleStr(e.Names[i]);
          wrong += object.Lookup(key) != e.FieldByName[i];
        }
        break;
      case 4:
        for (int p = 0; p < positions; ++p) {
          wrong += object.FieldAt(p - 1) != e.FieldAt[p];
        }
        break;
      case 5:
        for (int p = 0; p < positions; ++p) {
          wrong += object.IntAt(p - 1) != e.IntAt[p];
          wrong += object.DoubleAt(p - 1) != e.IntAt[p];
        }
        break;
      case 6:
        for (int p = 0; p < positions; ++p) {
          wrong += object.NamedChildAt(p - 1, name_text) != e.FieldAt[p];
        }
        break;
      case 7:
        for (int i = 0; i < names; ++i) {
          wrong += object.IndexOfName(e.UTF8Names[i]) != e.IndexOfName[i];
        }
        break;
      default:
        for (int i = 0; i < names; ++i) {
          wrong += object.FieldByName(e.UTF8Names[i]) != e.FieldByName[i];
        }
        break;
    }
  }
  return wrong;
}

// A few objects with repeated names and numbered values; each round changes
// every object by removal or replacement (which leaves its index stale), now
// and then adds members, works out the answers, and lets the threads loose
// on all the objects at once.
void RunRounds(int rounds, std::uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int bound) {
    return static_cast<int>(random() % static_cast<std::uint32_t>(bound));
  };
  std::vector<std::unique_ptr<TzuJSONobject>> objects;
  int next_value = 0;
  for (int k = 0; k < kObjects; ++k) {
    objects.push_back(std::make_unique<TzuJSONobject>(true));
    for (int i = 0; i < 30; ++i) {
      objects.back()->AddField(PoolName(pick(kNamePool)), next_value++);
    }
  }
  for (int round = 0; round < rounds; ++round) {
    std::vector<Expected> expected;
    for (auto& object : objects) {
      for (int change = 0; change < 3; ++change) {
        const std::int32_t count = object->ChildCount();
        const int what = pick(8);
        if (what < 3 && count > 8) {
          object->RemoveChild(pick(count));
        } else if (what < 7) {
          object->ReplaceChild(pick(count), Member(PoolName(pick(kNamePool)),
                                                   Number(next_value++)));
        } else if (what == 7) {
          object->ReplaceChild(pick(count), nullptr);  // an absent entry
        }
        if (pick(4) == 0) {
          object->AddField(PoolName(pick(kNamePool)), next_value++);
        }
      }
      expected.push_back(Expect(*object));
    }
    std::atomic<int> wrong{0};
    std::latch start(kThreads);
    std::vector<std::thread> readers;
    readers.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      readers.emplace_back([&, t] {
        start.arrive_and_wait();
        int mine = 0;
        for (int k = 0; k < kObjects; ++k) {
          mine += ReadAll(*objects[k], expected[k], t + k);
        }
        wrong += mine;
      });
    }
    for (std::thread& reader : readers) reader.join();
    ASSERT_EQ(wrong.load(), 0) << "round " << round;
  }
}

// Every const search on an object whose index is stale rebuilds it first;
// many threads doing so at once must each get every answer right.
TEST(ConcurrentReads, EverySearchAgreesAfterRemoveAndReplace) {
  RunRounds(UZUJSON_TSAN ? 20 : 60, 1);
}

// The same for longer, with every answer checked: a race that corrupts the
// index or the heap shows as a wrong answer or a crash here. Well under a
// second in a release build; fewer rounds under ThreadSanitizer, which
// watches every access of the short test above.
TEST(ConcurrentReads, SoakChecksEveryAnswer) {
  RunRounds(UZUJSON_TSAN ? 40 : 1500, 2);
}

#if defined(__unix__)
// Makes an indexed object of `count` members, removes its first one and
// searches it, which rebuilds the index under a rebuild lock; true when the
// search finds what the rebuilt index must hold.
bool RebuildOnce(int count) {
  auto object = std::make_unique<TzuJSONobject>(true);
  for (int i = 0; i < count; ++i) object->AddField(PoolName(i), i);
  object->RemoveChild(0);  // the last member moves to position 0
  return object->IndexOfName(PoolName(count - 1)) == 0 &&
         object->IndexOfName(PoolName(0)) == -1;
}

// A fork() while other threads rebuild indexes under the shared locks must
// leave the child locks it can take: each child rebuilds the indexes of
// enough objects to meet every lock, and one that hangs is stopped by its
// alarm and fails.
TEST(ConcurrentReads, ChildOfAForkAmidRebuildsRebuildsToo) {
  if (UZUJSON_ASAN || UZUJSON_TSAN) {
    GTEST_SKIP() << "the child lists come from the sanitizer's heap here, "
                    "which a fork() amid allocating threads can leave locked";
  }
  const int failed = zu_test::FailedChildrenAmidBusyThreads(
      3, 100, [] { (void)RebuildOnce(2000); },
      [] {
        bool right = true;
        for (int k = 0; k < 400; ++k) right = RebuildOnce(3) && right;
        return right;
      });
  EXPECT_EQ(failed, 0);
}
#endif

}  // namespace
