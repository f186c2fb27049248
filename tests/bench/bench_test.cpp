// Runs the zujson-bench executable and checks what it prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "run_shell.h"
#include "uZuJSON/uZuJSON.h"
#include "zu_test_util.h"

namespace {

using testing::MatchesRegex;

using RunResult = zu_test::ShellResult;
using zu_test::Narrow;
using std::chrono_literals::operator""ms;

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
  return zu::As<zu::TzuJSONobjectmethod>(object.ChildAt(position))
      ->FMemberName.str();
}

// Checks the output of one whole run: every line in order, the text dump
// consistent with the lengths and the listing consistent with the text.
void ExpectWholeRun(const std::string& out) {
  const std::vector<std::string> lines = SplitLines(out);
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

// One whole run with three answers on a pipe.
TEST(Bench, WholeRun) {
  const RunResult run = RunBench("printf 'a\\nb\\r\\nc\\n' | ", "2>/dev/null");
  ASSERT_EQ(run.ExitCode, 0);
  ExpectWholeRun(run.Out);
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

// A pipe whose two descriptors close on exec: a child gets only the end that
// is handed to it.
struct Pipe {
  Pipe() {
    if (::pipe2(Fds, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() { Close(Fds[0]); }
  void CloseWrite() { Close(Fds[1]); }
  [[nodiscard]] int Read() const { return Fds[0]; }
  [[nodiscard]] int Write() const { return Fds[1]; }

  int Fds[2] = {-1, -1};

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

void MakeNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  ASSERT_GE(flags, 0);
  ASSERT_EQ(::fcntl(fd, F_SETFL, flags | O_NONBLOCK), 0);
}

// Starts zujson-bench with the three descriptors as its standard input,
// output and error; returns its process id, or -1.
pid_t SpawnBench(int in, int out, int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  std::string exe = UZUJSON_BENCH_EXE;
  char* argv[] = {exe.data(), nullptr};
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits for the process and returns its exit code, -1 when it was killed.
int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Appends what `fd` gives to `text` until it has a `count`-th occurrence of
// `marker`, or to the end when `count` is 0; false when the end comes first.
bool ReadUntil(int fd, std::string& text, std::string_view marker = {},
               int count = 0) {
  char buffer[1 << 12];
  for (;;) {
    if (count > 0) {
      int found = 0;
      for (std::size_t at = text.find(marker); at != std::string::npos;
           at = text.find(marker, at + marker.size())) {
        ++found;
      }
      if (found >= count) return true;
    }
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return count == 0;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// A non-blocking pipe as standard output gives EAGAIN once it is full; the
// run waits for the reader instead of failing, and every line arrives.
TEST(Bench, NonBlockingOutputWaitsForASlowReader) {
  Pipe out;
  Pipe err;
  MakeNonBlocking(out.Write());
  const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null_in, 0);
  const pid_t pid = SpawnBench(null_in, out.Write(), err.Write());
  ::close(null_in);
  out.CloseWrite();
  err.CloseWrite();
  ASSERT_GT(pid, 0);

  // The text line alone is 2.4 MB, the pipe holds 64 KiB: the writer finds
  // it full again and again while the reader sleeps.
  std::this_thread::sleep_for(200ms);
  std::string text;
  char buffer[1 << 12];
  std::size_t since_pause = 0;
  for (;;) {
    const ssize_t got = ::read(out.Read(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    since_pause += static_cast<std::size_t>(got);
    if (since_pause >= std::size_t{1} << 16) {
      std::this_thread::sleep_for(1ms);
      since_pause = 0;
    }
  }
  std::string errors;
  ReadUntil(err.Read(), errors);
  EXPECT_EQ(WaitFor(pid), 0) << errors;
  EXPECT_EQ(errors, "");
  ExpectWholeRun(text);
}

// A non-blocking standard input gives EAGAIN while the answer has not come;
// each pause waits for it, takes its line and leaves the rest in the pipe.
TEST(Bench, NonBlockingInputIsWaitedFor) {
  Pipe in;
  Pipe out;
  Pipe err;
  MakeNonBlocking(in.Read());
  const pid_t pid = SpawnBench(in.Read(), out.Write(), err.Write());
  out.CloseWrite();
  err.CloseWrite();
  ASSERT_GT(pid, 0);

  // Each answer goes out only once the pause has begun and had time to
  // find the input empty; the last carries a line for another reader.
  const std::string_view answers[] = {"a\n", "b\r\n", "c\nrest\n"};
  std::string text;
  int pauses = 0;
  for (const std::string_view answer : answers) {
    if (!ReadUntil(out.Read(), text, "press enter...\r\n", pauses + 1)) break;
    ++pauses;
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(::write(in.Write(), answer.data(), answer.size()),
              static_cast<ssize_t>(answer.size()));
  }
  in.CloseWrite();
  ReadUntil(out.Read(), text);
  std::string errors;
  ReadUntil(err.Read(), errors);
  EXPECT_EQ(WaitFor(pid), 0) << errors;
  EXPECT_EQ(pauses, 3) << errors;
  EXPECT_EQ(errors, "");
  ExpectWholeRun(text);

  // The run took three lines and nothing beyond them.
  std::string rest;
  ReadUntil(in.Read(), rest);
  EXPECT_EQ(rest, "rest\n");
}

// Each of the three pauses takes one line, up to and including its line
// feed, and nothing after it, from a file and from a pipe alike: what the
// run leaves is what the next reader, cat, prints.
TEST(Bench, EachPauseLeavesTheRestOfTheInput) {
  struct InputCase {
    std::string Input;
    std::string Rest;
  };
  const InputCase cases[] = {
      {"a\nb\r\nc\nrest 1\nrest 2", "rest 1\nrest 2"},
      {"\n\n\n\n", "\n"},
      {"one\n\nthree\n", ""},
      {"a\nb", ""},  // the input ends before the last pause
      {"", ""},
  };
  const std::filesystem::path file =
      std::filesystem::path(testing::TempDir()) /
      ("zu_bench_input_" + std::to_string(::getpid()) + ".txt");
  const std::string bench = "'" + std::string(UZUJSON_BENCH_EXE) + "'";
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.Input);
    std::ofstream(file, std::ios::binary) << c.Input;
    const std::string then_cat =
        "(" + bench + " >/dev/null 2>&1; echo \"exit $?\"; cat)";
    const RunResult from_file =
        zu_test::RunShell(then_cat + " <'" + file.string() + "'");
    EXPECT_EQ(from_file.Out, "exit 0\n" + c.Rest);
    const RunResult from_pipe =
        zu_test::RunShell("cat '" + file.string() + "' | " + then_cat);
    EXPECT_EQ(from_pipe.Out, "exit 0\n" + c.Rest);
  }
  std::filesystem::remove(file);
}

}  // namespace
