// Runs the example programs and checks what they print and their exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "data_files.h"
#include "run_shell.h"

namespace {

using testing::HasSubstr;
using zu_test::ReadFile;

struct RunResult {
  std::string Out;
  std::string Err;
  int ExitCode = -1;
  long MaxResidentKiB = 0;  // the program's peak memory
};

// A path in the scratch folder that no other test process uses: the tests
// run in parallel, one process each.
std::filesystem::path ScratchPath(std::string_view name) {
  return std::filesystem::path(testing::TempDir()) /
         ("zu_examples_" + std::to_string(::getpid()) + "_" +
          std::string(name));
}

// Runs `exe` with `args` through the shell, standard error to a file,
// standard input from /dev/null unless `redirections` (appended to the
// command) says otherwise; `prefix` goes before the command, as in
// "ulimit -v 1000; ".
RunResult RunExample(const char* exe, const std::vector<std::string>& args,
                     const std::string& redirections = "",
                     const std::string& prefix = "") {
  const std::filesystem::path err_file = ScratchPath("stderr.txt");
  std::string command = prefix + "exec '" + exe + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " </dev/null 2>'" + err_file.string() + "' " + redirections;
  const zu_test::ShellResult shell = zu_test::RunShell(command);
  RunResult result;
  result.Out = shell.Out;
  result.ExitCode = shell.ExitCode;
  result.MaxResidentKiB = shell.MaxResidentKiB;
  result.Err = ReadFile(err_file);
  std::filesystem::remove(err_file);
  return result;
}

std::string Fixture(std::string_view name) {
  return (std::filesystem::path(UZUJSON_EXAMPLES_FIXTURE_DIR) / name).string();
}

// A file in the scratch folder that lives as long as the object.
class ScratchFile {
 public:
  // Makes the path only; the program under test writes the file.
  explicit ScratchFile(std::string_view name) : FPath(ScratchPath(name)) {
    std::filesystem::remove(FPath);
  }
  // Writes `text` to the file.
  ScratchFile(std::string_view name, std::string_view text)
      : FPath(ScratchPath(name)) {
    std::ofstream(FPath, std::ios::binary) << text;
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { std::filesystem::remove(FPath); }
  [[nodiscard]] std::string Path() const { return FPath.string(); }

 private:
  std::filesystem::path FPath;
};

std::string DataFile(std::string_view name) {
  return zu_test::SharedDataPath(name).string();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const auto lf = text.find('\n', start);
    if (lf == std::string::npos) {
      ADD_FAILURE() << "output ends without a line end";
      break;
    }
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

// The tree of fixture.json, written out by hand from the file: the repeated
// name keeps both members in text order, the list without commas and with a
// trailing comma has two elements, numbers come out in the library's format,
// the emoji (raw and as a \u pair) as its four UTF-8 bytes.
constexpr std::string_view kFixtureTree =
    "jsObject (11 members)\n"
    "  \"name\": jsString \"caf\xC3\xA9 \\\"zu\\\"\"\n"
    "  \"count\": jsNumber 3\n"
    "  \"ratio\": jsNumber -1E-5\n"
    "  \"big\": jsNumber 1E21\n"
    "  \"ok\": jsBoolean true\n"
    "  \"none\": jsNull\n"
    "  \"tags\": jsList (4 elements)\n"
    "    [0] jsString \"a\"\n"
    "    [1] jsString \"line\\u000Abreak\"\n"
    "    [2] jsList (0 elements)\n"
    "    [3] jsObject (0 members)\n"
    "  \"nested\": jsObject (1 member)\n"
    "    \"deep\": jsObject (2 members)\n"
    "      \"value\": jsNumber 2.5\n"
    "      \"flag\": jsBoolean false\n"
    "  \"name\": jsString \"second\"\n"
    "  \"emoji\": jsString \"\xF0\x9F\x98\x80 \xF0\x9F\x98\x80\"\n"
    "  \"lenient\": jsList (2 elements)\n"
    "    [0] jsNumber 1\n"
    "    [1] jsNumber 2\n";

TEST(PrintTree, PrintsTheFixtureTree) {
  const RunResult run =
      RunExample(UZUJSON_PRINT_TREE_EXE, {Fixture("fixture.json")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, kFixtureTree);
  EXPECT_EQ(run.Err, "");
}

// What print_tree and find_members do with a file they cannot use: a message
// on standard error naming the file, nothing on standard output, exit code 1.
struct FailureCase {
  std::string Label;
  std::string Path;  // empty: Text is written to a scratch file
  std::string Text;
  std::string Message;
};

std::vector<FailureCase> FailureCases() {
  return {
      {"missing file", "/nonexistent/uzujson/none.json", "", "cannot read"},
      {"a folder", "/", "", "cannot read"},
      {"empty file", "", "", "does not parse as JSON"},
      {"unclosed list", "", R"({"open": [1, 2)", "does not parse as JSON"},
      {"unquoted name", "", "{name: 1}", "does not parse as JSON"},
      {"blanks only", "", " \t\r\n", "does not parse as JSON"},
      // One level past the parser's depth limit of 1024.
      {"too deep", "", std::string(1025, '[') + std::string(1025, ']'),
       "does not parse as JSON"},
  };
}

TEST(Examples, FileThatCannotBeUsedFailsWithAMessage) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.Label);
    const ScratchFile scratch("failure.json", c.Text);
    const std::string path = c.Path.empty() ? scratch.Path() : c.Path;
    const std::vector<std::vector<std::string>> runs = {{path}, {path, "name"}};
    for (const char* exe : {UZUJSON_PRINT_TREE_EXE, UZUJSON_FIND_MEMBERS_EXE}) {
      SCOPED_TRACE(exe);
      const bool find = std::string_view(exe) == UZUJSON_FIND_MEMBERS_EXE;
      const RunResult run = RunExample(exe, find ? runs[1] : runs[0]);
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_EQ(run.Out, "");
      EXPECT_THAT(run.Err, HasSubstr(c.Message));
      EXPECT_THAT(run.Err, HasSubstr(path));
    }
  }
}

// The same nesting one level shallower parses.
TEST(Examples, NestingAtTheDepthLimitParses) {
  const ScratchFile deep("deep.json",
                         std::string(1024, '[') + std::string(1024, ']'));
  const std::string path = deep.Path();
  const RunResult run = RunExample(UZUJSON_PRINT_TREE_EXE, {path});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const std::vector<std::string> lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 1024u);
  EXPECT_EQ(lines[0], "jsList (1 element)");
  EXPECT_EQ(lines[1023], std::string(std::size_t{2} * 1023, ' ') +
                             "[0] jsList (0 elements)");
}

