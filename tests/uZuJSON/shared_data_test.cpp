// The parser over the shared data files: the conformance files and the three
// benchmark documents, which stay outside the repository. Each test skips
// when the build found no data folder.
#include "uZuJSON/json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data_files.h"
#include "extended_bits.h"
#include "read_back.h"
#include "tree_dump.h"
#include "uZuJSON/nodes.h"
#include "uZuJSON/tree.h"
#include "zu_test_util.h"

namespace {

using zu_test::AsObject;
using zu_test::Bits;
using zu_test::ChainDepth;
using zu_test::Dump;
using zu_test::ExpectReadBack;
using zu_test::HaveSharedData;
using zu_test::Narrow;
using zu_test::Parsed;
using zu_test::ParseDataFile;
using zu_test::Quote;
using zu_test::ReadFile;
using zu_test::SharedDataPath;
using zu_test::Wide;

using zu::TzuJSON;
using zu::TzuJSONbase;
using zu::TzuJSONkind;

// ---- shared documents -------------------------------------------------------

struct KindCounts {
  // The expected counts in DocumentsParseWhole are brace lists without names, so the order of
  // these fields is part of the table: a field moved or inserted here shifts the numbers after it.
  // Members counts name and value pairs beside their values, and a repeated name counts each time.
  int Numbers = 0;
  int Strings = 0;
  int Trues = 0;
  int Falses = 0;
  int Nulls = 0;
  int Lists = 0;
  int Objects = 0;
  int Members = 0;
  bool operator==(const KindCounts&) const = default;
};

// Adds to the counts it is given and never clears them, so the caller starts from a fresh
// KindCounts. It returns void because the ASSERT macros need that, and a failed one leaves only
// the innermost call: the callers go on with the next child, and the totals then come out short.
void Count(const TzuJSONbase* node, KindCounts& counts) {
  ASSERT_NE(node, nullptr);
  switch (node->Kind()) {
    case TzuJSONkind::jsNumber:
      ++counts.Numbers;
      break;
    case TzuJSONkind::jsString:
      ++counts.Strings;
      break;
    case TzuJSONkind::jsBoolean:
      if (static_cast<const zu::TzuJSONboolean*>(node)->FFlag != 0) {
        ++counts.Trues;
      } else {
        ++counts.Falses;
      }
      break;
    case TzuJSONkind::jsNull:
      ++counts.Nulls;
      break;
    case TzuJSONkind::jsList:
      ++counts.Lists;
      for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
        Count(node->ChildAt(i), counts);
      }
      break;
    case TzuJSONkind::jsObject:
      ++counts.Objects;
      // Checked ahead of the loop because the name lookups below rely on the index.
      EXPECT_TRUE(AsObject(node)->FIndexed);
      for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
        ++counts.Members;
        const auto* member =
            dynamic_cast<const zu::TzuJSONobjectmethod*>(node->ChildAt(i));
        ASSERT_NE(member, nullptr);
        // The index finds each name at its first member.
        const std::int32_t first =
            AsObject(node)->FNameIndex.Find(member->FMemberName);
        // A bound and not an equality, because a repeated name leads back to an earlier member: in
        // {"a":1,"a":2} the second member has i = 1 while Find gives 0. The check after it rejects
        // a negative position.
        EXPECT_LE(first, i);
        EXPECT_GE(first, 0);
        // A member without a value fails the null check at the top of the nested call.
        Count(member->FMemberValue.get(), counts);
      }
      break;
    default:
      ADD_FAILURE() << "unexpected node kind";
  }
}

// Returns the node at a path of member names and positions ("statuses/0").
const TzuJSONbase* At(const TzuJSONbase* node, std::string_view path) {
  // An empty path gives the node itself. Each round takes one step off the front: "statuses/0/id"
  // becomes the step "statuses" and the rest "0/id". The last step has no slash, so substr takes
  // all of it and the path becomes empty, which ends the loop. Nothing is unescaped here, so a
  // name that holds a "/" cannot be reached this way.
  while (node != nullptr && !path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? "" : path.substr(slash + 1);
    if (node->Kind() == TzuJSONkind::jsList) {
      // A step into a list has to be digits: from_chars leaves position at 0 when it can read no
      // number.
      int position = 0;
      std::from_chars(step.data(), step.data() + step.size(), position);
      node = node->ChildAt(position);
    } else if (const zu::TzuJSONobject* object = AsObject(node)) {
      const std::u16string name = Wide(step);
      // The cast gives null both for a null child and for a node that is not a member, and a null
      // node ends the walk.
      const auto* member = dynamic_cast<const zu::TzuJSONobjectmethod*>(
          object->ChildAt(object->FNameIndex.Find(name)));
      node = member != nullptr ? member->FMemberValue.get() : nullptr;
    } else {
      // A scalar with steps still to go has nothing below it.
      return nullptr;
    }
  }
  return node;
}

