// wide_string_test.cpp - WideString against std::u16string: the same units
// after every operation, on both sides of the inline limit and of the node
// pool's largest block, with the units JSON text can hold (zero units, lone
// surrogates, 0xFFFF), and with the heap failing at each allocation a growth
// makes.
//
// Linked with failing_new.cpp: the heap's live blocks are counted, so a
// block lost or freed twice on any path shows in the counts.
#include "uZuJSON/wide_string.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "config.h"
#include "failing_new.h"
#include "live_blocks.h"

namespace {

using zu::WideString;
using zu_test::LiveBlocks;

static_assert(sizeof(WideString) == 32);
static_assert(alignof(WideString) == alignof(void*));
static_assert(std::is_nothrow_move_constructible_v<WideString>);
static_assert(std::is_nothrow_move_assignable_v<WideString>);
static_assert(std::is_nothrow_swappable_v<WideString>);

// Units that a plain C string or a careless copy would lose or change: zero
// units, both halves of a surrogate pair alone, the largest unit, and the
// neighbours of the one-byte range.
constexpr char16_t kAwkwardUnits[] = {u'a',   0,      0xD800, u'Z',   0xDFFF,
                                      0xFFFF, 0x00FF, 0x0100, 0xDBFF, 0xDC00,
                                      u'~',   0x7F,   0x80};

// `count` units cycling through kAwkwardUnits, starting at `shift`.
std::u16string Units(std::size_t count, std::size_t shift = 0) {
  std::u16string units;
  for (std::size_t i = 0; i < count; ++i) {
    units.push_back(kAwkwardUnits[(i + shift) % std::size(kAwkwardUnits)]);
  }
  return units;
}

// Whether the string's units lie inside its own 32 bytes.
bool HoldsInside(const WideString& text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(&text);
  const auto* units = reinterpret_cast<const unsigned char*>(text.data());
  return units >= begin && units < begin + sizeof text;
}

// Checks everything a reader sees against the expected units.
void ExpectUnits(const WideString& text, const std::u16string& expected) {
  EXPECT_EQ(text.view(), std::u16string_view(expected));
  EXPECT_EQ(text.size(), expected.size());
  EXPECT_EQ(text.length(), expected.size());
  EXPECT_EQ(text.empty(), expected.empty());
  EXPECT_EQ(text.end() - text.begin(),
            static_cast<std::ptrdiff_t>(expected.size()));
  EXPECT_EQ(text.c_str(), text.data());
  EXPECT_EQ(text.c_str()[text.size()], u'\0') << "no zero unit after them";
  EXPECT_GE(text.capacity(), text.size());
  EXPECT_EQ(text.IsInline(), HoldsInside(text));
  if (text.IsInline()) {
    EXPECT_EQ(text.capacity(), WideString::kInlineCapacity);
  }
}

// Sizes on both sides of the inline limit (14) and of the pool's largest
// block (63 units and their zero unit in 128 bytes), and a large one.
constexpr std::size_t kSizes[] = {0,  1,  2,  3,   4,   7,    8,   13, 14,
                                  15, 16, 23, 24,  31,  32,   62,  63, 64,
                                  65, 95, 96, 127, 128, 1000, 5000};

TEST(WideString, ConstructsFromEveryFormAcrossTheLimits) {
  for (std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::u16string units = Units(size);
    const bool inline_expected = size <= WideString::kInlineCapacity;
    {
      const WideString from_view{std::u16string_view(units)};
      ExpectUnits(from_view, units);
      EXPECT_EQ(from_view.IsInline(), inline_expected);
    }
    ExpectUnits(WideString(units), units);
    ExpectUnits(WideString(units.data(), units.size()), units);
    ExpectUnits(WideString(size, u'\xFFFF'), std::u16string(size, u'\xFFFF'));
    ExpectUnits(WideString(size, u'\0'), std::u16string(size, u'\0'));
    const std::u16string no_zero(size, u'q');
    ExpectUnits(WideString(no_zero.c_str()), no_zero);
    // From a short array on the stack, up to its end and never past it.
    const char16_t few[3] = {u'x', 0, 0xD800};
    const std::size_t taken = std::min<std::size_t>(size, 3);
    ExpectUnits(WideString(few, taken), std::u16string(few, taken));
  }
  ExpectUnits(WideString(), u"");
  ExpectUnits(WideString(static_cast<const char16_t*>(nullptr)), u"");
  ExpectUnits(WideString(std::u16string_view()), u"");
  // The pointer form stops at the first zero unit, as a C string does.
  ExpectUnits(WideString(u"a\0b"), u"a");
}

// A braced list is the units listed, in every form that takes one, as it is
// for std::u16string; a count and a unit in parentheses stay a fill.
TEST(WideString, BracedListIsTheUnitsListed) {
  const auto check = [](std::initializer_list<char16_t> units) {
    const std::u16string expected(units);
    SCOPED_TRACE(expected.size());
    ExpectUnits(WideString(units), expected);
    WideString assigned(Units(40));
    assigned = units;
    ExpectUnits(assigned, expected);
    WideString small;
    small.assign(units);
    ExpectUnits(small, expected);
    EXPECT_EQ(small.IsInline(), units.size() <= WideString::kInlineCapacity);
  };
  check({});
  check({u'a'});
  check({u'a', u'b'});
  check({u'a', 0, u'\xD800'});
  check({u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l',
         u'm', u'\xFFFF'});
  check({u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l',
         u'm', u'n', u'\xFFFF'});

  const WideString two{u'a', u'b'};
  EXPECT_EQ(two, u"ab");
  const WideString three{u'a', u'b', u'c'};
  EXPECT_EQ(three, u"abc");
  const std::u16string counted_list{2, u'b'};
  EXPECT_EQ(WideString({2, u'b'}), counted_list);
  EXPECT_EQ(WideString(2, u'b'), u"bb");
  WideString text = u"old";
  text = {u'x', u'y'};
  EXPECT_EQ(text, u"xy");
  text = {};
  EXPECT_TRUE(text.empty());
}

TEST(WideString, InlineStringTakesNoBlock) {
  const std::u16string units = Units(WideString::kInlineCapacity);
  const std::int64_t before = LiveBlocks();
  {
    WideString a(units);
    WideString b = a;
    const WideString c = std::move(b);
    a.append(u"");
    b = c;
    EXPECT_TRUE(a.IsInline() && b.IsInline() && c.IsInline());
    EXPECT_EQ(LiveBlocks(), before) << "an inline string holds a block";
    WideString d = c;
    d += u'x';  // 15 units: a block
    EXPECT_FALSE(d.IsInline());
    EXPECT_GT(LiveBlocks(), before);
    const std::size_t capacity = d.capacity();
    d.clear();
    EXPECT_FALSE(d.IsInline()) << "clear keeps the block";
    EXPECT_EQ(d.capacity(), capacity);
    ExpectUnits(d, u"");
  }
  EXPECT_EQ(LiveBlocks(), before);
}

// Each growth that fits the pool takes one of its block sizes exactly, and
// the capacity counts every unit of it but the zero.
TEST(WideString, CapacityFillsTheBlockItTakes) {
  struct Case {
    std::size_t Size;
    std::size_t Capacity;  // by hand: a 16-byte multiple up to 128, then exact
  };
  constexpr Case kCases[] = {{15, 15}, {16, 23}, {23, 23}, {24, 31},
                             {31, 31}, {32, 39}, {55, 55}, {56, 63},
                             {63, 63}, {64, 64}, {65, 65}, {1000, 1000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Size);
    EXPECT_EQ(WideString(Units(c.Size)).capacity(), c.Capacity);
    WideString reserved;
    reserved.reserve(c.Size);
    EXPECT_EQ(reserved.capacity(), c.Capacity);
    ExpectUnits(reserved, u"");
  }
}

// Appending one unit at a time grows geometrically: few distinct blocks for
// many units, each at least half as large again as the one before.
TEST(WideString, AppendsGrowGeometrically) {
  WideString text;
  std::u16string model;
  std::vector<std::size_t> capacities;
  for (std::size_t i = 0; i < 20000; ++i) {
    const char16_t unit = kAwkwardUnits[i % std::size(kAwkwardUnits)];
    text.push_back(unit);
    model.push_back(unit);
    if (capacities.empty() || capacities.back() != text.capacity()) {
      capacities.push_back(text.capacity());
    }
  }
  ExpectUnits(text, model);
  ASSERT_GE(capacities.size(), 2U);
  EXPECT_LE(capacities.size(), 16U) << "growth is not geometric";
  for (std::size_t i = 1; i < capacities.size(); ++i) {
    EXPECT_GE(capacities[i], capacities[i - 1] + capacities[i - 1] / 2)
        << "step " << i;
  }
}

// Copies and moves between every pair of sizes: inline to heap, heap to
// inline, heap to a smaller and to a larger heap block.
// A string whose block now holds few units is copied inline: the copy takes
// no block of its own.
TEST(WideString, CopyOfAShrunkStringIsInline) {
  struct Case {
    std::size_t From;
    std::size_t To;  // units left by the resize; 0 is a clear
    bool Clear;
  };
  constexpr Case kCases[] = {{15, 0, true},  {200, 0, true}, {15, 14, false},
                             {64, 3, false}, {64, 0, false}, {5000, 14, false},
                             {64, 15, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.From << " -> " << c.To);
    WideString source(Units(c.From));
    if (c.Clear) {
      source.clear();
    } else {
      source.resize(c.To);
    }
    ASSERT_FALSE(source.IsInline());
    const std::u16string expected = Units(c.To);
    const bool fits = c.To <= WideString::kInlineCapacity;
    const std::int64_t before = LiveBlocks();
    {
      WideString copied(source);
      ExpectUnits(copied, expected);
      EXPECT_EQ(copied.IsInline(), fits);
      WideString assigned;
      assigned = source;
      ExpectUnits(assigned, expected);
      EXPECT_EQ(assigned.IsInline(), fits);
      if (fits) {
        EXPECT_EQ(LiveBlocks(), before) << "a short copy took a block";
      }
      copied.push_back(u'!');  // the copy's units are its own
      ExpectUnits(copied, expected + u'!');
      ExpectUnits(source, expected);
    }
    EXPECT_EQ(LiveBlocks(), before);
    ExpectUnits(source, expected);
  }
}

constexpr std::size_t kPairSizes[] = {0, 5, 14, 15, 40, 63, 64, 200};

TEST(WideString, CopiesAndMovesAcrossTheLimit) {
  for (std::size_t from : kPairSizes) {
    for (std::size_t to : kPairSizes) {
      SCOPED_TRACE(testing::Message() << from << " -> " << to);
      const std::u16string source_units = Units(from, 1);
      const std::u16string target_units = Units(to, 2);
      // Taken after the trace: GoogleTest keeps the room it grows for it.
      const std::int64_t before = LiveBlocks();
      {
        const WideString source(source_units);
        WideString target(target_units);
        const char16_t* old_block = target.data();
        const std::size_t old_capacity = target.capacity();
        target = source;
        ExpectUnits(target, source_units);
        ExpectUnits(source, source_units);
        if (!HoldsInside(target) || old_capacity >= from) {
          if (to > WideString::kInlineCapacity && old_capacity >= from) {
            EXPECT_EQ(target.data(), old_block) << "the block is reused";
          }
        }
      }
      {
        WideString source(source_units);
        const char16_t* source_block = source.data();
        WideString target(target_units);
        target = std::move(source);
        ExpectUnits(target, source_units);
        ExpectUnits(source, u"");  // NOLINT(bugprone-use-after-move)
        EXPECT_TRUE(source.IsInline());
        if (from > WideString::kInlineCapacity) {
          EXPECT_EQ(target.data(), source_block) << "the block moves along";
        }
        source = target;  // a moved-from string takes a value again
        ExpectUnits(source, source_units);
      }
      {
        WideString source(source_units);
        WideString target(target_units);
        target.swap(source);
        ExpectUnits(target, source_units);
        ExpectUnits(source, target_units);
        using std::swap;
        swap(target, source);
        ExpectUnits(target, target_units);
        ExpectUnits(source, source_units);
      }
      EXPECT_EQ(LiveBlocks(), before) << "a block was lost or freed twice";
    }
    const WideString source(Units(from));
    WideString copied(source);
    copied += u'!';  // the copy has units of its own
    ExpectUnits(copied, Units(from) + u'!');
    ExpectUnits(source, Units(from));
    WideString moving(Units(from));
    const WideString moved(std::move(moving));
    ExpectUnits(moved, Units(from));
    // NOLINTNEXTLINE(bugprone-use-after-move)
    ExpectUnits(moving, u"");
  }
}

// Operations whose argument is the string itself, or a view of its own
// units, give what std::u16string gives for a copy of the argument.
TEST(WideString, OperandsThatAreTheStringItself) {
  for (std::size_t size : kSizes) {
    if (size > 1000) continue;
    SCOPED_TRACE(size);
    const std::u16string units = Units(size);
    const std::int64_t before = LiveBlocks();
    {
      WideString text(units);
      const WideString& alias = text;
      text = alias;
      ExpectUnits(text, units);
      WideString& same = text;
      text = std::move(same);
      // A self-move keeps the units.
      // NOLINTNEXTLINE(bugprone-use-after-move)
      ExpectUnits(text, units);
      text = text.view();
      ExpectUnits(text, units);
    }
    {
      // Self-append, with and without room to grow in place, and with the
      // view reaching the zero unit after the string.
      WideString text(units);
      text.append(text.view());
      ExpectUnits(text, units + units);
      WideString roomy(units);
      roomy.reserve(size * 3 + 1);
      roomy.append(roomy.view());
      ExpectUnits(roomy, units + units);
      WideString with_zero(units);
      with_zero.append(std::u16string_view(with_zero.c_str(), size + 1));
      ExpectUnits(with_zero, units + units + std::u16string(1, u'\0'));
      WideString twice(units);
      twice += twice;
      ExpectUnits(twice, units + units);
    }
    for (std::size_t cut : {std::size_t{0}, size / 3, size / 2, size}) {
      SCOPED_TRACE(cut);
      WideString text(units);
      text.assign(text.view().substr(cut));
      ExpectUnits(text, units.substr(cut));
      WideString head(units);
      head.assign(head.view().substr(0, cut));
      ExpectUnits(head, units.substr(0, cut));
      WideString padded(units);
      padded.assign(std::u16string_view(padded.c_str(), size + 1));
      ExpectUnits(padded, units + std::u16string(1, u'\0'));
    }
    EXPECT_EQ(LiveBlocks(), before) << "a block was lost or freed twice";
  }
}

// A run of edits, each mirrored on a std::u16string, checked after each.
TEST(WideString, EditsMatchStdU16String) {
  enum class Op {
    kPushBack,
    kAppendView,
    kAppendFilled,
    kResizeUp,
    kResizeDown,
    kAssign,
    kClear,
    kReserve,
    kPlusView,
  };
  struct Step {
    Op What;
    std::size_t Count;
  };
  constexpr Step kSteps[] = {
      {Op::kPushBack, 1},      {Op::kAppendView, 12}, {Op::kPushBack, 1},
      {Op::kPushBack, 1},      {Op::kResizeDown, 14}, {Op::kPushBack, 1},
      {Op::kAppendFilled, 48}, {Op::kResizeUp, 63},   {Op::kPushBack, 1},
      {Op::kResizeDown, 3},    {Op::kAssign, 14},     {Op::kClear, 0},
      {Op::kAssign, 100},      {Op::kAssign, 2},      {Op::kReserve, 500},
      {Op::kPlusView, 400},    {Op::kResizeDown, 0},  {Op::kAppendView, 0},
      {Op::kAppendFilled, 0},  {Op::kResizeUp, 2000}, {Op::kClear, 0},
      {Op::kPlusView, 7},      {Op::kReserve, 3},     {Op::kAssign, 0},
  };
  WideString text;
  std::u16string model;
  std::size_t shift = 0;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(step.What) << " "
                                    << step.Count << " at " << model.size());
    const std::u16string units = Units(step.Count, ++shift);
    const char16_t unit = kAwkwardUnits[shift % std::size(kAwkwardUnits)];
    switch (step.What) {
      case Op::kPushBack:
        text.push_back(unit);
        model.push_back(unit);
        break;
      case Op::kAppendView:
        text.append(units);
        model.append(units);
        break;
      case Op::kAppendFilled:
        text.append(step.Count, unit);
        model.append(step.Count, unit);
        break;
      case Op::kResizeUp:
      case Op::kResizeDown:
        text.resize(step.Count, unit);
        model.resize(step.Count, unit);
        break;
      case Op::kAssign:
        text = units;
        model = units;
        break;
      case Op::kClear: {
        const std::size_t capacity = text.capacity();
        text.clear();
        model.clear();
        EXPECT_EQ(text.capacity(), capacity);
        break;
      }
      case Op::kReserve:
        text.reserve(step.Count);
        EXPECT_GE(text.capacity(), step.Count);
        break;
      case Op::kPlusView:
        text += std::u16string_view(units);
        model += units;
        break;
    }
    ExpectUnits(text, model);
  }
  // The element access reads and writes the same units.
  text = Units(40);
  model = Units(40);
  text[3] = u'\xD801';
  model[3] = u'\xD801';
  text.front() = 0;
  model.front() = 0;
  text.back() = u'\xFFFF';
  model.back() = u'\xFFFF';
  ExpectUnits(text, model);
  const WideString& reader = text;
  EXPECT_EQ(reader.front(), model.front());
  EXPECT_EQ(reader.back(), model.back());
  EXPECT_EQ(reader[3], model[3]);
}