// What print_tree --strict says of a text that is no standard JSON: the file,
// the line and column of the first byte at which the text could not go on,
// and the reason, on one line. The default mode gives its own line first,
// and only for a text that its lenient grammar refuses too. Places counted
// by hand.
struct ParseErrorCase {
  std::string Label;
  std::string Text;
  std::string Where;  // "line:column: reason"
  bool LenientFails;
};

std::vector<ParseErrorCase> ParseErrorCases() {
  return {
      {"CR LF counts once", "{\r\n  \"a\": 1\r\n  \"b\": 2\r\n}",
       "3:3: expected ',' or '}' after a member", false},
      {"a lone CR ends no line", "[1,\r2,\rx]", "1:8: expected a value", true},
      {"the first byte", "x", "1:1: expected a value", true},
      {"the end, inside an array", "[1, 2", "1:6: end of text inside an array",
       true},
      {"the end, inside a string", R"({"a": "abc)",
       "1:11: end of text inside a string", true},
      {"an invalid byte", "[\"ok\",\n \"\xFF\"]",
       "2:3: invalid UTF-8 byte 0xFF in a string", false},
      {"an unknown escape", R"(["\q"])", "1:4: unknown escape \\q", false},
      {"a leading zero", "[01]", "1:3: leading zero in a number", false},
      {"a trailing comma", "[1,]", "1:4: expected a value", false},
      {"text after the value", "[1] x", "1:5: text after the value", false},
      {"a raw tab", "\"a\tb\"",
       "1:3: unescaped control character 0x09 in a string", false},
      {"too deep", std::string(1025, '[') + std::string(1025, ']'),
       "1:1025: nesting deeper than 1024 levels", true},
  };
}

TEST(PrintTree, ReportsWhereAndWhyATextDoesNotParse) {
  for (const ParseErrorCase& c : ParseErrorCases()) {
    SCOPED_TRACE(c.Label);
    const ScratchFile file("malformed.json", c.Text);
    const std::string path = file.Path();
    const RunResult strict =
        RunExample(UZUJSON_PRINT_TREE_EXE, {"--strict", path});
    EXPECT_EQ(strict.ExitCode, 1);
    EXPECT_EQ(strict.Out, "");
    EXPECT_EQ(strict.Err, path + ":" + c.Where + "\n");

    const RunResult lenient = RunExample(UZUJSON_PRINT_TREE_EXE, {path});
    if (c.LenientFails) {
      EXPECT_EQ(lenient.ExitCode, 1);
      EXPECT_EQ(lenient.Err, "print_tree: " + path +
                                 " does not parse as JSON\n" + path + ":" +
                                 c.Where + "\n");
    } else {
      EXPECT_EQ(lenient.ExitCode, 0) << lenient.Err;
      EXPECT_NE(lenient.Out, "");
    }
  }
}

// The fixture uses the lenient grammar (a list without commas) and so is no
// standard JSON; the same tree in standard text reads the same both ways.
TEST(PrintTree, StrictModeRefusesTheLenientFixture) {
  const std::string fixture = Fixture("fixture.json");
  const RunResult run =
      RunExample(UZUJSON_PRINT_TREE_EXE, {"--strict", fixture});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err,
            fixture + ":12:17: expected ',' or ']' after an element\n");
}

TEST(Examples, WrongArgumentsGiveUsageAndExitCode2) {
  for (const char* exe : {UZUJSON_PRINT_TREE_EXE, UZUJSON_FIND_MEMBERS_EXE}) {
    SCOPED_TRACE(exe);
    const RunResult run = RunExample(exe, {});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_THAT(run.Err, HasSubstr("usage:"));
  }
  EXPECT_EQ(RunExample(UZUJSON_PRINT_TREE_EXE, {"a.json", "b.json"}).ExitCode,
            2);
  EXPECT_EQ(
      RunExample(UZUJSON_BUILD_DOCUMENT_EXE, {"a.json", "b.json"}).ExitCode, 2);
  const std::vector<std::vector<std::string>> print_tree_misuses = {
      {"--strict"}, {"--bogus", "a.json"}, {"a.json", "--strict"}};
  for (const std::vector<std::string>& args : print_tree_misuses) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult run = RunExample(UZUJSON_PRINT_TREE_EXE, args);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Err, "usage: print_tree [--strict] FILE.json\n");
  }
  const std::vector<std::vector<std::string>> build_document_misuses = {
      {"--indent"},       {"--indent", "x"},
      {"--indent", "-1"}, {"--indent", "2x"},
      {"--ascii"},  // only standard text has an ASCII-only form
      {"--bogus"},        {"--standard", "a.json", "b.json"}};
  for (const std::vector<std::string>& args : build_document_misuses) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult run = RunExample(UZUJSON_BUILD_DOCUMENT_EXE, args);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err,
              "usage: build_document [--standard [--ascii]] [--indent N] "
              "[OUT.json]\n");
  }
}

