// UTF-8 names and texts: searches by every form of a name, the UTF-8
// readers, the UTF-8 factories and MakeNode, the builders, and AddField by a
// UTF-8 name beside the designed forms.
#include "uZuJSON/nodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logged_node.h"
#include "node_builders.h"
#include "uZuJSON/json.h"
#include "uZuJSON/utf8.h"
#include "zu/exceptions.h"

namespace {

using namespace std::string_view_literals;
using testing::StrEq;
using testing::ThrowsMessage;
using zu::MakeNode;
using zu::TzuJSONbase;
using zu::TzuJSONlist;
using zu::TzuJSONobject;
using zu::TzuJSONstring;
using zu_test::Member;
using zu_test::Number;
using zu_test::String;

// ---- what MakeNode gives, and what it refuses, at compile time -------------

template <typename Value, typename Node>
constexpr bool kMakes = std::same_as<decltype(MakeNode(std::declval<Value>())),
                                     std::unique_ptr<Node>>;

static_assert(kMakes<bool, zu::TzuJSONboolean>);
static_assert(kMakes<std::nullptr_t, zu::TzuJSONnull>);
static_assert(kMakes<int, zu::TzuJSONnumber>);
static_assert(kMakes<unsigned char, zu::TzuJSONnumber>);
static_assert(kMakes<std::int64_t, zu::TzuJSONnumber>);
static_assert(kMakes<std::uint64_t, zu::TzuJSONnumber>);
static_assert(kMakes<float, zu::TzuJSONnumber>);
static_assert(kMakes<double, zu::TzuJSONnumber>);
static_assert(kMakes<long double, zu::TzuJSONnumber>);
static_assert(kMakes<const char (&)[4], TzuJSONstring>);
static_assert(kMakes<const char8_t (&)[4], TzuJSONstring>);
static_assert(kMakes<const char16_t (&)[4], TzuJSONstring>);
static_assert(kMakes<char*, TzuJSONstring>);  // a buffer of the caller's
static_assert(kMakes<char16_t*, TzuJSONstring>);
static_assert(kMakes<std::string, TzuJSONstring>);
static_assert(kMakes<const std::string&, TzuJSONstring>);
static_assert(kMakes<std::u8string, TzuJSONstring>);
static_assert(kMakes<std::u16string, TzuJSONstring>);
static_assert(kMakes<std::string_view, TzuJSONstring>);
static_assert(kMakes<std::u16string_view, TzuJSONstring>);
static_assert(kMakes<std::unique_ptr<TzuJSONlist>, TzuJSONlist>);
static_assert(kMakes<std::unique_ptr<TzuJSONbase>, TzuJSONbase>);

template <typename Value>
constexpr bool kMakesSome = requires(Value value) {
  MakeNode(std::forward<Value>(value));
};

// A single character is no text and no number; a raw pointer, a node's
// included, is not handed over; an lvalue std::unique_ptr is not copied.
static_assert(!kMakesSome<char>);
static_assert(!kMakesSome<char8_t>);
static_assert(!kMakesSome<char16_t>);
static_assert(!kMakesSome<char32_t>);
static_assert(!kMakesSome<wchar_t>);
static_assert(!kMakesSome<TzuJSONbase*>);
static_assert(!kMakesSome<zu::TzuJSONnumber*>);
static_assert(!kMakesSome<int*>);
static_assert(!kMakesSome<std::unique_ptr<TzuJSONbase>&>);
static_assert(!kMakesSome<const std::unique_ptr<TzuJSONlist>&>);

// The designed AddField forms and the UTF-8 ones take every call below
// without an ambiguity; which one each takes shows at run time (AddField
// tests below).
template <typename Name, typename Value>
constexpr bool kAdds = requires(TzuJSONobject& object, Name name, Value value) {
  object.AddField(std::forward<Name>(name), std::forward<Value>(value));
};
static_assert(kAdds<const char16_t (&)[2], const char (&)[4]>);
static_assert(kAdds<const char16_t (&)[2], bool>);
static_assert(kAdds<const char16_t (&)[2], int>);
static_assert(kAdds<const char16_t (&)[2], std::unique_ptr<TzuJSONbase>>);
static_assert(kAdds<std::u16string, std::string_view>);
static_assert(kAdds<std::u16string_view, std::int32_t>);
static_assert(kAdds<const char (&)[2], bool>);
static_assert(kAdds<const char (&)[2], const char (&)[4]>);
static_assert(kAdds<const char (&)[2], std::nullptr_t>);
static_assert(kAdds<const char (&)[2], double>);
static_assert(kAdds<const char (&)[2], std::unique_ptr<TzuJSONlist>>);
static_assert(kAdds<std::string, std::string>);
static_assert(kAdds<const char8_t (&)[2], const char8_t (&)[2]>);
static_assert(kAdds<std::u8string, std::u16string>);

// Every call that takes a name takes each form of it a caller holds, a
// node's own `WideString` among them, with no ambiguity: the searches, the
// typed reads, the three designed AddField values, the edits by name and
// the builders.
template <typename Name>
constexpr bool kTakesName = requires(TzuJSONobject& object, Name name) {
  object.AddField(std::forward<Name>(name), std::unique_ptr<TzuJSONbase>());
  object.AddField(std::forward<Name>(name), "text");
  object.AddField(std::forward<Name>(name), 1);
  object.IndexOfName(std::forward<Name>(name));
  object.FieldByName(std::forward<Name>(name));
  object.GetInt64(std::forward<Name>(name), 0);
  object.GetString(std::forward<Name>(name));
  object.RenameField(std::forward<Name>(name), std::forward<Name>(name));
  object.RenameFieldAt(0, std::forward<Name>(name));
  object.RemoveField(std::forward<Name>(name));
  object.DetachField(std::forward<Name>(name));
  object.SetField(std::forward<Name>(name), 1);
  object.InsertField(0, std::forward<Name>(name), 1);
  TzuJSONobject::Make(std::forward<Name>(name), 1);
};
static_assert(kTakesName<zu::WideString&>);
static_assert(kTakesName<const zu::WideString&>);
static_assert(kTakesName<zu::WideString>);
static_assert(kTakesName<std::u16string&>);
static_assert(kTakesName<const std::u16string&>);
static_assert(kTakesName<std::u16string>);
static_assert(kTakesName<std::u16string_view>);
static_assert(kTakesName<const char16_t (&)[5]>);
static_assert(kTakesName<const char16_t*>);
static_assert(kTakesName<char16_t*>);
static_assert(kTakesName<const char (&)[5]>);
static_assert(kTakesName<const char*>);
static_assert(kTakesName<std::string>);
static_assert(kTakesName<std::string_view>);
static_assert(kTakesName<const char8_t (&)[5]>);
static_assert(kTakesName<std::u8string>);
static_assert(kTakesName<std::u8string_view>);

// A node's text as a value: MakeNode and the factory take a WideString as
// they take the other UTF-16 forms.
static_assert(kMakes<zu::WideString, TzuJSONstring>);
static_assert(kMakes<const zu::WideString&, TzuJSONstring>);
static_assert(std::same_as<decltype(TzuJSONstring::Make(
                               std::declval<const zu::WideString&>())),
                           std::unique_ptr<TzuJSONstring>>);
static_assert(std::same_as<decltype(TzuJSONstring::Make(u"text")),
                           std::unique_ptr<TzuJSONstring>>);
static_assert(std::same_as<decltype(TzuJSONstring::Make(std::u16string())),
                           std::unique_ptr<TzuJSONstring>>);

// The node a search found, compared by address.
const TzuJSONbase* ValueAt(const TzuJSONobject& object, std::int32_t position) {
  const auto* member =
      zu::As<zu::TzuJSONobjectmethod>(object.ChildAt(position));
  return member == nullptr ? nullptr : member->FMemberValue.get();
}

std::u8string AsChar8s(std::string_view text) {
  return {text.begin(), text.end()};
}

// ---- searches by every form of a name ---------------------------------------

struct NameCase {
  std::u16string_view Units;
  std::string_view Bytes;  // the same name as UTF-8, worked by hand
};
constexpr NameCase kNameCases[] = {
    {u"port", "port"},
    {u"", ""},
    {u"Z\u00FCrich", "Z\xC3\xBCrich"},
    {u"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},            // CJK
    {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},                    // a pair
    {u"a\0b"sv, "a\0b"sv},                                    // U+0000 inside
    {u"x\xD83D\xDE00y\u00E9", "x\xF0\x9F\x98\x80y\xC3\xA9"},  // mixed
    {u"a long name of ASCII, longer than sixteen bytes",
     "a long name of ASCII, longer than sixteen bytes"},
    {u"sixteen bytes!!\u00E9", "sixteen bytes!!\xC3\xA9"},  // after a block
};

// Every member's name in every form, searched in an indexed and in an
// unindexed object: each finds that member.
class NameForms : public testing::TestWithParam<bool> {
 protected:
  NameForms() : FObject(GetParam()) {
    FObject.AddField(u"first", Number(-1));
    for (const NameCase& c : kNameCases) {
      FObject.AddField(c.Units,
                       Number(static_cast<long double>(FObject.ChildCount())));
    }
    FObject.AddField(u"port", Number(99));  // a repeat: the first one counts
  }
  TzuJSONobject FObject;
};

TEST_P(NameForms, EveryFormFindsTheSameMember) {
  for (std::size_t i = 0; i < std::size(kNameCases); ++i) {
    const NameCase& c = kNameCases[i];
    SCOPED_TRACE(c.Bytes);
    const auto position = static_cast<std::int32_t>(i + 1);
    const TzuJSONbase* value = ValueAt(FObject, position);
    ASSERT_NE(value, nullptr);
    const std::string bytes(c.Bytes);
    const std::u8string bytes8 = AsChar8s(c.Bytes);
    const std::u16string units(c.Units);
    EXPECT_EQ(FObject.IndexOfName(c.Units), position);
    EXPECT_EQ(FObject.IndexOfName(units), position);
    EXPECT_EQ(FObject.IndexOfName(c.Bytes), position);
    EXPECT_EQ(FObject.IndexOfName(bytes), position);
    EXPECT_EQ(FObject.IndexOfName(std::u8string_view(bytes8)), position);
    EXPECT_EQ(FObject.IndexOfName(bytes8), position);
    EXPECT_EQ(FObject.FieldByName(c.Units), value);
    EXPECT_EQ(FObject.FieldByName(c.Bytes), value);
    EXPECT_EQ(FObject.FieldByName(bytes), value);
    EXPECT_EQ(FObject.FieldByName(bytes8), value);
    EXPECT_EQ(FObject.UTF8NameAt(position), c.Bytes);
    EXPECT_EQ(
        zu::As<zu::TzuJSONobjectmethod>(FObject.ChildAt(position))->UTF8Name(),
        c.Bytes);
  }
}

TEST_P(NameForms, LiteralsOfEachKindFindTheirMember) {
  // Literals take the pointer forms, which must agree with the views.
  const TzuJSONbase* port = ValueAt(FObject, 1);
  EXPECT_EQ(FObject.IndexOfName("port"), 1);
  EXPECT_EQ(FObject.IndexOfName(u8"port"), 1);
  EXPECT_EQ(FObject.IndexOfName(u"port"), 1);
  EXPECT_EQ(FObject.FieldByName("port"), port);
  EXPECT_EQ(FObject.FieldByName(u8"port"), port);
  EXPECT_EQ(FObject.FieldByName(u"port"), port);
  EXPECT_EQ(FObject.IndexOfName(u8"Z\u00FCrich"), 3);
  EXPECT_EQ(FObject.IndexOfName("Z\xC3\xBCrich"), 3);
  EXPECT_EQ(FObject.IndexOfName(static_cast<const char*>(nullptr)), 2);
  EXPECT_EQ(FObject.FieldByName(static_cast<const char*>(nullptr)),
            ValueAt(FObject, 2));
  // No case folding and no normalisation: "Zu\u0308rich" is another name.
  EXPECT_EQ(FObject.IndexOfName("PORT"), -1);
  EXPECT_EQ(FObject.IndexOfName("Zu\xCC\x88rich"), -1);
  EXPECT_EQ(FObject.FieldByName("absent"), nullptr);
}

// Bytes that are not well-formed UTF-8 name no member, even where a lenient
// decoder would find one: the object holds what such a decoder would make
// of them (the over-long '/', a surrogate, U+FFFD, the text before the bad
// byte, the empty text).
TEST_P(NameForms, InvalidUTF8FindsNothing) {
  TzuJSONobject object(GetParam());
  for (std::u16string_view name : {
           u"/"sv,
           u"\xD800"sv,
           u"\xDFFF"sv,
           u"\uFFFD"sv,
           u"a"sv,
           u""sv,
           u"ab"sv,
       }) {
    object.AddField(name, Number(1));
  }
  constexpr std::string_view kInvalid[] = {
      "\xC0\xAF",          // over-long '/'
      "\xE0\x80\xAF",      // over-long '/' in three bytes
      "\xF0\x80\x80\xAF",  // and in four
      "\xED\xA0\x80",      // U+D800, an encoded surrogate
      "\xED\xBF\xBF",      // U+DFFF
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "a\xE2\x82",         // truncated at the end
      "a\xE2\x82\x62",     // truncated before another byte, a "b"
      "\x80",              // a stray continuation byte
      "a\xBF",             // after ASCII
      "ab\xFF",            // a byte no sequence starts with
      "\xC3",              // a lead byte alone
      "\xEF\xBF\xBD\x80",  // U+FFFD, then a stray byte
  };
  for (std::string_view bytes : kInvalid) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(object.IndexOfName(bytes), -1);
    EXPECT_EQ(object.IndexOfName(AsChar8s(bytes)), -1);
    EXPECT_EQ(object.FieldByName(bytes), nullptr);
    EXPECT_EQ(object.FieldByName(AsChar8s(bytes)), nullptr);
  }
}

// Names of up to 256 units are converted on the stack, longer ones on the
// heap; both sides of the edge find their member, and a bad byte far into a
// long name still finds nothing.
TEST_P(NameForms, LongNamesOnBothSidesOfTheStackBuffer) {
  TzuJSONobject object(GetParam());
  std::vector<std::string> names;
  for (const std::size_t length :
       std::initializer_list<std::size_t>{255, 256, 257, 300, 4000}) {
    names.push_back(std::string(length - 1, 'n') + "!");
    // CJK: three bytes a unit, so more bytes than the buffer holds units
    // make fewer units than it holds.
    std::string cjk;
    for (std::size_t i = 0; i < length / 3; ++i) cjk += "\xE4\xB8\xAD";
    cjk.append(length % 3, 'c');
    names.push_back(cjk);
    // The pair at the very end of the bytes.
    names.push_back(std::string(length - 4, 'p') + "\xF0\x9F\x98\x80");
  }
  for (const std::string& name : names) {
    object.AddField(zu::Utf8ToUtf16(name), Number(1));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].size());
    EXPECT_EQ(object.IndexOfName(names[i]), static_cast<std::int32_t>(i));
    std::string bad = names[i];
    bad[bad.size() - 1] = '\xFF';
    EXPECT_EQ(object.IndexOfName(bad), -1);
    std::string shorter = names[i].substr(0, names[i].size() - 1) + "?";
    EXPECT_EQ(object.IndexOfName(shorter), -1);
  }
}

