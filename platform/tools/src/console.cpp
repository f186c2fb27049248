// console.cpp - checked line output and line input on the standard streams.
#include "zu/console.h"

#include <unistd.h>
#include <cerrno>
#include <cstddef>

#include "zu/exceptions.h"

namespace zu {
namespace {

// Writes all of `text`; returns 0, or the system's error code.
int WriteAll(int fd, std::string_view text) noexcept {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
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
  char byte = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 0) return;  // end of input
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF) return;  // no standard input at all
      throw EInOutError(errno);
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
