// Runs the zujson-bench executable and checks what it prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct RunResult {
  std::string Out;
  int ExitCode = -1;
};

// Runs the program through the shell with `redirections` appended.
RunResult RunBench(const std::string& redirections) {
  RunResult result;
  const std::string command =
      std::string("'") + ZU_BENCH_EXE + "' " + redirections;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.Out.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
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

TEST(Bench, BuildPhaseLines) {
  const RunResult run = RunBench("</dev/null");
  ASSERT_EQ(run.ExitCode, 0);
  const std::vector<std::string> lines = SplitLines(run.Out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "records inserted:100002");
  EXPECT_THAT(lines[1], testing::MatchesRegex("time for insert:[0-9]+"));
  EXPECT_EQ(lines[2], "hash table counters:");
  // 100,002 names, about 99,500 distinct: the AA root sits at level 10 to 17.
  EXPECT_THAT(lines[3],
              testing::MatchesRegex("Balanced tree root node level is 1[0-7]"));
}

}  // namespace