// Order and equality as std::u16string's: units unsigned, a proper prefix
// first; the same from each form a caller compares with.
TEST(WideString, ComparesAsStdU16String) {
  const std::u16string kTexts[] = {
      u"",
      std::u16string(1, u'\0'),
      std::u16string(2, u'\0'),
      u"a",
      u"ab",
      u"abcdefghijklmn",   // 14: inline
      u"abcdefghijklmno",  // 15: heap
      u"abcdefghijklmnp",
      std::u16string(u"abc") + u'\xFFFF',
      std::u16string(1, u'\xD800'),
      std::u16string(1, u'\xFFFF'),
      std::u16string(1, u'\x00FF'),
      std::u16string(1, u'\x0100'),
      Units(63),
      Units(64),
      Units(64, 1),
  };
  for (const std::u16string& a : kTexts) {
    for (const std::u16string& b : kTexts) {
      SCOPED_TRACE(testing::Message() << a.size() << " vs " << b.size());
      const WideString wa(a);
      const WideString wb(b);
      const std::strong_ordering expected =
          a.compare(b) < 0   ? std::strong_ordering::less
          : a.compare(b) > 0 ? std::strong_ordering::greater
                             : std::strong_ordering::equal;
      const std::u16string_view vb = b;
      EXPECT_EQ(wa == wb, a == b);
      EXPECT_EQ(wa != wb, a != b);
      EXPECT_EQ(wa <=> wb, expected);
      EXPECT_EQ(wa < wb, a < b);
      EXPECT_EQ(wa >= wb, a >= b);
      EXPECT_EQ(wa == vb, a == b);
      EXPECT_EQ(vb == wa, a == b);
      EXPECT_EQ(wa <=> vb, expected);
      EXPECT_EQ(vb < wa, b < a);
      EXPECT_EQ(wa == b, a == b);
      EXPECT_EQ(b == wa, a == b);
      EXPECT_EQ(wa <=> b, expected);
      EXPECT_EQ(b > wa, b > a);
      if (b.find(u'\0') == std::u16string::npos) {
        EXPECT_EQ(wa == b.c_str(), a == b);
        EXPECT_EQ(b.c_str() == wa, a == b);
        EXPECT_EQ(wa <=> b.c_str(), expected);
      }
      EXPECT_EQ(std::hash<WideString>()(wa),
                std::hash<std::u16string_view>()(a));
    }
  }
  const WideString port = u"port";
  EXPECT_TRUE(port == u"port");
  EXPECT_FALSE(port == u"por");
  EXPECT_TRUE(port > u"por");
  EXPECT_TRUE(WideString() == static_cast<const char16_t*>(nullptr));
  EXPECT_FALSE(port == static_cast<const char16_t*>(nullptr));
}