// The document of build_document, written out by hand from its code, in the
// library's own text: 2^53 + 1 with 15 digits, each half of the flag's two
// surrogate pairs as a three-byte form.
constexpr std::string_view kCityText =
    R"({"city":"Z)"
    "\xC3\xBC"
    R"(rich","population":421878,"area_km2":87.88,"capital":false,)"
    R"("motto":null,"id":9.00719925474099E15,"flag":")"
    "\xED\xA0\xBC\xED\xB7\xA8\xED\xA0\xBC\xED\xB7\xAD"
    R"(","rivers":["Limmat","Sihl"],)"
    R"("location":{"lat":47.3769,"lon":8.5417,"elevation_m":408}})";

// The same document as standard text: every digit of the id, the flag's
// characters as one four-byte sequence each.
constexpr std::string_view kStandardCityText =
    R"({"city":"Z)"
    "\xC3\xBC"
    R"(rich","population":421878,"area_km2":87.88,"capital":false,)"
    R"("motto":null,"id":9007199254740993,"flag":")"
    "\xF0\x9F\x87\xA8\xF0\x9F\x87\xAD"
    R"(","rivers":["Limmat","Sihl"],)"
    R"("location":{"lat":47.3769,"lon":8.5417,"elevation_m":408}})";

// What print_tree prints for either text.
constexpr std::string_view kCityTree =
    "jsObject (9 members)\n"
    "  \"city\": jsString \"Z\xC3\xBCrich\"\n"
    "  \"population\": jsNumber 421878\n"
    "  \"area_km2\": jsNumber 87.88\n"
    "  \"capital\": jsBoolean false\n"
    "  \"motto\": jsNull\n"
    "  \"id\": jsNumber 9.00719925474099E15\n"
    "  \"flag\": jsString \"\xF0\x9F\x87\xA8\xF0\x9F\x87\xAD\"\n"
    "  \"rivers\": jsList (2 elements)\n"
    "    [0] jsString \"Limmat\"\n"
    "    [1] jsString \"Sihl\"\n"
    "  \"location\": jsObject (3 members)\n"
    "    \"lat\": jsNumber 47.3769\n"
    "    \"lon\": jsNumber 8.5417\n"
    "    \"elevation_m\": jsNumber 408\n";

TEST(BuildDocument, WritesTheDocumentToStandardOutput) {
  const RunResult run = RunExample(UZUJSON_BUILD_DOCUMENT_EXE, {});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, std::string(kCityText) + "\n");
}

TEST(BuildDocument, WritesAFileThatPrintTreeReads) {
  const ScratchFile city("city.json");
  const std::string path = city.Path();
  const RunResult run = RunExample(UZUJSON_BUILD_DOCUMENT_EXE, {path});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "build_document: wrote 216 bytes to " + path + "\n");
  EXPECT_EQ(ReadFile(path), kCityText);
  EXPECT_EQ(kCityText.size(), 216u);

  const RunResult tree = RunExample(UZUJSON_PRINT_TREE_EXE, {path});
  EXPECT_EQ(tree.ExitCode, 0);
  EXPECT_EQ(tree.Out, kCityTree);
  // The three-byte forms of the surrogates are no UTF-8: the flag's first
  // byte, ED, starts at offset 117, and A0 after it makes a surrogate.
  const RunResult strict =
      RunExample(UZUJSON_PRINT_TREE_EXE, {"--strict", path});
  EXPECT_EQ(strict.ExitCode, 1);
  EXPECT_EQ(strict.Out, "");
  EXPECT_EQ(strict.Err, path +
                            ":1:119: invalid UTF-8 byte 0xA0 in a string (an "
                            "encoded surrogate)\n");
}