// Short names and texts are widened in a few loads that overlap: every
// length up to 40, with a two-byte character or a bad byte at every
// position, finds its member or nothing, and makes its text or throws. The
// object also holds each name's bytes taken one unit each, which a widening
// that missed a high byte would find.
TEST_P(NameForms, EveryShortLengthAndEveryPositionOfAHighByte) {
  TzuJSONobject object(GetParam());
  auto byte_per_unit = [](std::string_view bytes) {
    std::u16string units;
    for (const char byte : bytes) units += static_cast<unsigned char>(byte);
    return units;
  };
  struct Probe {
    std::string Bytes;
    std::int32_t Position;  // -1: not well-formed, finds nothing
  };
  std::vector<Probe> probes;
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string ascii;
    for (std::size_t i = 0; i < length; ++i) {
      ascii += static_cast<char>('a' + (i * 7 + length) % 26);
    }
    probes.push_back({ascii, object.AddField(zu::Utf8ToUtf16(ascii), 0)});
    for (std::size_t at = 0; at < length; ++at) {
      std::string two = ascii;
      two.replace(at, 1, "\xC3\xA9");  // é, one unit of two bytes
      probes.push_back({two, object.AddField(zu::Utf8ToUtf16(two), 0)});
      std::string bad = ascii;
      bad[at] = '\xE9';  // é in the code page, no UTF-8
      object.AddField(byte_per_unit(bad), 0);
      probes.push_back({bad, -1});
    }
  }
  for (const Probe& probe : probes) {
    SCOPED_TRACE(testing::PrintToString(probe.Bytes));
    EXPECT_EQ(object.IndexOfName(probe.Bytes), probe.Position);
    // The same bytes as a text to store: the units searched for, or none.
    if (probe.Position >= 0) {
      EXPECT_EQ(TzuJSONstring::Make(probe.Bytes)->FText,
                object.NameAt(probe.Position));
    } else {
      EXPECT_THROW((void)TzuJSONstring::Make(probe.Bytes), zu::EConvertError);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(IndexedAndPlain, NameForms, testing::Bool());

// ---- the UTF-8 readers
// --------------------------------------------------------

struct ReadCase {
  std::u16string_view Units;
  std::string_view Bytes;  // standard UTF-8, worked by hand
  std::string_view Ansi;   // what StringAt gives through the code page
};
constexpr ReadCase kReadCases[] = {
    {u"", "", ""},
    {u"plain", "plain", "plain"},
    {u"\u00E9", "\xC3\xA9", "\xE9"},
    {u"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87", "??"},
    {u"\xD83D\xDE00", "\xF0\x9F\x98\x80", "??"},  // one sequence, not two
    {u"\xD83D", "\xEF\xBF\xBD", "?"},             // a lone high surrogate
    {u"\xDE00x", "\xEF\xBF\xBDx", "?x"},          // a lone low one
    {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", "??"},  // the wrong order
    {u"a\0b"sv, "a\0b"sv, "a\0b"sv},
    {u"\u20AC", "\xE2\x82\xAC", "\x80"},  // the euro sign is in the code page
};

TEST(UTF8Readers, StringsAndNamesAsStandardUTF8) {
  auto list = std::make_unique<TzuJSONlist>();
  TzuJSONobject object(/*indexed=*/true);
  for (const ReadCase& c : kReadCases) {
    list->AppendChild(String(std::u16string(c.Units)));
    // Names made unique by a prefix, so that each position reads its own.
    object.AddField(u"n" + std::u16string(c.Units),
                    String(std::u16string(c.Units)));
  }
  for (std::size_t i = 0; i < std::size(kReadCases); ++i) {
    const ReadCase& c = kReadCases[i];
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    const auto position = static_cast<std::int32_t>(i);
    EXPECT_EQ(zu::As<TzuJSONstring>(list->ChildAt(position))->UTF8Text(),
              c.Bytes);
    EXPECT_EQ(list->UTF8StringAt(position), c.Bytes);
    EXPECT_EQ(object.UTF8StringAt(position), c.Bytes);
    EXPECT_EQ(object.UTF8NameAt(position), "n" + std::string(c.Bytes));
    EXPECT_EQ(list->StringAt(position), c.Ansi);  // the designed ANSI reader
  }
}

TEST(UTF8Readers, MissesAndOtherClasses) {
  auto list = TzuJSONlist::Make(1, "text");
  list->AppendChild(String(u"x"));
  list->ReplaceChild(2, nullptr);  // an absent entry
  EXPECT_EQ(list->UTF8StringAt(1), "text");
  EXPECT_EQ(list->UTF8StringAt(-1), "");
  EXPECT_EQ(list->UTF8StringAt(2), "");
  EXPECT_EQ(list->UTF8StringAt(3), "");
  EXPECT_THAT([&] { (void)list->UTF8StringAt(0); },
              ThrowsMessage<zu::EInvalidCast>(StrEq("Invalid class typecast")));

  TzuJSONobject object(/*indexed=*/true);
  object.AddField(u"a", String(u"first"));
  object.AddField(u"a", String(u"second"));
  object.AppendChild(String(u"not a member"));
  object.AddField(u"n", Number(1));
  // By position, an object reads the first member of the name found there.
  EXPECT_EQ(object.UTF8StringAt(1), "first");
  EXPECT_EQ(object.UTF8NameAt(1), "a");
  EXPECT_EQ(object.UTF8NameAt(4), "");
  EXPECT_EQ(object.UTF8NameAt(-1), "");
  EXPECT_THAT([&] { (void)object.UTF8NameAt(2); },
              ThrowsMessage<zu::EInvalidCast>(StrEq("Invalid class typecast")));
  EXPECT_THAT([&] { (void)object.UTF8StringAt(3); },
              ThrowsMessage<zu::EInvalidCast>(StrEq("Invalid class typecast")));
}

// ---- TzuJSONstring::Make from UTF-8
// ---------------------------------------------

TEST(MakeFromUTF8, ReadsBackWhatItWasMadeOf) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    EXPECT_EQ(TzuJSONstring::Make(c.Bytes)->FText, c.Units);
    EXPECT_EQ(TzuJSONstring::Make(AsChar8s(c.Bytes))->FText, c.Units);
    EXPECT_EQ(MakeNode(std::string(c.Bytes))->FText, c.Units);
    EXPECT_EQ(TzuJSONstring::Make(c.Bytes)->UTF8Text(), c.Bytes);
  }
  EXPECT_EQ(MakeNode(u8"Z\u00FCrich")->FText, u"Z\u00FCrich");
  EXPECT_EQ(MakeNode(u"Z\u00FCrich")->FText, u"Z\u00FCrich");
  EXPECT_EQ(MakeNode(static_cast<const char*>(nullptr))->FText, u"");
  EXPECT_EQ(MakeNode(static_cast<const char8_t*>(nullptr))->FText, u"");
  EXPECT_EQ(MakeNode(static_cast<const char16_t*>(nullptr))->FText, u"");
  char buffer[] = "mutable";
  EXPECT_EQ(MakeNode(buffer)->FText, u"mutable");
}

// Random texts of ASCII runs of every length and sequences of every size
// agree with Utf8ToUtf16, whose decoder is another one; a stray byte put
// between two characters is reported at its own offset.
TEST(MakeFromUTF8, RandomTextsAndTheOffsetOfABadByte) {
  constexpr std::string_view kPieces[] = {
      "a",        "0123456789abcdef",       "xyz",
      "\xC3\xA9", "\xE4\xB8\xAD",           "\xF0\x9F\x98\x80",
      "\x7F",     std::string_view("\0", 1)};
  std::mt19937 random(16);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    std::vector<std::size_t> boundaries{0};
    const int pieces = static_cast<int>(random() % 40);
    for (int p = 0; p < pieces; ++p) {
      const std::string_view piece = kPieces[random() % std::size(kPieces)];
      const int repeat = 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < repeat; ++k) {
        text += piece;
        boundaries.push_back(text.size());
      }
    }
    SCOPED_TRACE(testing::PrintToString(text));
    ASSERT_EQ(TzuJSONstring::Make(text)->FText, zu::Utf8ToUtf16(text));
    const std::size_t at = boundaries[random() % boundaries.size()];
    std::string bad = text;
    bad.insert(at, 1, (random() % 2) == 0 ? '\x80' : '\xFE');
    const std::string message = std::string("invalid UTF-8 byte 0x") +
                                ((bad[at] == '\x80') ? "80" : "FE") +
                                " at offset " + std::to_string(at);
    ASSERT_THAT([&] { (void)TzuJSONstring::Make(bad); },
                ThrowsMessage<zu::EConvertError>(StrEq(message)));
  }
}

