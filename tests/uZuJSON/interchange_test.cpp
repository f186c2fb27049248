// Standard text read by another program: Python's json module, run by the
// test through interchange_check.py, reads what the generator writes with
// TzuJSONwriteOptions::Standard and reports every string as its UTF-16 units
// and every number as the 80-bit value nearest to it, worked out by Python
// with exact fractions; both must be the tree's own, bit for bit. Read back
// with TzuJSONreadOptions::Strict, the text gives the very same tree. And the
// other way: what Python's json.dumps writes, both parsers read as Python
// reads it back.
#include "uZuJSON/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extended_bits.h"
#include "random_tree.h"
#include "run_shell.h"
#include "tree_dump.h"
#include "uZuJSON/nodes.h"

#ifndef UZUJSON_INTERCHANGE_SCRIPT
#error "the test build defines UZUJSON_INTERCHANGE_SCRIPT"
#endif

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using zu::TzuJSON;
using zu::TzuJSONbase;
using zu::TzuJSONkind;

// Appends the picture of the tree below `node` that interchange_check.py
// prints for the text of that tree (the script's comment gives the form):
// numbers by their ten bytes, strings by their units, members in order with
// repeated names. An absent list entry and a member without value are null,
// as standard text writes them; an absent entry of an object is skipped.
// With `doubles` each number is pictured as its value rounded to double.
void AppendPicture(const TzuJSONbase* node, std::string& out,
                   bool doubles = false) {
  const auto units = [&out](std::u16string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += 's';
    for (const char16_t unit : text) {
      for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(unit >> shift) & 15];
      }
    }
    out += '.';
  };
  if (node == nullptr) {
    out += 'z';
    return;
  }
  switch (node->Kind()) {
    case TzuJSONkind::jsNumber: {
      const long double value = zu::As<zu::TzuJSONnumber>(node)->FNumber;
      out += 'n' + zu_test::Bits(doubles ? static_cast<double>(value) : value);
      break;
    }
    case TzuJSONkind::jsString:
      units(zu::As<zu::TzuJSONstring>(node)->FText);
      break;
    case TzuJSONkind::jsBoolean:
      out += zu::As<zu::TzuJSONboolean>(node)->FFlag != 0 ? 't' : 'f';
      break;
    case TzuJSONkind::jsList:
      out += '[';
      for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
        AppendPicture(node->ChildAt(i), out, doubles);
      }
      out += ']';
      break;
    case TzuJSONkind::jsObject:
      out += '{';
      for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
        const auto* member = zu::As<zu::TzuJSONobjectmethod>(node->ChildAt(i));
        if (member == nullptr) continue;
        units(member->FMemberName);
        AppendPicture(member->FMemberValue.get(), out, doubles);
      }
      out += '}';
      break;
    default:
      out += 'z';
      break;
  }
}

std::string Picture(const TzuJSONbase* node, bool doubles = false) {
  std::string out;
  AppendPicture(node, out, doubles);
  return out;
}

bool HavePython() {
  return zu_test::RunShell("command -v python3 >/dev/null 2>&1").ExitCode == 0;
}

// Has Python's json module read each document, in one process; returns its
// line for each ("ok PICTURE" or "error WHY"), or fewer when it failed.
// With `doubles` Python rounds each number to double first.
std::vector<std::string> PythonReads(const std::vector<std::string>& texts,
                                     bool doubles = false) {
  const std::filesystem::path path =
      std::filesystem::path(testing::TempDir()) /
      ("zu_interchange_" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& text : texts) {
      out << text.size() << '\n' << text;
    }
  }
  const zu_test::ShellResult run = zu_test::RunShell(
      std::string("python3 '" UZUJSON_INTERCHANGE_SCRIPT "' ") +
      (doubles ? "--doubles '" : "'") + path.string() + "'");
  std::filesystem::remove(path);
  EXPECT_EQ(run.ExitCode, 0) << "interchange_check.py failed";
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < run.Out.size()) {
    const auto lf = run.Out.find('\n', start);
    if (lf == std::string::npos) break;
    lines.push_back(run.Out.substr(start, lf - start));
    start = lf + 1;
  }
  EXPECT_EQ(lines.size(), texts.size());
  return lines;
}