// The standard forms, written out by hand: compact, ASCII only, and
// indented in both modes (the library's own form keeps its numbers and
// three-byte forms when indented).
TEST(BuildDocument, WritesStandardText) {
  struct FormCase {
    std::vector<std::string> Args;
    std::string Out;
  };
  const std::vector<FormCase> cases = {
      {{"--standard"}, std::string(kStandardCityText)},
      {{"--standard", "--ascii"},
       R"({"city":"Z\u00fcrich","population":421878,"area_km2":87.88,)"
       R"("capital":false,"motto":null,"id":9007199254740993,)"
       R"("flag":"\ud83c\udde8\ud83c\udded","rivers":["Limmat","Sihl"],)"
       R"("location":{"lat":47.3769,"lon":8.5417,"elevation_m":408}})"},
      {{"--standard", "--indent", "2"},
       "{\n"
       "  \"city\": \"Z\xC3\xBCrich\",\n"
       "  \"population\": 421878,\n"
       "  \"area_km2\": 87.88,\n"
       "  \"capital\": false,\n"
       "  \"motto\": null,\n"
       "  \"id\": 9007199254740993,\n"
       "  \"flag\": \"\xF0\x9F\x87\xA8\xF0\x9F\x87\xAD\",\n"
       "  \"rivers\": [\n"
       "    \"Limmat\",\n"
       "    \"Sihl\"\n"
       "  ],\n"
       "  \"location\": {\n"
       "    \"lat\": 47.3769,\n"
       "    \"lon\": 8.5417,\n"
       "    \"elevation_m\": 408\n"
       "  }\n"
       "}"},
      {{"--indent", "1"},
       "{\n"
       " \"city\": \"Z\xC3\xBCrich\",\n"
       " \"population\": 421878,\n"
       " \"area_km2\": 87.88,\n"
       " \"capital\": false,\n"
       " \"motto\": null,\n"
       " \"id\": 9.00719925474099E15,\n"
       " \"flag\": \"\xED\xA0\xBC\xED\xB7\xA8\xED\xA0\xBC\xED\xB7\xAD\",\n"
       " \"rivers\": [\n"
       "  \"Limmat\",\n"
       "  \"Sihl\"\n"
       " ],\n"
       " \"location\": {\n"
       "  \"lat\": 47.3769,\n"
       "  \"lon\": 8.5417,\n"
       "  \"elevation_m\": 408\n"
       " }\n"
       "}"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    const RunResult run = RunExample(UZUJSON_BUILD_DOCUMENT_EXE, c.Args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Out + "\n");
    EXPECT_EQ(run.Err, "");
  }
}

// The standard text goes to the file in pieces; the strict parser reads it
// as the tree the library's own text gives.
TEST(BuildDocument, StandardFileReadsBackStrictly) {
  const ScratchFile city("standard_city.json");
  const std::string path = city.Path();
  const RunResult run =
      RunExample(UZUJSON_BUILD_DOCUMENT_EXE, {"--standard", path});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "build_document: wrote 209 bytes to " + path + "\n");
  EXPECT_EQ(ReadFile(path), kStandardCityText);
  EXPECT_EQ(kStandardCityText.size(), 209u);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{path}, {"--strict", path}}) {
    SCOPED_TRACE(args.size() == 2 ? "strict" : "default");
    const RunResult tree = RunExample(UZUJSON_PRINT_TREE_EXE, args);
    EXPECT_EQ(tree.ExitCode, 0) << tree.Err;
    EXPECT_EQ(tree.Out, kCityTree);
  }
}

TEST(BuildDocument, UnwritableFileFailsWithAMessage) {
  const RunResult run = RunExample(UZUJSON_BUILD_DOCUMENT_EXE,
                                   {"/nonexistent/uzujson/city.json"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err,
            "build_document: cannot write /nonexistent/uzujson/city.json\n");
}

struct MemberCase {
  std::string_view Path;
  std::string_view Line;  // what find_members prints after "Path: "
};
// Read by hand from fixture.json. StringAt goes through the ANSI code page:
// é is the byte E9, and each half of the emoji's surrogate pair a "?".
const MemberCase kFixtureMembers[] = {
    {"name",
     "jsString, WideStringAt \"caf\xC3\xA9 \\\"zu\\\"\", "
     "StringAt \"caf\\xE9 \\\"zu\\\"\""},  // the first of the two
    {"count", "jsNumber, IntAt 3, DoubleAt 3"},
    {"ratio", "jsNumber, IntAt 0, DoubleAt -1E-5"},
    {"ok", "jsBoolean, BooleanAt true"},
    {"none", "jsNull"},
    {"nested/deep/value", "jsNumber, IntAt 2, DoubleAt 2.5"},
    {"nested/deep/flag", "jsBoolean, BooleanAt false"},
    {"tags/1",
     R"(jsString, WideStringAt "line\x0Abreak", StringAt "line\x0Abreak")"},
    {"tags/3", "jsObject with 0 children"},
    {"lenient", "jsList with 2 children"},
    {"emoji",
     "jsString, WideStringAt \"\xF0\x9F\x98\x80 \xF0\x9F\x98\x80\", "
     "StringAt \"?? ??\""},
};

TEST(FindMembers, ReadsEachMemberWithItsAccessor) {
  std::vector<std::string> args = {Fixture("fixture.json")};
  std::string expected;
  for (const MemberCase& c : kFixtureMembers) {
    args.emplace_back(c.Path);
    expected.append(c.Path).append(": ").append(c.Line).append("\n");
  }
  const RunResult run = RunExample(UZUJSON_FIND_MEMBERS_EXE, args);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, expected);
}