struct BadTextCase {
  std::string_view Bytes;
  std::string_view Message;
};
constexpr BadTextCase kBadTexts[] = {
    {"abcde\xC3(", "invalid UTF-8 byte 0xC3 at offset 5"},
    {"\x80", "invalid UTF-8 byte 0x80 at offset 0"},
    {"ab\xC0\xAF", "invalid UTF-8 byte 0xC0 at offset 2"},  // over-long
    {"\xC1\xBF", "invalid UTF-8 byte 0xC1 at offset 0"},
    {"\xE0\x9F\xBF", "invalid UTF-8 byte 0xE0 at offset 0"},
    {"x\xED\xA0\x80", "invalid UTF-8 byte 0xED at offset 1"},  // surrogate
    {"\xF4\x90\x80\x80", "invalid UTF-8 byte 0xF4 at offset 0"},
    {"\xF5\x80\x80\x80", "invalid UTF-8 byte 0xF5 at offset 0"},
    {"\xE2\x82", "invalid UTF-8 byte 0xE2 at offset 0"},  // truncated
    {"\xC3\xA9\xFF", "invalid UTF-8 byte 0xFF at offset 2"},
    {"\xE4\xB8\xAD\xE4\xB8", "invalid UTF-8 byte 0xE4 at offset 3"},
    {"0123456\x80", "invalid UTF-8 byte 0x80 at offset 7"},
    {"01234567\x80", "invalid UTF-8 byte 0x80 at offset 8"},
    {"0123456789abcde\xBF", "invalid UTF-8 byte 0xBF at offset 15"},
    {"0123456789abcdef0123456789\xC2", "invalid UTF-8 byte 0xC2 at offset 26"},
};

