// file.cpp - reading a tree from a file and writing one to a file, through
// the POSIX calls: a read in pieces up to a limit, and a write that replaces
// the file whole (a temporary file, flushed, then renamed over it).
#include "uZuJSON/json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "zu/exceptions.h"

namespace zu {
namespace {

// The system's text for an error code. strerror_r, unlike strerror, may be
// called from many threads at once; glibc's returns the text (which may not
// be the buffer), the POSIX form an error code.
[[maybe_unused]] std::string ReasonFrom(const char* text,
                                        const char* /*buffer*/) {
  return text;
}
[[maybe_unused]] std::string ReasonFrom(int result, const char* buffer) {
  return result == 0 ? std::string(buffer) : std::string("Unknown error");
}
std::string Reason(int code) {
  char buffer[256] = {};
  return ReasonFrom(strerror_r(code, buffer, sizeof buffer), buffer);
}

// Closes a descriptor when it goes; `Close` closes it earlier and says how
// that went.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : FFd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (FFd >= 0) (void)::close(FFd);
  }
  [[nodiscard]] int Get() const noexcept { return FFd; }
  // Returns 0, or the errno of a failed close. The descriptor is gone either
  // way: Linux frees it even when close reports EINTR, so it is not retried
  // (a retry could close a descriptor another thread has just opened), and
  // EINTR is no failure here since the data was flushed before.
  [[nodiscard]] int Close() noexcept {
    const int fd = FFd;
    FFd = -1;
    if (fd < 0 || ::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
  }

 private:
  int FFd;
};

int OpenRetrying(const char* path, int flags, mode_t mode = 0) noexcept {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Bytes read into a block of the heap that grows as it fills: no byte is
// filled before it is read, unlike a std::string's resize.
class ReadBuffer {
 public:
  ReadBuffer() = default;
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  ~ReadBuffer() { std::free(FData); }

  // Makes room for `capacity` bytes in all, more than now; throws
  // std::bad_alloc when there is none.
  void Reserve(std::size_t capacity) {
    void* grown = std::realloc(FData, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    FData = static_cast<char*>(grown);
    FCapacity = capacity;
  }
  [[nodiscard]] char* End() noexcept { return FData + FSize; }
  [[nodiscard]] std::size_t Room() const noexcept { return FCapacity - FSize; }
  [[nodiscard]] std::size_t Size() const noexcept { return FSize; }
  [[nodiscard]] std::size_t Capacity() const noexcept { return FCapacity; }
  void Filled(std::size_t count) noexcept { FSize += count; }
  [[nodiscard]] std::string_view Text() const noexcept {
    return {FData, FSize};
  }

 private:
  char* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

// The first piece of a file whose size is not known (a pipe, a device), and
// the largest one read at once; the room doubles in between.
constexpr std::size_t kFirstPiece = std::size_t{64} << 10;
constexpr std::size_t kLargestRead = std::size_t{1} << 30;

enum class ReadOutcome { kRead, kFailed, kTooLarge };

// Reads the whole of `fd` into `buffer`, stopping once it holds `limit`
// bytes (the largest size allowed plus one, so that a file that holds more
// is told from one that holds exactly that). Sets `code` on a failure.
ReadOutcome ReadAll(int fd, std::size_t limit, ReadBuffer& buffer, int& code) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    code = errno;
    return ReadOutcome::kFailed;
  }
  if (S_ISDIR(status.st_mode)) {
    code = EISDIR;
    return ReadOutcome::kFailed;
  }
  // A regular file's size is known: room for it and one byte more, which
  // its end (or its growth since fstat) then fills. Anything else is read in
  // pieces of growing size.
  std::size_t first = kFirstPiece;
  if (S_ISREG(status.st_mode) && status.st_size >= 0) {
    // Already larger: no need to read it to tell.
    if (static_cast<std::uint64_t>(status.st_size) >= limit) {
      return ReadOutcome::kTooLarge;
    }
    first = static_cast<std::size_t>(status.st_size) + 1;
  }
  buffer.Reserve(std::min(first, limit));
  for (;;) {
    if (buffer.Room() == 0) {
      if (buffer.Size() >= limit) return ReadOutcome::kTooLarge;
      // A file larger than it said (one that grows, or one of /proc, which
      // says 0) or of no known size: double the room, up to the limit.
      const std::size_t capacity = std::max(buffer.Capacity(), kFirstPiece / 2);
      buffer.Reserve(capacity < limit / 2 ? capacity * 2 : limit);
    }
    const std::size_t want = std::min(buffer.Room(), kLargestRead);
    const ssize_t got = ::read(fd, buffer.End(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      code = errno;
      return ReadOutcome::kFailed;
    }
    if (got == 0) return ReadOutcome::kRead;
    buffer.Filled(static_cast<std::size_t>(got));
  }
}

void SetFileError(TzuJSONparseError* error, std::string message) noexcept {
  if (error == nullptr) return;
  error->Offset = 0;
  error->Line = 0;
  error->Column = 0;
  error->Message = std::move(message);
}

// ---- writing ----------------------------------------------------------------

[[noreturn]] void ThrowWriteError(const std::filesystem::path& path, int code,
                                  const std::string& reason) {
  throw EInOutError(code, "cannot write " + path.string() + ": " + reason);
}
[[noreturn]] void ThrowWriteError(const std::filesystem::path& path, int code) {
  ThrowWriteError(path, code, Reason(code));
}

// The deepest chain of symbolic links followed, as the system's own limit
// on Linux.
constexpr int kMaxLinks = 40;

// Follows the symbolic links at `path` to the file they lead to, which may
// not exist yet (a dangling link: the file is made there). `status` gets the
// lstat of the result and `exists` whether there is one.
std::filesystem::path FinalTarget(const std::filesystem::path& path,
                                  struct stat& status, bool& exists) {
  std::filesystem::path target = path;
  for (int links = 0;; ++links) {
    if (::lstat(target.c_str(), &status) != 0) {
      if (errno != ENOENT) ThrowWriteError(path, errno);
      // Nothing there, or a missing folder on the way: the creation of the
      // temporary file tells which.
      exists = false;
      return target;
    }
    if (!S_ISLNK(status.st_mode)) {
      exists = true;
      return target;
    }
    if (links == kMaxLinks) ThrowWriteError(path, ELOOP);
    std::string link(
        static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)) + 1, '\0');
    for (;;) {
      const ssize_t length =
          ::readlink(target.c_str(), link.data(), link.size());
      if (length < 0) ThrowWriteError(path, errno);
      if (static_cast<std::size_t>(length) < link.size()) {
        link.resize(static_cast<std::size_t>(length));
        break;
      }
      link.resize(link.size() * 2);  // the link changed since lstat
    }
    const std::filesystem::path next(link);
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

// Writes all of `text`, through short writes and interruptions.
int WriteAll(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t wrote =
        ::write(fd, text.data(), std::min(text.size(), kLargestRead));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

constexpr std::size_t kKeptNameBytes = 200;

// A name for a temporary file beside `file_name`: the process id, a count
// that tells the temporary files of one process apart, and the time make
// each new (a clash is retried all the same).
std::string TemporaryName(const std::string& file_name) {
  static std::atomic<std::uint64_t> made{0};
  const std::uint64_t count = made.fetch_add(1, std::memory_order_relaxed);
  const auto now = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  // The file's own name cut short enough that the whole stays within the
  // 255 bytes a name may have.
  std::string name = "." + file_name.substr(0, kKeptNameBytes) + ".tmp-";
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(count);
  name += '-';
  name += std::to_string(now % 1000000007u);
  return name;
}

// Unlinks the temporary file unless told it has been renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : FPath(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!FKept) (void)::unlink(FPath.c_str());
  }
  [[nodiscard]] const std::filesystem::path& Path() const noexcept {
    return FPath;
  }
  void Keep() noexcept { FKept = true; }

 private:
  std::filesystem::path FPath;
  bool FKept = false;
};

// Flushes the folder, so that the rename itself survives a crash. Not every
// file system can (EINVAL), and the file has been replaced already: a
// failure here is not reported.
void FlushFolder(const std::filesystem::path& folder) noexcept {
  const int fd =
      OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Descriptor descriptor(fd);
  (void)::fsync(fd);
}

// The attempts at a fresh temporary name before giving up on EEXIST.
constexpr int kNameAttempts = 100;

}  // namespace

std::unique_ptr<TzuJSONbase> TzuJSON::FromFile(
    const std::filesystem::path& path, const TzuJSONreadOptions& options,
    TzuJSONparseError* error, std::uint64_t max_size) noexcept {
  try {
    // One byte past the largest size allowed tells a file that is larger.
    const std::uint64_t limit64 =
        max_size < std::numeric_limits<std::uint64_t>::max() ? max_size + 1
                                                             : max_size;
    const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(
        limit64, std::numeric_limits<std::size_t>::max()));
    ReadBuffer buffer;
    int code = 0;
    ReadOutcome outcome = ReadOutcome::kFailed;
    const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      code = errno;
    } else {
      Descriptor descriptor(fd);
      outcome = ReadAll(fd, limit, buffer, code);
    }
    if (outcome == ReadOutcome::kFailed) {
      SetFileError(error, "cannot read " + path.string() + ": " + Reason(code));
      return nullptr;
    }
    if (outcome == ReadOutcome::kTooLarge) {
      SetFileError(error, path.string() + " is larger than " +
                              std::to_string(max_size) + " bytes");
      return nullptr;
    }
    return FromText(buffer.Text(), options, error);
  } catch (...) {
    // Only memory can run out here: the messages, the buffer.
    SetFileError(error, "out of memory");
    return nullptr;
  }
}