// Kind counts of the three documents, as an independent reader counts them.
TEST(FromTextData, DocumentsParseWhole) {
  if (!HaveSharedData()) {
    GTEST_SKIP() << "no shared data folder";
  }
  // Every value except the root is either a list entry or the value of a member, so the seven
  // kinds add up to 1 + Members + list entries. For canada.json that is 167179 = 1 + 8 + 167170, a
  // quick check on a row before changing it.
  const std::pair<std::string_view, KindCounts> documents[] = {
      {"twitter.json", {2109, 4754, 345, 2446, 1946, 1050, 1264, 13345}},
      {"citm_catalog.json", {14392, 735, 0, 0, 1263, 10451, 10937, 25869}},
      {"canada.json", {111126, 4, 0, 0, 0, 56045, 4, 8}},
  };
  for (const auto& [name, expected] : documents) {
    SCOPED_TRACE(name);
    const std::unique_ptr<TzuJSONbase> root = ParseDataFile(name);
    ASSERT_NE(root, nullptr);
    KindCounts counts;
    Count(root.get(), counts);
    // KindCounts has no output operator, so the numbers are streamed by hand, in the order of the
    // table's columns.
    EXPECT_TRUE(counts == expected)
        << counts.Numbers << " " << counts.Strings << " " << counts.Trues << " "
        << counts.Falses << " " << counts.Nulls << " " << counts.Lists << " "
        << counts.Objects << " " << counts.Members;
  }
}

TEST(FromTextData, SampleValues) {
  if (!HaveSharedData()) {
    GTEST_SKIP() << "no shared data folder";
  }
  const std::unique_ptr<TzuJSONbase> twitter = ParseDataFile("twitter.json");
  ASSERT_NE(twitter, nullptr);
  EXPECT_EQ(At(twitter.get(), "statuses")->ChildCount(), 100);
  // The id needs 59 bits, which the 64-bit significand of an extended number holds exactly and the
  // 53 bits of a double do not.
  EXPECT_EQ(Dump(At(twitter.get(), "statuses/0/id")), "505874924095815700");
  EXPECT_EQ(Dump(At(twitter.get(), "statuses/0/user/screen_name")),
            "\"ayuu0123\"");
  const std::unique_ptr<TzuJSONbase> citm = ParseDataFile("citm_catalog.json");
  ASSERT_NE(citm, nullptr);
  EXPECT_EQ(Dump(At(citm.get(), "areaNames/205705993")),
            Quote(u"Arri\u00E8re-sc\u00E8ne central"));
  const std::unique_ptr<TzuJSONbase> canada = ParseDataFile("canada.json");
  ASSERT_NE(canada, nullptr);
  const TzuJSONbase* point =
      At(canada.get(), "features/0/geometry/coordinates/0/0");
  ASSERT_NE(point, nullptr);
  // Stops the test before the casts below touch entries that are not there.
  ASSERT_EQ(point->ChildCount(), 2);
  // The coordinates are about -65.6136 and 43.4203. Comparing bits against hexadecimal literals
  // leaves no decimal rounding in the expected value, and both significands have bits set among
  // their lowest 11, so a number that had passed through a double would fail.
  EXPECT_EQ(
      Bits(static_cast<const zu::TzuJSONnumber*>(point->ChildAt(0))->FNumber),
      Bits(-0x833A2C01E68A0042p-57L));
  EXPECT_EQ(
      Bits(static_cast<const zu::TzuJSONnumber*>(point->ChildAt(1))->FNumber),
      Bits(0xADAE5C0B99914040p-58L));
}

