// run_shell.h - runs a shell command and collects its standard output.
#ifndef UZUJSON_TESTS_SUPPORT_RUN_SHELL_H_
#define UZUJSON_TESTS_SUPPORT_RUN_SHELL_H_

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zu_test {

struct ShellResult {
  std::string Out;
  int ExitCode = -1;  // -1 when the command could not run or was killed
};

// Runs `command` through the shell and returns what it wrote to standard
// output and its exit code.
inline ShellResult RunShell(const std::string& command) {
  ShellResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.Out.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_RUN_SHELL_H_