void TzuJSON::ToFile(const TzuJSONbase* root, const std::filesystem::path& path,
                     const TzuJSONwriteOptions& options) {
  // The text first: a tree the options refuse throws before any file is
  // touched.
  const std::string text = ToText(root, options);

  struct stat status {};
  bool exists = false;
  const std::filesystem::path target = FinalTarget(path, status, exists);
  if (exists && !S_ISREG(status.st_mode)) {
    // A rename would put a regular file in the place of a folder, a device
    // or a pipe: refused, whatever the caller's rights.
    if (S_ISDIR(status.st_mode)) ThrowWriteError(path, EISDIR);
    ThrowWriteError(path, EINVAL, "not a regular file");
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string file_name = target.filename().string();

  int fd = -1;
  std::filesystem::path temporary_path;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary_path = folder / TemporaryName(file_name);
    // 0666 less the umask, as any new file; an old file's mode follows.
    fd = OpenRetrying(temporary_path.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) ThrowWriteError(path, errno);
  TemporaryFile temporary(temporary_path);
  Descriptor descriptor(fd);

  if (const int code = WriteAll(fd, text); code != 0) {
    ThrowWriteError(path, code);
  }
  if (exists) {
    // The owner first: a change of owner may clear the set-user-ID bits,
    // which the mode then restores. Only a privileged process may give a
    // file away, so a refusal leaves the file the caller's.
    if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) {
      (void)::fchown(fd, status.st_uid, status.st_gid);
    }
    if (::fchmod(fd, status.st_mode & 07777) != 0) {
      ThrowWriteError(path, errno);
    }
  }
  int flushed;
  do {
    flushed = ::fsync(fd);
  } while (flushed != 0 && errno == EINTR);
  if (flushed != 0) ThrowWriteError(path, errno);
  if (const int code = descriptor.Close(); code != 0) {
    ThrowWriteError(path, code);
  }
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0) {
    ThrowWriteError(path, errno);
  }
  temporary.Keep();
  FlushFolder(folder);
}

}  // namespace zu