// Collects every string value that holds a surrogate pair, by path.
void CollectPairs(const TzuJSONbase* node, const std::string& path,
                  std::map<std::string, std::u16string>& found) {
  if (node == nullptr) return;
  if (node->Kind() == TzuJSONkind::jsString) {
    const zu::WideString& text =
        static_cast<const zu::TzuJSONstring*>(node)->FText;
    // Written as i + 1 < size because size() - 1 would wrap around for an empty string; it also
    // keeps text[i + 1] inside the text.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      // Only a high half directly followed by a low half counts; a lone half, or two the wrong way
      // round, is passed over.
      if (text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 &&
          text[i + 1] < 0xE000) {
        // The whole text is stored, so one pair is enough and the scan stops. Members that repeat
        // a name share a path, and the last one with a pair is kept.
        found[path] = text.str();
        break;
      }
    }
  } else if (node->Kind() == TzuJSONkind::jsList) {
    for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
      // The root's path is empty and each level adds a slash and a step, which gives keys such as
      // "/statuses/0/text".
      CollectPairs(node->ChildAt(i), path + "/" + std::to_string(i), found);
    }
  } else if (node->Kind() == TzuJSONkind::jsObject) {
    for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
      const auto* member =
          dynamic_cast<const zu::TzuJSONobjectmethod*>(node->ChildAt(i));
      if (member == nullptr) continue;
      CollectPairs(member->FMemberValue.get(),
                   path + "/" + Narrow(member->FMemberName), found);
    }
  }
}

// Returns the characters outside the Basic Multilingual Plane in `text`.
std::vector<char32_t> Astral(const std::u16string& text) {
  std::vector<char32_t> out;
  // Expects each high half to be followed by its low half. After a pair the loop moves on to the
  // low half, which fails the range test, so no extra step is needed.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] >= 0xD800 && text[i] < 0xDC00) {
      // For the units D83D DE0B: 0x3D shifted left by 10 is 0xF400, the low half adds 0x20B, and
      // with 0x10000 the result is 0x1F60B.
      out.push_back(0x10000 + ((char32_t{text[i]} - 0xD800) << 10) +
                    (char32_t{text[i + 1]} - 0xDC00));
    }
  }
  return out;
}

// The five tweets whose raw UTF-8 holds four-byte characters keep their
// text, the characters as surrogate pairs.
TEST(FromTextData, FourByteCharactersOfTwitter) {
  if (!HaveSharedData()) {
    GTEST_SKIP() << "no shared data folder";
  }
  const std::unique_ptr<TzuJSONbase> root = ParseDataFile("twitter.json");
  ASSERT_NE(root, nullptr);
  std::map<std::string, std::u16string> found;
  CollectPairs(root.get(), "", found);
  struct Expected {
    // Counted in UTF-16 units, where each of the listed characters takes two: 144 units with four
    // of them are 140 characters.
    std::size_t Units;
    std::vector<char32_t> Characters;
  };
  const std::map<std::string, Expected> expected = {
      {"/statuses/0/text", {144, {0x1F60B, 0x1F60A, 0x1F618, 0x1F496}}},
      {"/statuses/8/text", {141, {0x1F633}}},
      {"/statuses/8/retweeted_status/text", {140, {0x1F633}}},
      {"/statuses/37/text", {100, {0x1F60F, 0x1F64C}}},
      {"/statuses/37/retweeted_status/text", {86, {0x1F60F, 0x1F64C}}},
  };
  // Equal sizes, together with each expected path being found below, rule out pairs anywhere else
  // in the document.
  ASSERT_EQ(found.size(), expected.size());
  for (const auto& [path, want] : expected) {
    SCOPED_TRACE(path);
    // Has to come before found[path], which would insert an empty text for a missing path.
    ASSERT_EQ(found.count(path), 1u);
    EXPECT_EQ(found[path].size(), want.Units);
    EXPECT_EQ(Astral(found[path]), want.Characters);
  }
}

// ---- the conformance files --------------------------------------------------

