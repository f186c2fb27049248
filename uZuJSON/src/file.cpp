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
  Descriptor() noexcept = default;
  explicit Descriptor(int fd) noexcept : FFd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (FFd >= 0) (void)::close(FFd);
  }
  [[nodiscard]] int Get() const noexcept { return FFd; }
  // Takes `fd`, when none is held.
  void Own(int fd) noexcept { FFd = fd; }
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
  int FFd = -1;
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
  // A regular file's size is a hint: room for it and one byte more, which
  // its end (or its growth since fstat) then fills. A size of 0 says
  // nothing (the files of /proc say it, and give their text only to a first
  // read large enough for all of it), and anything else has no size: these
  // are read in pieces of growing size, the first a large one. Whatever the
  // size said, the file is read to its end or to the limit.
  std::size_t first = kFirstPiece;
  if (S_ISREG(status.st_mode) && status.st_size > 0) {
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
  // 255 bytes a name may have, and never inside a UTF-8 character (a file
  // system that checks names would refuse the broken one).
  std::size_t kept = std::min(file_name.size(), kKeptNameBytes);
  if (kept < file_name.size()) {
    while (kept > 0 &&
           (static_cast<unsigned char>(file_name[kept]) & 0xC0) == 0x80) {
      --kept;
    }
  }
  std::string name = "." + file_name.substr(0, kept) + ".tmp-";
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(count);
  name += '-';
  name += std::to_string(now % 1000000007u);
  return name;
}

// The temporary file a write goes to: made by `Create`, then unlinked and
// closed when it goes unless told it has been renamed. It holds its path
// before the file is made, so no failure after that (a copy, a message out
// of memory) can leave the file or its descriptor behind.
class TemporaryFile {
 public:
  TemporaryFile() noexcept = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    // The descriptor closes after, as the member it is.
    if (FMade && !FKept) (void)::unlink(FPath.c_str());
  }

  // Makes a new file at `path`, none being made yet, with the permission
  // bits `mode` less the umask; returns 0, or the errno (EEXIST for a name
  // taken).
  [[nodiscard]] int Create(std::filesystem::path path, mode_t mode) noexcept {
    FPath = std::move(path);
    const int fd = OpenRetrying(FPath.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    FFile.Own(fd);
    FMade = true;
    return 0;
  }
  [[nodiscard]] const std::filesystem::path& Path() const noexcept {
    return FPath;
  }
  [[nodiscard]] Descriptor& File() noexcept { return FFile; }
  void Keep() noexcept { FKept = true; }

 private:
  std::filesystem::path FPath;
  Descriptor FFile;
  bool FMade = false;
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

// The umask of the calling thread from Linux's status file of it, or -1
// where there is none (no /proc, a kernel before 4.7).
int UmaskFromStatus() noexcept {
  const int fd = OpenRetrying("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  Descriptor descriptor(fd);
  // "Umask:" is the second line, after the name of at most 64 bytes.
  char buffer[512];
  ssize_t got;
  do {
    got = ::read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return -1;
  const std::string_view text(buffer, static_cast<std::size_t>(got));
  constexpr std::string_view kField = "\nUmask:\t";
  const std::size_t at = text.find(kField);
  if (at == std::string_view::npos) return -1;
  int mask = 0;
  int digits = 0;
  for (std::size_t i = at + kField.size();
       i < text.size() && text[i] >= '0' && text[i] <= '7'; ++i, ++digits) {
    mask = mask * 8 + (text[i] - '0');
  }
  return digits > 0 && digits <= 4 ? mask & 0777 : -1;
}

// The permission bits that a new file made with 0666 gets beside
// `file_name` in `folder`. umask() cannot tell the mask without setting it,
// and a file that another thread makes between its two calls would get the
// mask set meanwhile; so the status file tells it, or else a file made in
// the folder and unlinked at once (empty, so whoever opens it in that
// moment reads nothing). Its name is made before it is, so nothing that
// throws comes between its creation and its unlink.
mode_t NewFileMode(const std::filesystem::path& folder,
                   const std::string& file_name) {
  if (const int mask = UmaskFromStatus(); mask >= 0) {
    return static_cast<mode_t>(0666 & ~mask);
  }
  const std::filesystem::path probe = folder / TemporaryName(file_name);
  const int fd = OpenRetrying(probe.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return 0600;  // as the temporary file is: never wider
  Descriptor descriptor(fd);
  struct stat status {};
  const bool known = ::fstat(fd, &status) == 0;
  (void)::unlink(probe.c_str());
  return known ? status.st_mode & 0777 : 0600;
}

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

  // The final mode: the old file's, or that of any new file there.
  const mode_t mode =
      exists ? status.st_mode & 07777 : NewFileMode(folder, file_name);

  // Made for the caller alone, and given its owner and mode before any
  // byte goes in: whoever opens it meanwhile has had the rights to read it
  // at the end (rights are checked when a file is opened, so a looser mode
  // before the write would let another user keep a descriptor open for the
  // text that follows).
  TemporaryFile temporary;
  int made = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && made == EEXIST; ++attempt) {
    made = temporary.Create(folder / TemporaryName(file_name), 0600);
  }
  if (made != 0) ThrowWriteError(path, made);
  const int fd = temporary.File().Get();
  if (exists) {
    // The owner first: a change of owner may clear the set-user-ID bits,
    // which the mode then restores. Only a privileged process may give a
    // file away, so a refusal leaves the file the caller's.
    if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) {
      (void)::fchown(fd, status.st_uid, status.st_gid);
    }
    if (::fchmod(fd, mode & 0777) != 0) ThrowWriteError(path, errno);
  } else {
    // A file system without modes may refuse; the file then keeps 0600
    // less the umask, never more than asked.
    (void)::fchmod(fd, mode);
  }

  if (const int code = WriteAll(fd, text); code != 0) {
    ThrowWriteError(path, code);
  }
  // The set-user-ID, set-group-ID and sticky bits go on only now, as a
  // write by an unprivileged process clears the first two; none of them
  // gives anyone the right to read the file.
  if ((mode & 07000) != 0 && ::fchmod(fd, mode) != 0) {
    ThrowWriteError(path, errno);
  }
  int flushed;
  do {
    flushed = ::fsync(fd);
  } while (flushed != 0 && errno == EINTR);
  if (flushed != 0) ThrowWriteError(path, errno);
  if (const int code = temporary.File().Close(); code != 0) {
    ThrowWriteError(path, code);
  }
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0) {
    ThrowWriteError(path, errno);
  }
  temporary.Keep();
  FlushFolder(folder);
}

}  // namespace zu