// The text in a trace: bytes outside printable ASCII as \xNN.
std::string Shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// The option sets under test: compact, pretty-printed, ASCII only, both.
const zu::TzuJSONwriteOptions kStandardForms[] = {
    {.Standard = true},
    {.Standard = true, .Indent = 2},
    {.Standard = true, .AsciiOnly = true},
    {.Standard = true, .AsciiOnly = true, .Indent = 1},
};

std::string FormName(const zu::TzuJSONwriteOptions& options) {
  return std::string(options.AsciiOnly ? "ASCII only" : "UTF-8") + ", indent " +
         std::to_string(options.Indent);
}

// Checks what every standard form of `tree` must give whoever reads it:
// the ASCII-only form holds no byte from 0x80 up, the stream form writes
// the same bytes, and the strict parser reads the text back as the very
// same tree. Appends the texts to `texts`.
void WriteEachForm(const TzuJSONbase* tree, std::vector<std::string>& texts) {
  const std::string picture = Picture(tree);
  for (const zu::TzuJSONwriteOptions& options : kStandardForms) {
    SCOPED_TRACE(FormName(options));
    texts.push_back(TzuJSON::ToText(tree, options));
    const std::string& text = texts.back();
    SCOPED_TRACE(Shown(text));
    if (options.AsciiOnly) {
      for (const char c : text) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80);
      }
    }
    std::ostringstream stream;
    TzuJSON::ToText(tree, options, stream);
    EXPECT_EQ(stream.str(), text);

    zu::TzuJSONparseError error;
    const std::unique_ptr<TzuJSONbase> back =
        TzuJSON::FromText(text, {.Strict = true}, &error);
    ASSERT_NE(back, nullptr)
        << error.Line << ':' << error.Column << ": " << error.Message;
    EXPECT_EQ(Picture(back.get()), picture);
  }
}

TEST(Interchange, PythonReadsRandomTreesAsTheyWereBuilt) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not on the PATH";
  zu_test::RandomTree random(15, zu_test::RandomNumbers::kWholeRange);
  std::vector<std::unique_ptr<TzuJSONbase>> trees;
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    trees.push_back(random.Value(4));
    WriteEachForm(trees.back().get(), texts);
    if (HasFatalFailure()) return;
  }
  const std::vector<std::string> lines = PythonReads(texts);
  const std::size_t forms = std::size(kStandardForms);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(FormName(kStandardForms[i % forms]));
    SCOPED_TRACE(Shown(texts[i]));
    EXPECT_EQ(lines[i], "ok " + Picture(trees[i / forms].get()));
  }
}

// Trees built from doubles, or from values that round to a finite double,
// written with DoubleNumbers: a program that reads numbers as doubles gets
// each value rounded to double. (Read into 80 bits and then rounded to
// double, a text near a midpoint of doubles may round twice, to the other
// double: so the strict parser's reading is checked against Python's exact
// reading into 80 bits instead.)
TEST(Interchange, DoubleNumbersReadAsTheNearestDoubles) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not on the PATH";
  zu_test::RandomTree random(53, zu_test::RandomNumbers::kDoubleRange);
  std::vector<std::unique_ptr<TzuJSONbase>> trees;
  std::vector<std::string> texts;
  std::vector<std::string> strict_pictures;
  for (int i = 0; i < 300; ++i) {
    trees.push_back(random.Value(3));
    const zu::TzuJSONwriteOptions options{
        .Standard = true, .DoubleNumbers = true, .Indent = i % 3};
    texts.push_back(TzuJSON::ToText(trees.back().get(), options));
    SCOPED_TRACE(Shown(texts.back()));
    zu::TzuJSONparseError error;
    const std::unique_ptr<TzuJSONbase> back =
        TzuJSON::FromText(texts.back(), {.Strict = true}, &error);
    ASSERT_NE(back, nullptr) << error.Message;
    strict_pictures.push_back(Picture(back.get()));
  }
  const std::vector<std::string> doubles = PythonReads(texts, true);
  const std::vector<std::string> exact = PythonReads(texts);
  ASSERT_EQ(doubles.size(), texts.size());
  ASSERT_EQ(exact.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(Shown(texts[i]));
    EXPECT_EQ(doubles[i], "ok " + Picture(trees[i].get(), true));
    EXPECT_EQ(exact[i], "ok " + strict_pictures[i]);
  }
}