TEST(FromTextData, ConformanceFilesNeverCrash) {
  if (!HaveSharedData()) {
    GTEST_SKIP() << "no shared data folder";
  }
  const std::filesystem::path folder =
      SharedDataPath("jsontestsuite/test_parsing");
  // Every file is parsed before any result is checked, so one wrong result does not keep the later
  // files from being tried. An empty text stands for no tree.
  std::map<std::string, std::string> results;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    results[entry.path().filename().string()] = Parsed(ReadFile(entry.path()));
  }
  ASSERT_EQ(results.size(), 318u);

  // Results our own rules predict, strict JSON's verdict notwithstanding.
  const std::pair<std::string_view, std::string_view> predicted[] = {
      {"y_object_duplicated_key.json", R"({"a":"b","a":"c"})"},
      {"y_string_accepted_surrogate_pair.json", R"(["\uD801\uDC37"])"},
      {"y_string_nonCharacterInUTF-8_U+10FFFF.json", R"(["\uDBFF\uDFFF"])"},
      {"i_structure_UTF-8_BOM_empty_object.json", "{}"},
      {"i_string_UTF-8_invalid_sequence.json", "[\"\"]"},
      {"i_string_not_in_unicode_range.json", "[\"\"]"},
      {"i_string_utf16BE_no_BOM.json", "[\"\"]"},  // NUL bytes are blanks
      {"i_string_utf16LE_no_BOM.json", "[\"\"]"},
      {"i_string_UTF-16LE_with_BOM.json", ""},
      {"i_number_huge_exp.json", ""},
      {"i_number_real_underflow.json", ""},
      {"i_number_real_pos_overflow.json", ""},
      {"n_array_extra_comma.json", "[\"\"]"},
      {"n_array_number_and_comma.json", "[1]"},
      {"n_array_1_true_without_comma.json", "[1,true]"},
      {"n_array_spaces_vertical_tab_formfeed.json",
       ""},  // a backslash, then "f"
      {"n_object_trailing_comma.json", R"({"id":0})"},
      {"n_object_lone_continuation_byte_in_key_and_trailing_comma.json",
       R"({"":"0"})"},
      {"n_structure_trailing_#.json", R"({"a":"b"})"},
      {"n_structure_null-byte-outside-string.json", "[]"},
      {"n_structure_whitespace_formfeed.json", "[]"},
      {"n_number_-01.json", "[-1]"},
      {"n_number_+1.json", "[1]"},
      {"n_string_escape_x.json", "[\"00\"]"},
      {"n_string_backslash_00.json", "[\"\"]"},
      {"n_string_1_surrogate_then_escape_u1.json", R"(["\uD800\u0001"])"},
      {"n_string_incomplete_surrogate_escape_invalid.json",
       R"(["\uD800\uD800"])"},
      {"n_string_1_surrogate_then_escape_u.json", ""},
      {"n_string_1_surrogate_then_escape_u1x.json", ""},
      {"n_string_invalid_unicode_escape.json", ""},
      {"n_number_real_without_fractional_part.json", ""},
      {"n_number_infinity.json", ""},
      {"n_number_NaN.json", ""},
      {"n_structure_capitalized_True.json", ""},
      {"n_structure_UTF8_BOM_no_data.json", ""},
      {"n_structure_incomplete_UTF8_BOM.json", ""},
      {"n_structure_100000_opening_arrays.json", ""},
      {"n_structure_open_array_object.json", ""},
  };
  for (const auto& [name, tree] : predicted) {
    SCOPED_TRACE(name);
    // Without this check a file absent from the folder could pass: operator[] would insert an
    // empty text, which is just what the table expects where there is no tree.
    ASSERT_EQ(results.count(std::string(name)), 1u);
    EXPECT_EQ(results[std::string(name)], tree);
  }
  // 123.456e-789 is well inside the extended range.
  const std::unique_ptr<TzuJSONbase> small =
      TzuJSON::FromText(ReadFile(folder / "i_number_double_huge_neg_exp.json"));
  ASSERT_NE(small, nullptr);
  ASSERT_NE(small->ChildAt(0), nullptr);
  ASSERT_EQ(small->ChildAt(0)->Kind(), TzuJSONkind::jsNumber);
  // The value is near 2^-2614. A double, whose smallest value is 2^-1074, would turn it into 0,
  // while normal extended numbers reach down to 2^-16382.
  EXPECT_EQ(
      Bits(static_cast<const zu::TzuJSONnumber*>(small->ChildAt(0))->FNumber),
      Bits(0xF6B1FD95B60AB59Ep-2678L));
  const std::unique_ptr<TzuJSONbase> nested = TzuJSON::FromText(
      ReadFile(folder / "i_structure_500_nested_arrays.json"));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(ChainDepth(nested.get()), 500);
  // Every file a strict parser must accept parses here too.
  for (const auto& [name, tree] : results) {
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    if (name.rfind("y_", 0) == 0) {
      EXPECT_NE(tree, "") << name;
    }
  }
}