TEST(WideString, SetOfStringsIsSearchedByAView) {
  std::unordered_set<WideString, std::hash<WideString>, std::equal_to<>> names;
  for (std::size_t size : kSizes) names.emplace(Units(size, size));
  for (std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::u16string units = Units(size, size);
    const auto found = names.find(std::u16string_view(units));
    ASSERT_NE(found, names.end());
    EXPECT_EQ(*found, units);
    EXPECT_EQ(names.count(std::u16string_view(Units(size, size + 1))),
              size == 0 ? 1U : 0U);
    // A std::u16string and a C string look up without the choice between
    // a view and a string.
    EXPECT_EQ(names.find(units), found);
    EXPECT_TRUE(names.contains(units));
    EXPECT_EQ(std::hash<WideString>()(units),
              std::hash<std::u16string_view>()(units));
    if (units.find(u'\0') == std::u16string::npos) {
      EXPECT_EQ(names.find(units.c_str()), found);
      EXPECT_TRUE(names.contains(units.c_str()));
    }
  }
  names.emplace(u"a");
  EXPECT_TRUE(names.contains(u"a"));
  EXPECT_NE(names.find(u"a"), names.end());
  EXPECT_FALSE(names.contains(u"no such name"));
  EXPECT_EQ(names.find(u"no such name"), names.end());
  EXPECT_EQ(std::hash<WideString>()(static_cast<const char16_t*>(nullptr)),
            std::hash<std::u16string_view>()(std::u16string_view()));
}

