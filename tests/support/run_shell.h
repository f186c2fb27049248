// run_shell.h - runs a shell command and collects its standard output, its
// exit code and the peak memory of what it ran.
#ifndef UZUJSON_TESTS_SUPPORT_RUN_SHELL_H_
#define UZUJSON_TESTS_SUPPORT_RUN_SHELL_H_

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;  // the environment the spawned shell inherits

namespace zu_test {

struct ShellResult {
  std::string Out;
  int ExitCode = -1;  // -1 when the command could not run or was killed
  // The largest resident set, in KiB, of the shell and of each process it
  // waited for: the peak of the largest one, not their sum.
  long MaxResidentKiB = 0;
};

// Runs `command` through /bin/sh, as popen does, and returns what it wrote
// to standard output, its exit code and its peak memory.
inline ShellResult RunShell(const std::string& command) {
  ShellResult result;
  int out[2];
  // Close-on-exec, so that a command started meanwhile from another thread
  // holds no end of this pipe.
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::string shell = "sh";
  std::string flag = "-c";
  std::string text = command;
  char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return result;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.Out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return result;
  }
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.MaxResidentKiB = usage.ru_maxrss;
  return result;
}

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_RUN_SHELL_H_