// The standard grammar on the conformance files: every file that must be
// accepted gives a tree, the same as the lenient grammar's; every file that
// must be refused gives none, with the place and reason of the failure
// inside the text. The files whose verdict is left open are printed with
// their result.
TEST(FromTextData, StrictConformance) {
  if (!HaveSharedData()) {
    GTEST_SKIP() << "no shared data folder";
  }
  const std::filesystem::path folder =
      SharedDataPath("jsontestsuite/test_parsing");
  // The map sorts by file name, so the list printed at the end does not depend on the order in
  // which the folder is read.
  std::map<std::string, std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".json") {
      files[entry.path().filename().string()] = entry.path();
    }
  }
  int accepted = 0;
  int refused = 0;
  std::string open_verdicts;
  for (const auto& [name, path] : files) {
    SCOPED_TRACE(name);
    const std::string text = ReadFile(path);
    // Made anew for each file, so that no message or position carries over from the file before.
    zu::TzuJSONparseError error;
    const std::unique_ptr<TzuJSONbase> root =
        TzuJSON::FromText(text, {.Strict = true}, &error);
    if (name.starts_with("y_")) {
      ++accepted;
      ASSERT_NE(root, nullptr) << error.Message << " at " << error.Offset;
      const std::unique_ptr<TzuJSONbase> lenient = TzuJSON::FromText(text);
      // The strict grammar may refuse more texts, but a text that both accept must give the same
      // tree.
      EXPECT_TRUE(zu::Equal(root.get(), lenient.get()))
          << Dump(root.get()) << "\n"
          << Dump(lenient.get());
    } else if (name.starts_with("n_")) {
      ++refused;
      // The Dump is evaluated only when the check fails, which means only when there is a tree to
      // write.
      EXPECT_EQ(root, nullptr) << Dump(root.get());
      EXPECT_NE(error.Message, "");
      // The offset may equal the size, since a text that breaks off too early fails at its end.
      EXPECT_LE(error.Offset, text.size());
      EXPECT_GE(error.Line, 1u);
      EXPECT_GE(error.Column, 1u);
    } else {
      // Either verdict passes here; the result is only collected for printing.
      open_verdicts += "  " + name + ": ";
      open_verdicts += root != nullptr
                           ? "accepted"
                           : "refused at " + std::to_string(error.Offset) +
                                 ", " + error.Message;
      open_verdicts += "\n";
    }
  }
  // The totals keep the loop from passing on a folder that lacks some of the files. Of the 318
  // files the lenient test counts, 95 + 188 = 283 have a fixed verdict, which leaves 35 for the
  // printed list.
  EXPECT_EQ(accepted, 95);
  EXPECT_EQ(refused, 188);
  std::cout << "The strict grammar on the implementation-defined files:\n"
            << open_verdicts;
}

// ---- the documents through the generator and back ---------------------------

TEST(RoundTrip, SharedDocumentsReadBack) {
  if (!HaveSharedData()) {
    GTEST_SKIP() << "no shared data folder";
  }
  for (std::string_view name :
       {"twitter.json", "citm_catalog.json", "canada.json"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<TzuJSONbase> first = ParseDataFile(name);
    ASSERT_NE(first, nullptr);
    const std::string text = TzuJSON::ToText(first.get());
    const std::unique_ptr<TzuJSONbase> second = TzuJSON::FromText(text);
    ASSERT_NE(second, nullptr);
    // The generator writes 15 significant digits, so a number with more, such as the id
    // 505874924095815700 with 16, need not come back bit for bit. That is why the trees are not
    // compared with zu::Equal.
    ExpectReadBack(first.get(), second.get(), "");
    // One round settles the text: whatever rounding the first writing did, the second must not
    // change it again.
    EXPECT_EQ(TzuJSON::ToText(second.get()), text);
  }
}

}  // namespace