// The read operations give std::u16string's results, for every text and
// needle below and at every position, including past the end.
TEST(WideString, ReadsAsStdU16String) {
  const std::u16string kTexts[] = {
      u"", u"a", u"abcab", Units(14), Units(15), Units(40), Units(200),
  };
  const std::u16string kNeedles[] = {
      u"",
      u"a",
      u"ab",
      u"b",
      u"cab",
      u"abcab",
      u"abcabc",
      Units(3),
      Units(3, 5),
      Units(14).substr(10),
      Units(15),
      Units(40).substr(20, 14),
      std::u16string(1, u'\0'),
      std::u16string(1, u'\xFFFF'),
  };
  const auto sign = [](int value) { return (value > 0) - (value < 0); };
  for (const std::u16string& model : kTexts) {
    const WideString text(model);
    const std::size_t kPositions[] = {0,
                                      1,
                                      model.size() / 2,
                                      model.size() - (model.empty() ? 0 : 1),
                                      model.size(),
                                      model.size() + 1,
                                      WideString::npos};
    for (const std::u16string& needle : kNeedles) {
      SCOPED_TRACE(testing::Message()
                   << model.size() << " units, needle of " << needle.size());
      EXPECT_EQ(sign(text.compare(needle)), sign(model.compare(needle)));
      EXPECT_EQ(text.starts_with(needle), model.starts_with(needle));
      EXPECT_EQ(text.ends_with(needle), model.ends_with(needle));
      for (std::size_t position : kPositions) {
        SCOPED_TRACE(position);
        EXPECT_EQ(text.find(needle, position), model.find(needle, position));
        if (!needle.empty()) {
          EXPECT_EQ(text.find(needle[0], position),
                    model.find(needle[0], position));
        }
      }
    }
    EXPECT_EQ(text.find(u"ab"), model.find(u"ab"));
    EXPECT_EQ(sign(text.compare(WideString(u"abc"))),
              sign(model.compare(u"abc")));
    for (char16_t unit : {u'a', u'b', u'\0', u'\xFFFF'}) {
      EXPECT_EQ(text.starts_with(unit), model.starts_with(unit));
      EXPECT_EQ(text.ends_with(unit), model.ends_with(unit));
    }
    for (std::size_t position : kPositions) {
      for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{14},
                                std::size_t{15}, WideString::npos}) {
        SCOPED_TRACE(testing::Message()
                     << "substr " << position << " " << count);
        if (position > model.size()) {
          EXPECT_THAT([&] { (void)text.substr(position, count); },
                      testing::ThrowsMessage<std::out_of_range>(testing::StrEq(
                          "zu::WideString::substr: position out of range")));
          continue;
        }
        const WideString part = text.substr(position, count);
        ExpectUnits(part, model.substr(position, count));
      }
      if (position < model.size()) {
        EXPECT_EQ(text.at(position), model.at(position));
      } else {
        EXPECT_THAT([&] { (void)text.at(position); },
                    testing::ThrowsMessage<std::out_of_range>(testing::StrEq(
                        "zu::WideString::at: position out of range")));
      }
    }
    ExpectUnits(text.substr(), model);
    // Written through at, shortened by pop_back down to empty.
    WideString edited(model);
    std::u16string edited_model(model);
    if (!model.empty()) {
      edited.at(0) = u'\xD800';
      edited_model.at(0) = u'\xD800';
    }
    EXPECT_THROW(edited.at(model.size()) = u'x', std::out_of_range);
    while (!edited_model.empty()) {
      edited.pop_back();
      edited_model.pop_back();
      ExpectUnits(edited, edited_model);
    }
    ExpectUnits(edited, u"");
  }
}

