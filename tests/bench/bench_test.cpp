// Runs the zujson-bench executable and checks what it prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "run_shell.h"
#include "uZuJSON/uZuJSON.h"
#include "zu_test_util.h"

namespace {

using testing::MatchesRegex;

using RunResult = zu_test::ShellResult;
using zu_test::Narrow;

// Runs the program through the shell with `redirections` appended and
// collects what reaches the pipe.
RunResult RunBench(const std::string& prefix, const std::string& redirections) {
  return zu_test::RunShell(prefix + "'" + std::string(UZUJSON_BENCH_EXE) +
                           "' " + redirections);
}

// Splits on CR LF; a line end without its CR fails the test.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      ADD_FAILURE() << "text ends without a line end";
      break;
    }
    EXPECT_TRUE(lf > start && text[lf - 1] == '\r') << "line without CR LF";
    lines.push_back(text.substr(start, lf - start - 1));
    start = lf + 1;
  }
  return lines;
}

std::u16string NameOf(zu::TzuJSONobject& object, int position) {
  return zu::As<zu::TzuJSONobjectmethod>(object.ChildAt(position))->FMemberName;
}

// One whole run with three answers on a pipe: every line in order, the text
// dump consistent with the lengths and the listing consistent with the text.
TEST(Bench, WholeRun) {
  const RunResult run = RunBench("printf 'a\\nb\\r\\nc\\n' | ", "2>/dev/null");
  ASSERT_EQ(run.ExitCode, 0);
  const std::vector<std::string> lines = SplitLines(run.Out);
  ASSERT_EQ(lines.size(), 54u);
  EXPECT_EQ(lines[0], "records inserted:100002");
  EXPECT_THAT(lines[1], MatchesRegex("time for insert:[0-9]+"));
  EXPECT_EQ(lines[2], "hash table counters:");
  EXPECT_THAT(lines[3],
              MatchesRegex("Balanced tree root node level is 1[0-7]"));
  EXPECT_THAT(lines[4], MatchesRegex("text length:[0-9]+"));
  EXPECT_EQ(lines[5], "release memory...");
  EXPECT_THAT(lines[6], MatchesRegex("time for gentext:[0-9]+"));
  EXPECT_THAT(lines[7], MatchesRegex("time for parse:[0-9]+"));
  EXPECT_THAT(lines[8],
              MatchesRegex("approx speed of parse \\(th.bytes/sec\\):[0-9]+"));
  EXPECT_EQ(lines[9], "press enter...");
  EXPECT_EQ(lines[11], "press enter...");
  EXPECT_EQ(lines[52], "release memory...");
  EXPECT_EQ(lines[53], "press enter...");

  // The length: 1,388,919 plus three times the digits of the 50,001 numbers.
  const std::string& text = lines[10];
  const long length = std::stol(lines[4].substr(12));
  EXPECT_EQ(length, static_cast<long>(text.size()));
  EXPECT_GE(length, 1388919 + 3 * 50001);
  EXPECT_LE(length, 2438940);

  std::unique_ptr<zu::TzuJSONbase> root = zu::TzuJSON::FromText(text);
  auto* object = dynamic_cast<zu::TzuJSONobject*>(root.get());
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->ChildCount(), 100002);

  // Members in pairs: "param"N holding that text, "int"N holding k.
  std::map<std::u16string, int> first_position;
  for (int k = 0; k < 50001; ++k) {
    const std::u16string param = NameOf(*object, 2 * k);
    const std::u16string number = NameOf(*object, 2 * k + 1);
    ASSERT_THAT(Narrow(param), MatchesRegex("param(0|[1-9][0-9]{0,6})"));
    ASSERT_EQ(number, u"int" + param.substr(5));
    const auto* value =
        zu::As<zu::TzuJSONobjectmethod>(object->ChildAt(2 * k + 1))
            ->FMemberValue.get();
    ASSERT_EQ(zu::As<zu::TzuJSONnumber>(value)->FNumber, k);
    first_position.emplace(param, 2 * k);
    first_position.emplace(number, 2 * k + 1);
  }

  // The listing: a name looked up finds the first member of that name.
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    const int group = 12 + 4 * (i - 1);
    const std::u16string name = NameOf(*object, i);
    const int first = first_position.at(name);
    EXPECT_EQ(lines[group],
              "field " + std::to_string(i) + " is " + Narrow(name));
    const bool is_number = first % 2 == 1;
    EXPECT_EQ(lines[group + 1], "type of field " + std::to_string(i) + " is " +
                                    (is_number ? "jsNumber" : "jsString"));
    const std::string value =
        is_number ? std::to_string((first - 1) / 2) : Narrow(name);
    EXPECT_EQ(lines[group + 2],
              "value of field " + std::to_string(i) + " is " + value);
    EXPECT_EQ(lines[group + 3], "");
  }
}

TEST(Bench, EndOfInputAndClosedInputAreNoErrors) {
  EXPECT_EQ(RunBench("", "</dev/null >/dev/null").ExitCode, 0);
  EXPECT_EQ(RunBench("", "<&- >/dev/null").ExitCode, 0);
}

TEST(Bench, FailedWriteEndsTheRunWithExitCodeOne) {
  // Standard error goes to the pipe, standard output to a full device.
  const RunResult run = RunBench("", "</dev/null 2>&1 >/dev/full");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_THAT(run.Out, MatchesRegex("EInOutError: I/O error [0-9]+\n"));
}

TEST(Bench, ClosedOutputPipeEndsTheRunWithExitCodeOne) {
  const RunResult run = RunBench("", "</dev/null 2>&1 >&- ");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_THAT(run.Out, MatchesRegex("EInOutError: I/O error [0-9]+\n"));
}

}  // namespace