TEST(MakeFromUTF8, InvalidTextNamesTheFirstBadByte) {
  for (const BadTextCase& c : kBadTexts) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    const auto throws = ThrowsMessage<zu::EConvertError>(StrEq(c.Message));
    EXPECT_THAT([&] { (void)TzuJSONstring::Make(c.Bytes); }, throws);
    EXPECT_THAT([&] { (void)TzuJSONstring::Make(AsChar8s(c.Bytes)); }, throws);
    EXPECT_THAT([&] { (void)MakeNode(c.Bytes); }, throws);
  }
}

TEST(MakeScalars, BooleanAndNull) {
  EXPECT_EQ(zu::TzuJSONboolean::Make(true)->FFlag, 1);
  EXPECT_EQ(zu::TzuJSONboolean::Make(false)->FFlag, 0);
  EXPECT_EQ(MakeNode(true)->FFlag, 1);
  EXPECT_EQ(MakeNode(false)->FFlag, 0);
  EXPECT_EQ(zu::TzuJSONnull::Make()->Kind(), zu::TzuJSONkind::jsNull);
  EXPECT_EQ(MakeNode(nullptr)->Kind(), zu::TzuJSONkind::jsNull);
  // Every 64-bit integer is held exactly.
  EXPECT_EQ(MakeNode(std::numeric_limits<std::int64_t>::min())->FNumber,
            -0x1p63L);
  EXPECT_EQ(MakeNode(std::numeric_limits<std::uint64_t>::max())->FNumber,
            0x1p64L - 1);
  EXPECT_EQ(MakeNode(0.1)->FNumber, static_cast<long double>(0.1));
  EXPECT_EQ(MakeNode(0.1L)->FNumber, 0.1L);
}