// The other way round: Python's json.dumps writes random documents (ASCII
// only or UTF-8, compact or indented with blanks, tabs and line feeds), and
// both parsers read each as the tree Python reads back from it.
TEST(Interchange, ParsersReadWhatPythonWrites) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not on the PATH";
  const zu_test::ShellResult run = zu_test::RunShell(
      "python3 '" UZUJSON_INTERCHANGE_SCRIPT "' --write 2026 400");
  ASSERT_EQ(run.ExitCode, 0) << "interchange_check.py --write failed";
  std::string_view out = run.Out;
  int documents = 0;
  while (!out.empty()) {
    const std::size_t eol = out.find('\n');
    ASSERT_NE(eol, std::string_view::npos);
    const std::size_t length = std::stoul(std::string(out.substr(0, eol)));
    out.remove_prefix(eol + 1);
    ASSERT_LE(length, out.size());
    const std::string_view text = out.substr(0, length);
    out.remove_prefix(length);
    const std::size_t end = out.find('\n');
    ASSERT_NE(end, std::string_view::npos);
    const std::string picture(out.substr(0, end));
    out.remove_prefix(end + 1);
    ++documents;

    SCOPED_TRACE(Shown(text));
    zu::TzuJSONparseError error;
    const std::unique_ptr<TzuJSONbase> strict =
        TzuJSON::FromText(text, {.Strict = true}, &error);
    ASSERT_NE(strict, nullptr)
        << error.Line << ':' << error.Column << ": " << error.Message;
    EXPECT_EQ(Picture(strict.get()), picture);
    const std::unique_ptr<TzuJSONbase> lenient = TzuJSON::FromText(text);
    ASSERT_NE(lenient, nullptr);
    EXPECT_EQ(Picture(lenient.get()), picture);
  }
  EXPECT_EQ(documents, 400);
}

struct CornerCase {
  std::string_view Label;
  std::function<std::unique_ptr<TzuJSONbase>()> Make;
  std::string_view Text;     // the compact standard text
  std::string_view Picture;  // worked out by hand
};

std::unique_ptr<TzuJSONbase> Number(long double value) {
  return zu::TzuJSONnumber::Make(value);
}

std::unique_ptr<TzuJSONbase> String(std::u16string_view text) {
  return zu::TzuJSONstring::Make(text);
}

