// console.cpp - checked line output and line input on the standard streams.
#include "zu/console.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>

#include "zu/exceptions.h"

namespace zu {
namespace {

// Decides what a read or write on `fd` that failed with `code` does next:
// returns 0 to retry it, or the error code to report. An interrupted call is
// retried at once. A non-blocking descriptor (another process may have made
// it one) gives EAGAIN instead of waiting, so the wait for `events` happens
// here, with poll; an error or a hang-up ends it too, and the retried call
// then reports what happened.
int AwaitRetry(int fd, short events, int code) noexcept {
  if (code == EINTR) return 0;
  // EWOULDBLOCK is EAGAIN on Linux; another system may tell them apart.
  if (code != EAGAIN && code != EWOULDBLOCK) return code;
  pollfd ready{fd, events, 0};
  while (::poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Writes all of `text`; returns 0, or the system's error code.
int WriteAll(int fd, std::string_view text) noexcept {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (const int failed = AwaitRetry(fd, POLLOUT, errno)) return failed;
      continue;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

void WriteConsoleLine(std::string_view line) {
  // One write for the line and its end keeps a line whole on a terminal;
  // nothing is buffered, so every line is out before the next step starts.
  std::string buffer;
  buffer.reserve(line.size() + 2);
  buffer.append(line);
  buffer.append("\r\n");
  if (const int code = WriteAll(STDOUT_FILENO, buffer)) throw EInOutError(code);
}

void ReadConsoleLine() {
  // One byte at a time: whatever follows the line feed stays in the input
  // for the next reader (a shell's next command, say), which a buffered
  // read would take away.
  char byte = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 0) return;  // end of input
    if (got < 0) {
      const int code = errno;
      if (code == EBADF) return;  // no standard input at all
      if (const int failed = AwaitRetry(STDIN_FILENO, POLLIN, code)) {
        throw EInOutError(failed);
      }
      continue;
    }
    if (byte == '\n') return;
  }
}

void WriteErrorLine(std::string_view class_name, std::string_view message) {
  std::string text;
  text.append(class_name).append(": ").append(message).append("\n");
  (void)WriteAll(STDERR_FILENO, text);
}

}  // namespace zu