// ---- the builders
// ---------------------------------------------------------------

TEST(Builders, ListOfEveryKind) {
  auto list = TzuJSONlist::Make(
      1, "two", 3.5L, true, false, nullptr, TzuJSONlist::Make(),
      TzuJSONobject::Make(), u"wide", u8"Z\u00FCrich", std::string("s"),
      std::u16string(u"\u4E2D"), Number(-7), std::unique_ptr<TzuJSONbase>());
  // The null node pointer at the end is refused, as AppendChild refuses it.
  ASSERT_EQ(list->ChildCount(), 13);
  EXPECT_EQ(zu::TzuJSON::ToText(list.get()),
            "[1,\"two\",3.5,true,false,null,[],{},\"wide\","
            "\"Z\xC3\xBCrich\",\"s\",\"\xE4\xB8\xAD\",-7]");
  EXPECT_EQ(zu::TzuJSON::ToText(TzuJSONlist::Make().get()), "[]");
}

TEST(Builders, ObjectOfEveryKindAndEveryNameForm) {
  auto object = TzuJSONobject::Make(
      "name", "Bern", u"founded", 1191, u8"gr\u00F6\u00DFe", 51.5,
      std::string("capital"), true, std::u16string(u"mayor"), nullptr,
      std::string_view("rivers"), TzuJSONlist::Make("Aare"),
      std::u16string_view(u"\xD83D\xDE00"), TzuJSONobject::Make("a", 1),
      std::u8string(u8"big"), std::int64_t{9007199254740993}, "founded", 1);
  ASSERT_TRUE(object->FIndexed);
  const std::string text =
      "{\"name\":\"Bern\",\"founded\":1191,\"gr\xC3\xB6\xC3\x9F\x65\":51.5,"
      "\"capital\":true,\"mayor\":null,\"rivers\":[\"Aare\"],"
      "\"\xF0\x9F\x98\x80\":{\"a\":1},\"big\":9007199254740993,"
      "\"founded\":1}";
  EXPECT_EQ(zu::TzuJSON::ToText(object.get(), {.Standard = true}), text);
  // The index holds each name with its first position.
  const char* names[] = {"name",
                         "founded",
                         "gr\xC3\xB6\xC3\x9F\x65",  // größe
                         "capital",
                         "mayor",
                         "rivers",
                         "\xF0\x9F\x98\x80",
                         "big"};
  for (std::int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(object->IndexOfName(names[i]), i) << names[i];
  }
  EXPECT_EQ(object->NameIndex().Find(u"founded"), 1);
  EXPECT_EQ(zu::TzuJSON::ToText(TzuJSONobject::Make().get()), "{}");
}