TEST(WideString, ConvertsToTheStandardForms) {
  for (std::size_t size : {std::size_t{3}, std::size_t{14}, std::size_t{90}}) {
    const std::u16string units = Units(size);
    const WideString text(units);
    const std::u16string_view view = text;
    EXPECT_EQ(view.data(), text.data()) << "the view copies nothing";
    EXPECT_EQ(view, units);
    EXPECT_EQ(text.str(), units);
    EXPECT_EQ(static_cast<std::u16string>(text), units);
    EXPECT_EQ(std::u16string(text), units);
    WideString assigned;
    assigned = units;
    EXPECT_EQ(assigned, units);
    assigned = u"lit";
    EXPECT_EQ(assigned, u"lit");
    assigned = static_cast<const char16_t*>(nullptr);
    EXPECT_TRUE(assigned.empty());
    assigned = view;
    EXPECT_EQ(assigned, units);
  }
}

TEST(WideString, TooLongThrowsLengthErrorAndChangesNothing) {
  WideString text(Units(20));
  const std::u16string before = text.str();
  EXPECT_GE(text.max_size(), std::size_t{1} << 40);
  const std::size_t too_many = text.max_size() + 1;
  EXPECT_THROW(text.resize(too_many), std::length_error);
  EXPECT_THROW(text.reserve(too_many), std::length_error);
  EXPECT_THROW(text.append(text.max_size() - 10, u'x'), std::length_error);
  EXPECT_THROW(text.append(too_many, u'x'), std::length_error);
  EXPECT_THROW(text.resize(static_cast<std::size_t>(-1)), std::length_error);
  EXPECT_THROW(WideString(too_many, u'x'), std::length_error);
  ExpectUnits(text, before);
}