TEST(FindMembers, MissingMemberOrFailedConversionGivesExitCode1) {
  const RunResult run =
      RunExample(UZUJSON_FIND_MEMBERS_EXE,
                 {Fixture("fixture.json"), "count", "missing", "tags/4",
                  "tags/x", "count/0", "nested/none/value", "big", "Count"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out,
            "count: jsNumber, IntAt 3, DoubleAt 3\n"
            "missing: not found\n"
            "tags/4: not found\n"
            "tags/x: not found\n"
            "count/0: not found\n"  // a number has no members
            "nested/none/value: not found\n"
            // 1E21 truncated lies outside the 64-bit range.
            "big: EInvalidOp: Invalid floating point operation\n"
            "Count: not found\n");  // names are case-sensitive
}

// A path is a JSON Pointer without its leading "/": "~1" for a "/" in a
// name, "~0" for a "~", positions without leading zeros; a "~" without
// either is an error, its offset counted with that "/".
TEST(FindMembers, PathsFollowTheJSONPointerRules) {
  const ScratchFile names("names.json",
                          R"({"a/b": 1, "m~n": {"x": true}, "l": [5, 6]})");
  const RunResult run =
      RunExample(UZUJSON_FIND_MEMBERS_EXE,
                 {names.Path(), "a~1b", "m~0n/x", "l/1", "l/01", "a/b", "m~2"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out,
            "a~1b: jsNumber, IntAt 1, DoubleAt 1\n"
            "m~0n/x: jsBoolean, BooleanAt true\n"
            "l/1: jsNumber, IntAt 6, DoubleAt 6\n"
            "l/01: not found\n"
            "a/b: not found\n"
            "m~2: EJSONPointerError: '~' must be followed by '0' or '1' "
            "(offset 2)\n");
}

// twitter.json facts, taken from the file with another JSON reader: 13,914
// values in all (objects, lists and scalars, the root included), 100
// statuses.
TEST(Examples, RunOnTwitterJSON) {
  if (!zu_test::HaveSharedData()) {
    GTEST_SKIP() << "no shared data folder";
  }
  const std::string twitter = DataFile("twitter.json");

  const RunResult tree = RunExample(UZUJSON_PRINT_TREE_EXE, {twitter});
  ASSERT_EQ(tree.ExitCode, 0) << tree.Err;
  const std::vector<std::string> lines = Lines(tree.Out);
  EXPECT_EQ(lines.size(), 13914u);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "jsObject (2 members)");
  EXPECT_EQ(lines[1], "  \"statuses\": jsList (100 elements)");
  EXPECT_EQ(lines[2], "    [0] jsObject (23 members)");
  EXPECT_EQ(lines[8], "      \"id_str\": jsString \"505874924095815681\"");
  EXPECT_EQ(lines.back(), "    \"since_id_str\": jsString \"0\"");

  const RunResult found = RunExample(
      UZUJSON_FIND_MEMBERS_EXE,
      {twitter, "search_metadata/count", "search_metadata/completed_in",
       "statuses/0/user/screen_name", "statuses/99/id_str",
       "statuses/0/truncated", "statuses/100"});
  EXPECT_EQ(found.ExitCode, 1);  // there is no status 100
  EXPECT_EQ(found.Out,
            "search_metadata/count: jsNumber, IntAt 100, DoubleAt 100\n"
            "search_metadata/completed_in: jsNumber, IntAt 0, DoubleAt 0.087\n"
            "statuses/0/user/screen_name: jsString, WideStringAt "
            "\"ayuu0123\", StringAt \"ayuu0123\"\n"
            "statuses/99/id_str: jsString, WideStringAt "
            "\"505874847260352513\", StringAt \"505874847260352513\"\n"
            "statuses/0/truncated: jsBoolean, BooleanAt false\n"
            "statuses/100: not found\n");
}

// A text of some 200 KB whose tree prints 190 MiB: a thousand nested lists,
// the innermost holding 100,000 zeros, each on a line indented by 2,000
// blanks. print_tree writes the lines as it makes them, so its peak memory
// stays far below the size of what it prints.
TEST(PrintTree, WritesTheTreeAsItWalksIt) {
  constexpr std::size_t kDepth = 1000;
  constexpr std::size_t kZeros = 100000;
  std::string text(kDepth, '[');
  for (std::size_t i = 0; i < kZeros; ++i) text += "0,";
  text += std::string(kDepth, ']');
  const ScratchFile wide("deep_wide.json", text);

  // The size of the output, line by line.
  std::size_t expected = std::string_view("jsList (1 element)\n").size();
  for (std::size_t depth = 1; depth < kDepth - 1; ++depth) {
    expected += 2 * depth + std::string_view("[0] ").size() +
                std::string_view("jsList (1 element)\n").size();
  }
  expected += 2 * (kDepth - 1) +
              std::string_view("[0] jsList (100000 elements)\n").size();
  for (std::size_t i = 0; i < kZeros; ++i) {
    expected += 2 * kDepth + std::to_string(i).size() +
                std::string_view("[] jsNumber 0\n").size();
  }
  ASSERT_GT(expected, std::size_t{190} << 20);

  const RunResult run =
      RunExample(UZUJSON_PRINT_TREE_EXE, {wide.Path()}, "| wc -c");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(std::stoull(run.Out), expected);
  // Holding the output would take at least its size; the tree, the text and
  // the program (under a sanitizer too) take a small part of it.
  EXPECT_LT(run.MaxResidentKiB * 1024, expected / 4)
      << "peak " << run.MaxResidentKiB << " KiB";
}

// A file that is not a regular one tells no size and may never end: it is
// read to 1 GiB at most, and below that as a regular file.
TEST(Examples, NonRegularFileIsReadToALimit) {
  for (const char* exe : {UZUJSON_PRINT_TREE_EXE, UZUJSON_FIND_MEMBERS_EXE}) {
    SCOPED_TRACE(exe);
    const bool find = std::string_view(exe) == UZUJSON_FIND_MEMBERS_EXE;
    const RunResult zero =
        RunExample(exe, find ? std::vector<std::string>{"/dev/zero", "a"}
                             : std::vector<std::string>{"/dev/zero"});
    EXPECT_EQ(zero.ExitCode, 1);
    EXPECT_EQ(zero.Out, "");
    EXPECT_THAT(zero.Err,
                HasSubstr("/dev/zero is not a regular file and holds more "
                          "than 1 GiB"));

    // The same program on a pipe that ends.
    const RunResult piped =
        RunExample(exe,
                   find ? std::vector<std::string>{"/dev/stdin", "a/1"}
                        : std::vector<std::string>{"/dev/stdin"},
                   "<<'EOF'\n{\"a\": [true, 2.5]}\nEOF\n");
    EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
    EXPECT_EQ(piped.Out, find ? "a/1: jsNumber, IntAt 2, DoubleAt 2.5\n"
                              : "jsObject (1 member)\n"
                                "  \"a\": jsList (2 elements)\n"
                                "    [0] jsBoolean true\n"
                                "    [1] jsNumber 2.5\n");
  }
}

// Under a memory limit that the programs run within on the fixture, a file
// too large to read makes each of them report the lack of memory and exit
// with 1. (The limit is on address space, which a sanitizer's shadow memory
// exceeds many times over.)
TEST(Examples, OutOfMemoryExitsWithAMessage) {
  if (UZUJSON_ASAN || UZUJSON_TSAN) {
    GTEST_SKIP() << "an address-space limit stops a sanitized program at once";
  }
  const std::string limit = "ulimit -v 131072; ";  // 128 MiB
  const ScratchFile large("large.json");
  // A sparse file of zeros, read like any other.
  { std::ofstream create(large.Path(), std::ios::binary); }
  std::filesystem::resize_file(large.Path(), std::uintmax_t{512} << 20);

  for (const char* exe : {UZUJSON_PRINT_TREE_EXE, UZUJSON_FIND_MEMBERS_EXE}) {
    SCOPED_TRACE(exe);
    const bool find = std::string_view(exe) == UZUJSON_FIND_MEMBERS_EXE;
    const RunResult fits = RunExample(
        exe,
        find ? std::vector<std::string>{Fixture("fixture.json"), "count"}
             : std::vector<std::string>{Fixture("fixture.json")},
        "", limit);
    EXPECT_EQ(fits.ExitCode, 0) << fits.Err;

    const RunResult run =
        RunExample(exe,
                   find ? std::vector<std::string>{large.Path(), "a"}
                        : std::vector<std::string>{large.Path()},
                   "", limit);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_THAT(run.Err, HasSubstr(": out of memory"));
  }
}

// Standard output closed, or a full device: each program says it cannot
// write and exits with 1, whatever it had to write.
TEST(Examples, FailedWriteExitsWithAMessage) {
  const ScratchFile city("city.json");
  struct WriteCase {
    const char* Exe;
    std::vector<std::string> Args;
    std::string Redirections;
    std::string Message;
  };
  const std::vector<WriteCase> cases = {
      {UZUJSON_PRINT_TREE_EXE,
       {Fixture("fixture.json")},
       ">&-",
       "print_tree: cannot write standard output\n"},
      {UZUJSON_PRINT_TREE_EXE,
       {Fixture("fixture.json")},
       ">/dev/full",
       "print_tree: cannot write standard output\n"},
      {UZUJSON_FIND_MEMBERS_EXE,
       {Fixture("fixture.json"), "count"},
       ">&-",
       "find_members: cannot write standard output\n"},
      {UZUJSON_BUILD_DOCUMENT_EXE,
       {},
       ">&-",
       "build_document: cannot write standard output\n"},
      {UZUJSON_BUILD_DOCUMENT_EXE,
       {},
       ">/dev/full",
       "build_document: cannot write standard output\n"},
      // The file is written, the report of it is not.
      {UZUJSON_BUILD_DOCUMENT_EXE,
       {city.Path()},
       ">&-",
       "build_document: cannot write standard output\n"},
      // The file's writes fail when its buffer goes out, at the close.
      {UZUJSON_BUILD_DOCUMENT_EXE,
       {"/dev/full"},
       "",
       "build_document: cannot write /dev/full\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.Exe) + " " + c.Redirections);
    const RunResult run = RunExample(c.Exe, c.Args, c.Redirections);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, c.Message);
  }
  EXPECT_EQ(ReadFile(city.Path()), kCityText);
}

// The object's accessors reach a member by position through its name, and
// the empty name reaches none: find_members finds the member by name and
// reads its value itself.
TEST(FindMembers, ReadsAMemberWithTheEmptyName) {
  const ScratchFile unnamed(
      "unnamed.json",
      R"({"": 1.5, "a": {"": "caf\u00e9"}, "": 2, "l": [{"": true}],)"
      R"( "o": {"": {"k": null, "": [1, 2]}}})");
  const RunResult run = RunExample(
      UZUJSON_FIND_MEMBERS_EXE,
      {unnamed.Path(), "", "a/", "l/0/", "o/", "o//k", "o///0", "a"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            ": jsNumber, ReadValue 1.5\n"  // the first of the two
            "a/: jsString, ReadValue \"caf\xC3\xA9\"\n"
            "l/0/: jsBoolean, ReadValue True\n"
            "o/: jsObject with 2 children\n"
            "o//k: jsNull\n"
            "o///0: jsNumber, IntAt 1, DoubleAt 1\n"
            "a: jsObject with 1 children\n");
}

// config_defaults on a file that sets some of its settings: the others take
// their defaults, the nested object's too.
TEST(ConfigDefaults, ReadsSettingsWithDefaults) {
  struct SettingsCase {
    std::string Label;
    std::string Text;  // empty: the fixture settings.json
    std::string Out;
  };
  const std::vector<SettingsCase> cases = {
      {"the fixture", "",
       "host: example.org\nport: 8080\ndebug: on\nlog: warn to -\n"},
      {"nothing set", "{}",
       "host: localhost\nport: 8080\ndebug: off\nlog: off to -\n"},
      // A number written with a fraction or an exponent that is an integer
      // reads as that integer; the largest 64-bit one reads exactly.
      {"every setting",
       R"({"host": "caf\u00e9.example", "port": 6.5535e4, "debug": false,)"
       R"( "log": {"file": "/var/log/app", "level": "debug"}})",
       "host: caf\xC3\xA9.example\nport: 65535\ndebug: off\n"
       "log: debug to /var/log/app\n"},
      {"the largest port", R"({"port": 9223372036854775807})",
       "host: localhost\nport: 9223372036854775807\ndebug: off\n"
       "log: off to -\n"},
      // Only the first member of a repeated name counts, whatever the kind
      // of the later ones.
      {"a repeated name", R"({"port": 1, "port": "two", "log": {}})",
       "host: localhost\nport: 1\ndebug: off\nlog: info to -\n"},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const ScratchFile file("settings.json", c.Text);
    const std::string path =
        c.Text.empty() ? Fixture("settings.json") : file.Path();
    const RunResult run = RunExample(UZUJSON_CONFIG_DEFAULTS_EXE, {path});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Out);
    EXPECT_EQ(run.Err, "");
  }
}

// What config_defaults says of a file it cannot use: the file's error with
// the path and the system's reason, the parse's place, or the typed read's
// message naming the member; nothing on standard output, exit code 1.
TEST(ConfigDefaults, ReportsEachFaultWithoutPrintingSettings) {
  struct FaultCase {
    std::string Label;
    std::string Path;  // empty: Text is written to a scratch file
    std::string Text;
    std::string Err;  // after the path; "" when Path is part of it
  };
  const std::vector<FaultCase> cases = {
      {"missing file", "/nonexistent/uzujson/app.json", "",
       "cannot read /nonexistent/uzujson/app.json: No such file or "
       "directory\n"},
      // The lenient grammar would take the missing comma; settings are
      // read strictly.
      {"no standard JSON", Fixture("config.json"), "",
       Fixture("config.json") + ":4:3: expected ',' or '}' after a member\n"},
      {"a string for the port", "", R"({"port": "8080"})",
       ": member \"port\" is jsString, not jsNumber\n"},
      {"a fraction for the port", "", R"({"port": 80.5})",
       ": member \"port\" holds 80.5, not a 64-bit integer\n"},
      {"a port beyond 64 bits", "", R"({"port": 9223372036854775808})",
       ": member \"port\" holds 9223372036854775808, not a 64-bit integer\n"},
      {"null for a flag", "", R"({"debug": null})",
       ": member \"debug\" is jsNull, not jsBoolean\n"},
      {"a list for the nested object", "", R"({"log": ["warn"]})",
       ": member \"log\" is jsList, not jsObject\n"},
      {"a number inside the nested object", "", R"({"log": {"level": 3}})",
       ": member \"level\" is jsNumber, not jsString\n"},
      {"no object", "", "[1]", ": Invalid class typecast\n"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const ScratchFile file("bad_settings.json", c.Text);
    const bool scratch = c.Path.empty();
    const std::string path = scratch ? file.Path() : c.Path;
    const RunResult run = RunExample(UZUJSON_CONFIG_DEFAULTS_EXE, {path});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, scratch ? path + c.Err : c.Err);
  }
  EXPECT_EQ(RunExample(UZUJSON_CONFIG_DEFAULTS_EXE, {}).Err,
            "usage: config_defaults CONFIG.json\n");
  EXPECT_EQ(RunExample(UZUJSON_CONFIG_DEFAULTS_EXE, {}).ExitCode, 2);
}

// The statuses fixture, written out by hand: the escaped umlaut and the
// raw CJK as UTF-8, the emoji raw and as an escaped pair as its four bytes
// each, every lone surrogate (one high, then a low before a high) as U+FFFD
// (EF BF BD), a missing user or text as empty.
constexpr std::string_view kStatusesOut =
    "zurich: Gr\xC3\xBC"
    "ezi \"mitenand\"\nzweite Zeile\n"
    "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC: "
    "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF "
    "\xF0\x9F\x98\x80 \xF0\x9F\x98\x80\n"
    "half: lone \xEF\xBF\xBD and \xEF\xBF\xBD\xEF\xBF\xBD inverted\n"
    ": no user\n"
    ": \n";

bool HavePython() {
  return zu_test::RunShell("command -v python3 >/dev/null 2>&1").ExitCode == 0;
}

// What twitter_statuses_expected.py, Python's json module, makes of a file.
std::string PythonStatuses(const std::string& path) {
  const zu_test::ShellResult run = zu_test::RunShell(
      "python3 '" UZUJSON_TWITTER_STATUSES_SCRIPT "' '" + path + "'");
  EXPECT_EQ(run.ExitCode, 0) << "twitter_statuses_expected.py failed";
  return run.Out;
}

TEST(TwitterStatuses, PrintsTheFixtureAsUTF8) {
  const std::string fixture = Fixture("statuses.json");
  const RunResult run = RunExample(UZUJSON_TWITTER_STATUSES_EXE, {fixture});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, kStatusesOut);
  EXPECT_EQ(run.Err, "");
  // The script that checks twitter.json agrees with the bytes by hand.
  if (HavePython()) {
    EXPECT_EQ(PythonStatuses(fixture), kStatusesOut);
  }
}