std::vector<CornerCase> CornerCases() {
  const zu_test::CLocaleOracle oracle;
  const long double e4932 = oracle.Convert("1e4932");
  return {
      {"lone high surrogate", [] { return String(u"\xD800"); }, R"("\ud800")",
       "sD800."},
      {"lone low surrogate after a pair",
       [] { return String(u"\U0001F600\xDC00"); },
       "\"\xF0\x9F\x98\x80\\udc00\"", "sD83DDE00DC00."},
      {"halves the wrong way round",
       [] {
         return String(std::u16string{0xDE00, 0xD83D});
       },
       R"("\ude00\ud83d")", "sDE00D83D."},
      {"U+10FFFF", [] { return String(u"\U0010FFFF"); }, "\"\xF4\x8F\xBF\xBF\"",
       "sDBFFDFFF."},
      {"U+0000 between letters",
       [] {
         return String(std::u16string{u'a', 0, u'b'});
       },
       R"("a\u0000b")", "s006100000062."},
      {"escapes and the solidus", [] { return String(u"\b\f\n\r\t\"\\/"); },
       R"("\b\f\n\r\t\"\\/")", "s0008000C000A000D00090022005C002F."},
      {"-0", [] { return Number(-0.0L); }, "-0", "n80000000000000000000"},
      {"2^53 + 1", [] { return Number(9007199254740993.0L); },
       "9007199254740993", "n40348000000000000400"},
      {"2^64 - 1", [] { return Number(18446744073709551615.0L); },
       "18446744073709551615", "n403EFFFFFFFFFFFFFFFF"},
      {"0.1 in 80 bits", [] { return Number(0.1L); }, "0.1",
       "n3FFBCCCCCCCCCCCCCCCD"},
      // Every one-digit decimal from 2e-4951 to 5e-4951 rounds to it; the
      // nearest is written.
      {"smallest subnormal",
       [] { return Number(std::numeric_limits<long double>::denorm_min()); },
       "4e-4951", "n00000000000000000001"},
      {"largest subnormal",
       [] {
         return Number(std::numeric_limits<long double>::min() -
                       std::numeric_limits<long double>::denorm_min());
       },
       "3.362103143112093506e-4932", "n00007FFFFFFFFFFFFFFF"},
      {"1e4932", [e4932] { return Number(e4932); }, "1e4932",
       "n7FFED72CB2A95C7EF6CD"},
      {"largest finite",
       [] { return Number(std::numeric_limits<long double>::max()); },
       "1.189731495357231765e4932", "n7FFEFFFFFFFFFFFFFFFF"},
      {"repeated name",
       [] {
         auto object = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
         object->AddField(u"a", 1);
         object->AddField(u"a", String(u"\U0001F600"));
         return object;
       },
       "{\"a\":1,\"a\":\"\xF0\x9F\x98\x80\"}",
       "{s0061.n3FFF8000000000000000s0061.sD83DDE00.}"},
      {"member without value",
       [] {
         auto object = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
         auto member = std::make_unique<zu::TzuJSONobjectmethod>();
         member->FMemberName.push_back(u'm');
         object->AppendChild(std::move(member));
         return object;
       },
       R"({"m":null})", "{s006D.z}"},
  };
}

TEST(Interchange, CornerCasesReadTheSameInPython) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not on the PATH";
  std::vector<CornerCase> cases = CornerCases();
  std::vector<std::string> texts;
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::unique_ptr<TzuJSONbase> tree = c.Make();
    ASSERT_EQ(Picture(tree.get()), c.Picture);  // the table's own check
    EXPECT_EQ(Shown(TzuJSON::ToText(tree.get(), {.Standard = true})),
              Shown(c.Text));
    WriteEachForm(tree.get(), texts);
  }
  const std::vector<std::string> lines = PythonReads(texts);
  const std::size_t forms = std::size(kStandardForms);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(cases[i / forms].Label);
    SCOPED_TRACE(FormName(kStandardForms[i % forms]));
    EXPECT_EQ(lines[i], "ok " + std::string(cases[i / forms].Picture));
  }
}

// The check has teeth: what the default mode writes for a character above
// U+FFFF (two three-byte forms) and for a NaN is no standard JSON, and Python
// says so; a number beyond the 80-bit range is out of range for the script.
TEST(Interchange, PythonRefusesWhatIsNoStandardText) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not on the PATH";
  const auto emoji = String(u"\U0001F600");
  const auto nan = Number(std::numeric_limits<long double>::quiet_NaN());
  const std::vector<std::string> lines = PythonReads({
      TzuJSON::ToText(emoji.get()),
      TzuJSON::ToText(nan.get()),
      "1.2e4932",
      "[1,]",
  });
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_THAT(lines[0], StartsWith("error 'utf-8' codec can't decode"));
  EXPECT_THAT(lines[1], StartsWith("error "));
  EXPECT_THAT(lines[2], HasSubstr("number out of range"));
  EXPECT_THAT(lines[3], StartsWith("error "));
}

}  // namespace