// Each growing operation, failed at each of its allocations in turn, leaves
// the string as it was and loses no block; run once more without a failure,
// it gives the expected units.
TEST(WideString, FailedGrowthLeavesTheStringAsItWas) {
  struct Case {
    const char* Name;
    std::size_t StartSize;
    std::function<void(WideString&)> Grow;
    std::u16string Expected;  // with Units(StartSize) as the start
    bool NeedsHeap;           // a block beyond the pool's sizes
  };
  const std::u16string u14 = Units(14);
  const std::u16string u63 = Units(63);
  const std::u16string big = Units(300, 3);
  const std::vector<Case> kCases = {
      {"push_back past inline", 14, [](WideString& s) { s.push_back(u'!'); },
       u14 + u'!', false},
      {"push_back past a pooled block", 63,
       [](WideString& s) { s.push_back(u'!'); }, u63 + u'!', true},
      {"append inline to pooled", 10,
       [](WideString& s) { s.append(u"0123456789"); },
       Units(10) + u"0123456789", false},
      {"append pooled to heap", 40, [&big](WideString& s) { s.append(big); },
       Units(40) + big, true},
      {"self-append to heap", 70, [](WideString& s) { s.append(s.view()); },
       Units(70) + Units(70), true},
      {"append filled", 5, [](WideString& s) { s.append(200, u'\0'); },
       Units(5) + std::u16string(200, u'\0'), true},
      {"resize up", 64, [](WideString& s) { s.resize(500, u'\xD800'); },
       Units(64) + std::u16string(436, u'\xD800'), true},
      {"reserve", 20, [](WideString& s) { s.reserve(1000); }, Units(20), true},
      {"assign larger", 20, [&big](WideString& s) { s.assign(big); }, big,
       true},
      {"assign larger than inline", 3, [](WideString& s) { s = Units(30); },
       Units(30), false},
      {"copy-assign a heap string", 2,
       [&big](WideString& s) {
         const WideString other(big);
         s = other;
       },
       big, true},
      {"copy-assign into a smaller block", 20,
       [&big](WideString& s) {
         const WideString other(big);
         s = other;
       },
       big, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    const std::u16string start = Units(c.StartSize);
    bool completed = false;
    bool any_fired = false;
    for (std::int64_t n = 1; n < 50 && !completed; ++n) {
      SCOPED_TRACE(n);
      const std::int64_t before = LiveBlocks();
      {
        WideString text(start);
        bool threw = false;
        {
          zu_test::ScopedAllocationFailure failure(n,
                                                   zu_test::FailureMode::kOnce);
          try {
            c.Grow(text);
          } catch (const std::bad_alloc&) {
            threw = true;
          }
          const bool fired = failure.Disarm();
          any_fired = any_fired || fired;
          completed = !fired;
          if (fired && !threw) {
            // A failure inside the pool's own bookkeeping may be absorbed;
            // then the operation must have completed as usual.
            ExpectUnits(text, c.Expected);
          }
        }
        if (threw) {
          ExpectUnits(text, start);
        } else {
          ExpectUnits(text, c.Expected);
        }
      }
      EXPECT_EQ(LiveBlocks(), before) << "a block was lost";
    }
    EXPECT_TRUE(completed);
    if (c.NeedsHeap) {
      EXPECT_TRUE(any_fired) << "no allocation was failed";
    }
  }
}

// Constructions that take a block throw std::bad_alloc and leave nothing.
TEST(WideString, FailedConstructionLeavesNoBlock) {
  const std::u16string big = Units(200);
  const WideString heap_source(big);
  const std::function<void()> kMakes[] = {
      [&big] { (void)WideString(big); },
      [&big] { (void)WideString(std::u16string_view(big)); },
      [&heap_source] { (void)WideString(heap_source); },
      [] { (void)WideString(200, u'\xFFFF'); },
  };
  for (const auto& make : kMakes) {
    const std::int64_t before = LiveBlocks();
    {
      zu_test::ScopedAllocationFailure failure(1, zu_test::FailureMode::kOnce);
      EXPECT_THROW(make(), std::bad_alloc);
    }
    EXPECT_EQ(LiveBlocks(), before);
  }
}

}  // namespace