// A value or a name that is not UTF-8 throws out of the builder, and every
// node made before it is freed with the unfinished container (ASan's leak
// check sees any left behind).
TEST(Builders, AThrowInTheMiddleLeavesNothingBehind) {
  const auto bad_value = ThrowsMessage<zu::EConvertError>(
      StrEq("invalid UTF-8 byte 0xFF at offset 1"));
  EXPECT_THAT(
      [] {
        (void)TzuJSONlist::Make(1, TzuJSONlist::Make("x", 2), "b\xFF",
                                TzuJSONobject::Make("y", 3));
      },
      bad_value);
  EXPECT_THAT(
      [] {
        (void)TzuJSONobject::Make("a", TzuJSONlist::Make(1), "b", "c\xFF", "d",
                                  TzuJSONlist::Make(2));
      },
      bad_value);
  EXPECT_THAT(
      [] {
        (void)TzuJSONobject::Make("a", "x", "n\xFF", TzuJSONlist::Make(2), "d",
                                  4);
      },
      bad_value);
  // A logged node handed to the builder is freed once, by the builder.
  std::vector<int> log;
  EXPECT_THROW((void)TzuJSONobject::Make(
                   "a", std::make_unique<zu_test::LoggedNull>(log, 1), "\xC0",
                   std::make_unique<zu_test::LoggedNull>(log, 2)),
               zu::EConvertError);
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

// ---- AddField by a UTF-8 name
// ---------------------------------------------------

class UTF8AddField : public testing::TestWithParam<bool> {};

TEST_P(UTF8AddField, EachValueKindAndTheIndexAfterEachStep) {
  TzuJSONobject object(GetParam());
  // Each name with the position of its first member, as a scan finds it.
  std::vector<std::pair<std::string_view, std::int32_t>> first;
  auto added = [&](std::int32_t position, std::string_view name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(position, object.ChildCount() - 1);
    if (std::find_if(first.begin(), first.end(), [&](const auto& entry) {
          return entry.first == name;
        }) == first.end()) {
      first.emplace_back(name, position);
    }
    for (const auto& [known, at] : first) {
      EXPECT_EQ(object.IndexOfName(known), at) << known;
      EXPECT_EQ(object.FieldByName(known), ValueAt(object, at)) << known;
    }
  };
  added(object.AddField("port", 8080), "port");
  added(object.AddField("debug", true), "debug");
  added(object.AddField("ratio", 0.5), "ratio");
  added(object.AddField("city", "Z\xC3\xBCrich"), "city");
  added(object.AddField("none", nullptr), "none");
  added(object.AddField(u8"gr\u00F6\u00DFe", 3), "gr\xC3\xB6\xC3\x9F\x65");
  added(object.AddField(std::string("list"), TzuJSONlist::Make(1, 2)), "list");
  added(object.AddField("port", std::string("again")), "port");
  EXPECT_EQ(object.ChildCount(), 8);
  EXPECT_EQ(zu::TzuJSON::ToText(&object),
            "{\"port\":8080,\"debug\":true,\"ratio\":0.5,\"city\":\"Z\xC3\xBC"
            "rich\",\"none\":null,\"gr\xC3\xB6\xC3\x9F\x65\":3,\"list\":[1,2],"
            "\"port\":\"again\"}");
}

// The UTF-8 forms take a byte string as UTF-8 and true as a boolean; the
// designed forms with a UTF-16 name keep the ANSI code page and the number.
TEST_P(UTF8AddField, DesignedFormsKeepTheirMeaning) {
  TzuJSONobject object(GetParam());
  object.AddField(u"ansi", "Z\xC3\xBC");
  object.AddField(u"one", true);
  object.AddField("utf8", "Z\xC3\xBC");
  object.AddField("flag", true);
  object.AddField(std::u16string(u"moved"), "\xE9");
  EXPECT_EQ(object.WideStringAt(0), u"Z\u00C3\u00BC");
  EXPECT_EQ(ValueAt(object, 1)->Kind(), zu::TzuJSONkind::jsNumber);
  EXPECT_EQ(object.IntAt(1), 1);
  EXPECT_EQ(object.WideStringAt(2), u"Z\u00FC");
  EXPECT_EQ(ValueAt(object, 3)->Kind(), zu::TzuJSONkind::jsBoolean);
  EXPECT_TRUE(object.BooleanAt(3));
  EXPECT_EQ(object.WideStringAt(4), u"\u00E9");
}

TEST_P(UTF8AddField, Refusals) {
  auto object = std::make_unique<TzuJSONobject>(GetParam());
  object->AddField("kept", 1);
  // A null node pointer: -1, nothing added, whatever the name.
  EXPECT_EQ(object->AddField("x", std::unique_ptr<TzuJSONbase>()), -1);
  EXPECT_EQ(object->AddField("\xFF", std::unique_ptr<TzuJSONbase>()), -1);
  // The object itself: -1, released, not freed (ASan would see a double
  // free when `object` goes), a bad name included.
  EXPECT_EQ(
      object->AddField("self", std::unique_ptr<TzuJSONbase>(object.get())), -1);
  EXPECT_EQ(
      object->AddField(u8"\xFF", std::unique_ptr<TzuJSONbase>(object.get())),
      -1);
  EXPECT_EQ(object->ChildCount(), 1);
  // A bad name throws; nothing is added and the value is freed.
  std::vector<int> log;
  EXPECT_THAT(
      [&] {
        object->AddField("b\xC3(",
                         std::make_unique<zu_test::LoggedNull>(log, 7));
      },
      ThrowsMessage<zu::EConvertError>(
          StrEq("invalid UTF-8 byte 0xC3 at offset 1")));
  EXPECT_EQ(log, std::vector<int>{7});
  // A bad text value throws the same way.
  EXPECT_THAT([&] { object->AddField("c", "\xE2\x82"); },
              ThrowsMessage<zu::EConvertError>(
                  StrEq("invalid UTF-8 byte 0xE2 at offset 0")));
  EXPECT_EQ(object->ChildCount(), 1);
  EXPECT_EQ(object->IndexOfName("kept"), 0);
  EXPECT_EQ(object->IndexOfName("b"), -1);
  EXPECT_EQ(object->AddField("next", 2), 1);
  EXPECT_EQ(object->IndexOfName("next"), 1);
}

INSTANTIATE_TEST_SUITE_P(IndexedAndPlain, UTF8AddField, testing::Bool());

// ---- a node's own WideString as a name and as a text ------------------------

// A WideString is a UTF-16 name wherever it goes, inline or on the heap:
// the designed AddField takes it (a byte-string value through the ANSI code
// page, true as the number 1), and another member's FMemberName finds,
// renames and replaces that member.
class WideStringNames : public testing::TestWithParam<bool> {};

TEST_P(WideStringNames, TakeTheUTF16FormsEverywhere) {
  for (const std::u16string_view units :
       {u"port"sv, u"fourteen units"sv, u"fifteen units!!"sv,
        u"Z\u00FCrich, a name on the heap"sv}) {
    SCOPED_TRACE(zu::Utf16ToUtf8(units));
    const zu::WideString name = units;
    TzuJSONobject object(GetParam());
    EXPECT_EQ(object.AddField(name, "Z\xC3\xBC"), 0);  // ANSI: two units
    EXPECT_EQ(object.AddField(zu::WideString(u"on"), true), 1);  // the number
    EXPECT_EQ(object.WideStringAt(0), u"Z\u00C3\u00BC");
    EXPECT_EQ(object.IntAt(1), 1);
    const auto* member = zu::As<zu::TzuJSONobjectmethod>(object.ChildAt(0));
    EXPECT_EQ(member->FMemberName, units);
    EXPECT_EQ(object.IndexOfName(name), 0);
    EXPECT_EQ(object.IndexOfName(member->FMemberName), 0);
    EXPECT_EQ(object.FieldByName(member->FMemberName), ValueAt(object, 0));
    EXPECT_EQ(object.GetString(name), "Z\xC3\x83\xC2\xBC");
    EXPECT_EQ(object.SetField(name, 7), 0);  // through MakeNode: a number
    EXPECT_EQ(object.GetInt64(name, 0), 7);
    EXPECT_EQ(object.InsertField(0, name, true), 0);  // a boolean, first
    EXPECT_EQ(object.GetBool(name), true);
    EXPECT_TRUE(object.RenameFieldAt(0, zu::WideString(u"renamed")));
    EXPECT_EQ(object.GetInt64(name, 0), 7);  // the next member of the name
    EXPECT_TRUE(object.RenameField(name, zu::WideString(u"again")));
    EXPECT_EQ(object.IndexOfName(name), -1);
    EXPECT_EQ(object.IndexOfName(u"again"), 1);
    EXPECT_TRUE(object.RemoveField(zu::WideString(u"renamed")));
    EXPECT_EQ(zu::TzuJSON::ToText(&object), "{\"again\":7,\"on\":1}");
    // A text as a value, copied or moved, gives the same units.
    EXPECT_EQ(MakeNode(name)->FText, units);
    EXPECT_EQ(TzuJSONstring::Make(name)->FText, units);
    zu::WideString moved = name;
    EXPECT_EQ(TzuJSONstring::Make(std::move(moved))->FText, units);
    auto built = TzuJSONobject::Make(name, name);
    EXPECT_EQ(built->WideStringAt(0), units);
    EXPECT_EQ(built->NameAt(0), units);
  }
}

INSTANTIATE_TEST_SUITE_P(IndexedAndPlain, WideStringNames, testing::Bool());

}  // namespace