// Every status of twitter.json against Python's reading of the file: 100
// statuses, whose texts hold line breaks, CJK and emoji.
TEST(TwitterStatuses, MatchesPythonOnTwitterJSON) {
  if (!zu_test::HaveSharedData()) {
    GTEST_SKIP() << "no shared data folder";
  }
  if (!HavePython()) GTEST_SKIP() << "python3 is not on the PATH";
  const std::string twitter = DataFile("twitter.json");
  const RunResult run = RunExample(UZUJSON_TWITTER_STATUSES_EXE, {twitter});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const std::string expected = PythonStatuses(twitter);
  EXPECT_EQ(Lines(expected).size(), 180u);
  EXPECT_EQ(run.Out, expected);
  // The first status, by hand from the file.
  EXPECT_THAT(run.Out, testing::StartsWith("ayuu0123: @aym0566x \n\n"
                                           "\xE5\x90\x8D\xE5\x89\x8D:"));
}

TEST(TwitterStatuses, ReportsAFileItCannotUse) {
  struct FaultCase {
    std::string Label;
    std::string Path;  // empty: Text is written to a scratch file
    std::string Text;
    std::string Err;  // after the path; "" when Path is part of it
  };
  const std::vector<FaultCase> cases = {
      {"missing file", "/nonexistent/uzujson/twitter.json", "",
       "cannot read /nonexistent/uzujson/twitter.json: No such file or "
       "directory\n"},
      {"no standard JSON", Fixture("fixture.json"), "",
       Fixture("fixture.json") +
           ":12:17: expected ',' or ']' after an element\n"},
      {"malformed UTF-8", "", "{\"statuses\": [{\"text\": \"caf\xE9\"}]}",
       // The byte after E9 is the quote, which cuts its sequence short.
       ":1:29: incomplete UTF-8 sequence in a string\n"},
      {"a status that is no object", "", R"({"statuses": [{}, 2]})",
       ": Invalid class typecast\n"},
      {"a user that is no object", "", R"({"statuses": [{"user": "me"}]})",
       ": member \"user\" is jsString, not jsObject\n"},
      {"a text that is no string", "", R"({"statuses": [{"text": 1}]})",
       ": member \"text\" is jsNumber, not jsString\n"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const ScratchFile file("bad_statuses.json", c.Text);
    const bool scratch = c.Path.empty();
    const std::string path = scratch ? file.Path() : c.Path;
    const RunResult run = RunExample(UZUJSON_TWITTER_STATUSES_EXE, {path});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, scratch ? path + c.Err : c.Err);
  }
  // A status of its own before the fault is printed: the program streams.
  const ScratchFile file("late_fault.json",
                         R"({"statuses": [{"text": "first"}, []]})");
  const RunResult run = RunExample(UZUJSON_TWITTER_STATUSES_EXE, {file.Path()});
  EXPECT_EQ(run.Out, ": first\n");
  EXPECT_EQ(run.ExitCode, 1);
  // No statuses at all is no fault: nothing to print.
  const ScratchFile none("no_statuses.json", R"({"search_metadata": {}})");
  const RunResult empty =
      RunExample(UZUJSON_TWITTER_STATUSES_EXE, {none.Path()});
  EXPECT_EQ(empty.ExitCode, 0) << empty.Err;
  EXPECT_EQ(empty.Out, "");
}

// build_compare's document in standard text, written out by hand from its
// code: the 80-bit 0.1 and 1e300 as their shortest texts, 2^53 + 1 in full,
// the quotes and the line feed escaped, the CJK and the emoji as UTF-8.
constexpr std::string_view kComparedText =
    R"({"tenth":0.1,"huge":1e300,"id":9007199254740993,)"
    R"("text":"say \"hi\"\nnew line, )"
    "\xE6\x9D\xB1\xE4\xBA\xAC, \xF0\x9F\x98\x80"
    R"(","list":[1,true,null,"two"]})";

TEST(BuildCompare, WritesReadsBackAndFindsTheTreesEqual) {
  const ScratchFile out("compared.json");
  const RunResult run = RunExample(UZUJSON_BUILD_COMPARE_EXE, {out.Path()});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, std::string(kComparedText) + "\nequal\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(ReadFile(out.Path()), kComparedText);

  // A file already there is replaced whole; without an argument the file
  // is build_compare.json in the current folder.
  const ScratchFile folder("compare_folder");
  std::filesystem::create_directory(folder.Path());
  const std::string old_file = folder.Path() + "/build_compare.json";
  std::ofstream(old_file) << std::string(1000, 'x');
  const RunResult again = RunExample(UZUJSON_BUILD_COMPARE_EXE, {}, "",
                                     "cd '" + folder.Path() + "' && ");
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_EQ(again.Out, run.Out);
  EXPECT_EQ(ReadFile(old_file), kComparedText);
  std::filesystem::remove_all(folder.Path());
}

TEST(BuildCompare, UnwritableFileFailsWithTheReason) {
  const RunResult run = RunExample(UZUJSON_BUILD_COMPARE_EXE,
                                   {"/nonexistent/uzujson/compared.json"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err,
            "build_compare: cannot write /nonexistent/uzujson/compared.json: "
            "No such file or directory\n");
}

// edit_document's result, written out by hand: the renamed member in the
// first place, the removed one's follower moved up, the new member last, the
// set one in its old place; the new name found at once.
TEST(EditDocument, EditsByNameKeepingTheOrder) {
  const RunResult run = RunExample(UZUJSON_EDIT_DOCUMENT_EXE, {});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "{\n"
            "  \"title\": \"uZuJSON\",\n"
            "  \"version\": 2,\n"
            "  \"license\": \"MIT\",\n"
            "  \"stars\": 42\n"
            "}\n"
            "title: uZuJSON\n");
  EXPECT_EQ(run.Err, "");
}

}  // namespace
