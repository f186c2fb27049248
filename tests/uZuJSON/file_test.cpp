// file_test.cpp - TzuJSON::FromFile and TzuJSON::ToFile: round trips, the
// messages of files that cannot be read or written, the size limit on
// regular files, devices and pipes, and what a write keeps: the old file on
// a failure, its permissions, a symbolic link, a folder without temporary
// files.
#include "uZuJSON/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data_files.h"
#include "failing_new.h"
#include "live_blocks.h"
#include "node_builders.h"
#include "uZuJSON/nodes.h"
#include "uZuJSON/tree.h"
#include "zu/exceptions.h"

namespace {

namespace fs = std::filesystem;
using testing::StrEq;
using testing::ThrowsMessage;
using zu::TzuJSON;
using zu::TzuJSONbase;
using zu::TzuJSONparseError;

using Node = std::unique_ptr<TzuJSONbase>;

// Whether the tests run with the rights that every permission check grants;
// the checks of a refused permission skip then.
bool Privileged() { return ::geteuid() == 0; }

void WriteText(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// A fresh folder for each test, removed with whatever it holds.
class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "uzujson-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // A test may have taken the folder's rights away.
    fs::permissions(FDir, fs::perms::owner_all, ignored);
    fs::remove_all(FDir, ignored);
  }

  // The names in the folder: a write leaves no temporary file behind.
  [[nodiscard]] std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(FDir)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  fs::path FDir;
};

Node Document() {
  return TzuJSON::FromText(
      R"({"name":"caf\u00e9 \ud83d\ude00","list":[1,0.1,-0,true,null],)"
      R"("nested":{"a":{"b":[]}},"quote":"\"\n"})");
}

// ---- FromFile
// -----------------------------------------------------------------

TEST_F(FileTest, RoundTripInEachMode) {
  const Node root = Document();
  ASSERT_NE(root, nullptr);
  struct Mode {
    zu::TzuJSONwriteOptions Write;
    zu::TzuJSONreadOptions Read;
    // Standard text gives every number back bit for bit; the library's own
    // text keeps 15 digits and writes -0 as 0, which is its value.
    zu::TzuJSONequalOptions Compare;
  };
  const Mode modes[] = {
      {{}, {}, {.NumbersByValue = true}},
      {{.Standard = true}, {.Strict = true}, {}},
      {{.Standard = true, .Indent = 2}, {.Strict = true}, {}},
      {{.Indent = 4}, {}, {.NumbersByValue = true}},
  };
  const fs::path path = FDir / "doc.json";
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.Write.Indent);
    TzuJSON::ToFile(root.get(), path, mode.Write);
    EXPECT_EQ(zu_test::ReadFile(path), TzuJSON::ToText(root.get(), mode.Write));
    TzuJSONparseError error{7, 7, 7, "stale"};
    const Node back = TzuJSON::FromFile(path, mode.Read, &error);
    ASSERT_NE(back, nullptr) << error.Message;
    EXPECT_EQ(error.Message, "");
    EXPECT_EQ(error.Offset, 0u);
    EXPECT_TRUE(zu::Equal(root.get(), back.get(), mode.Compare));
    EXPECT_EQ(Listing(), std::set<std::string>{"doc.json"});
  }
}

TEST_F(FileTest, SharedDocumentsReadAsTheirText) {
  if (!zu_test::HaveSharedData()) GTEST_SKIP() << "no shared data folder";
  for (const char* name :
       {"twitter.json", "citm_catalog.json", "canada.json"}) {
    SCOPED_TRACE(name);
    const Node from_text = zu_test::ParseDataFile(name);
    const Node from_file = TzuJSON::FromFile(zu_test::SharedDataPath(name));
    ASSERT_NE(from_file, nullptr);
    EXPECT_TRUE(zu::Equal(from_text.get(), from_file.get()));
  }
}

struct ReadFailure {
  const char* Name;
  // Makes the case's file in the folder and returns the path to read.
  std::function<fs::path(const fs::path&)> Setup;
  const char* Reason;
  bool NeedsLimitedRights;  // skipped when privileged
};

std::vector<ReadFailure> ReadFailures() {
  return {
      {"a missing file", [](const fs::path& dir) { return dir / "none.json"; },
       "No such file or directory", false},
      {"a missing folder",
       [](const fs::path& dir) { return dir / "none" / "a.json"; },
       "No such file or directory", false},
      {"a folder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         return dir / "sub";
       },
       "Is a directory", false},
      {"a path under a regular file",
       [](const fs::path& dir) {
         WriteText(dir / "file", "[]");
         return dir / "file" / "a.json";
       },
       "Not a directory", false},
      {"a loop of symbolic links",
       [](const fs::path& dir) {
         fs::create_symlink("b", dir / "a");
         fs::create_symlink("a", dir / "b");
         return dir / "a";
       },
       "Too many levels of symbolic links", false},
      {"a file without read permission",
       [](const fs::path& dir) {
         WriteText(dir / "secret.json", "[]");
         fs::permissions(dir / "secret.json", fs::perms::owner_write);
         return dir / "secret.json";
       },
       "Permission denied", true},
  };
}

TEST_F(FileTest, UnreadableFilesNameThePathAndTheReason) {
  for (const ReadFailure& c : ReadFailures()) {
    SCOPED_TRACE(c.Name);
    if (c.NeedsLimitedRights && Privileged()) {
      std::cout << "skipped as privileged: " << c.Name << "\n";
      continue;
    }
    const fs::path path = c.Setup(FDir);
    TzuJSONparseError error{3, 4, 5, "stale"};
    EXPECT_EQ(TzuJSON::FromFile(path, {}, &error), nullptr);
    EXPECT_EQ(error.Message,
              "cannot read " + path.string() + ": " + std::string(c.Reason));
    EXPECT_EQ(error.Offset, 0u);
    EXPECT_EQ(error.Line, 0u);
    EXPECT_EQ(error.Column, 0u);
    EXPECT_EQ(TzuJSON::FromFile(path), nullptr);  // no record asked for
  }
}

// A text that does not parse gives the parse's own error, at its place in
// the file, in the grammar asked for.
TEST_F(FileTest, ParseErrorsAreThoseOfTheText) {
  const std::string text = "{\"a\": [1,\n  2,, 3]}";
  const fs::path path = FDir / "bad.json";
  WriteText(path, text);
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict);
    TzuJSONparseError from_text;
    TzuJSONparseError from_file;
    const Node a = TzuJSON::FromText(text, {.Strict = strict}, &from_text);
    const Node b = TzuJSON::FromFile(path, {.Strict = strict}, &from_file);
    EXPECT_EQ(a == nullptr, b == nullptr);
    EXPECT_EQ(from_file.Message, from_text.Message);
    EXPECT_EQ(from_file.Offset, from_text.Offset);
    EXPECT_EQ(from_file.Line, from_text.Line);
    EXPECT_EQ(from_file.Column, from_text.Column);
  }
  // Strict: the doubled comma on line 2, column 5.
  TzuJSONparseError error;
  EXPECT_EQ(TzuJSON::FromFile(path, {.Strict = true}, &error), nullptr);
  EXPECT_EQ(error.Line, 2u);
  EXPECT_EQ(error.Column, 5u);
}

TEST_F(FileTest, RegularFileUpToTheLimit) {
  const std::string text = "[" + std::string(98, ' ') + "]";  // 100 bytes
  const fs::path path = FDir / "sized.json";
  WriteText(path, text);
  struct LimitCase {
    std::uint64_t MaxSize;
    bool Reads;
  };
  constexpr LimitCase kCases[] = {
      {100, true},
      {101, true},
      {std::numeric_limits<std::uint64_t>::max(), true},
      {99, false},
      {0, false},
  };
  for (const LimitCase& c : kCases) {
    SCOPED_TRACE(c.MaxSize);
    TzuJSONparseError error;
    const Node root = TzuJSON::FromFile(path, {}, &error, c.MaxSize);
    EXPECT_EQ(root != nullptr, c.Reads);
    if (!c.Reads) {
      EXPECT_EQ(error.Message, path.string() + " is larger than " +
                                   std::to_string(c.MaxSize) + " bytes");
    }
  }
  // An empty file is read, and is an empty text.
  WriteText(path, "");
  TzuJSONparseError error;
  EXPECT_EQ(TzuJSON::FromFile(path, {}, &error, 0), nullptr);
  EXPECT_EQ(error.Message, "empty text");
}

// A device without end: the limit stops it.
TEST_F(FileTest, EndlessDeviceEndsWithTheSizeError) {
  TzuJSONparseError error;
  EXPECT_EQ(TzuJSON::FromFile("/dev/zero", {}, &error, 3 << 20), nullptr);
  EXPECT_EQ(error.Message, "/dev/zero is larger than 3145728 bytes");
}

// A pipe is read in pieces as the writer gives them, up to the limit.
TEST_F(FileTest, PipeIsReadInPieces) {
  const fs::path path = FDir / "pipe";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  struct PipeCase {
    std::string Text;
    std::uint64_t MaxSize;
    const char* Message;  // "" for a tree
  };
  // The writer never writes more than the reader takes (the limit plus one
  // byte), so it never meets a closed pipe.
  const std::string many_blanks(std::size_t{1} << 20, ' ');
  const PipeCase cases[] = {
      {"[1, 2, " + std::string(200000, ' ') + "3]", 1 << 20, ""},
      {many_blanks.substr(0, 65537), 65536, "is larger than 65536 bytes"},
      {many_blanks + " ", std::size_t{1} << 20, "is larger than 1048576 bytes"},
  };
  for (const PipeCase& c : cases) {
    SCOPED_TRACE(c.MaxSize);
    std::thread writer([&] {
      std::ofstream out(path, std::ios::binary);
      // Pieces of uneven size, each flushed on its own.
      for (std::size_t at = 0; at < c.Text.size(); at += 4093) {
        out << c.Text.substr(at, 4093) << std::flush;
      }
    });
    TzuJSONparseError error;
    const Node root = TzuJSON::FromFile(path, {}, &error, c.MaxSize);
    writer.join();
    if (std::string_view(c.Message).empty()) {
      ASSERT_NE(root, nullptr) << error.Message;
      EXPECT_EQ(TzuJSON::ToText(root.get()), "[1,2,3]");
    } else {
      EXPECT_EQ(root, nullptr);
      EXPECT_EQ(error.Message, path.string() + " " + c.Message);
    }
  }
}

// Out of memory anywhere in the read gives null and "out of memory", and
// leaves nothing behind; FromFile never throws.
TEST_F(FileTest, ReadRunningOutOfMemory) {
  const fs::path path = FDir / "doc.json";
  const Node root = Document();
  TzuJSON::ToFile(root.get(), path);
  const fs::path missing = FDir / "a name longer than any short string.json";
  for (const fs::path& target : {path, missing}) {
    SCOPED_TRACE(target);
    const std::int64_t before = zu_test::LiveBlocks();
    std::int64_t failed = 0;
    for (std::int64_t n = 1; n < 10000; ++n) {
      TzuJSONparseError error;
      Node back;
      bool fired = false;
      {
        zu_test::ScopedAllocationFailure failure(
            n, zu_test::FailureMode::kFromThenOn);
        back = TzuJSON::FromFile(target, {}, &error);
        fired = failure.Disarm();
      }
      if (!fired) {
        EXPECT_EQ(back != nullptr, target == path) << error.Message;
        break;
      }
      ++failed;
      EXPECT_EQ(back, nullptr);
      EXPECT_EQ(error.Message, "out of memory") << n;
      ASSERT_EQ(zu_test::LiveBlocks(), before) << n;
    }
    EXPECT_GT(failed, 0);
  }
}

// ---- ToFile
// -------------------------------------------------------------------

// A tree the options refuse throws before any file is touched.
TEST_F(FileTest, RefusedTreeKeepsTheOldFile) {
  const fs::path path = FDir / "keep.json";
  WriteText(path, "old");
  const Node nan =
      zu_test::Number(std::numeric_limits<long double>::quiet_NaN());
  EXPECT_THAT([&] { TzuJSON::ToFile(nan.get(), path, {.Standard = true}); },
              ThrowsMessage<zu::EJSONWriteError>(StrEq(
                  "NaN cannot be written as standard JSON (at the root)")));
  EXPECT_EQ(zu_test::ReadFile(path), "old");
  EXPECT_EQ(Listing(), std::set<std::string>{"keep.json"});
}

struct WriteFailure {
  const char* Name;
  // Makes the case's files and returns the path to write.
  std::function<fs::path(const fs::path&)> Setup;
  int Code;
  const char* Reason;
  bool NeedsLimitedRights;
};

std::vector<WriteFailure> WriteFailures() {
  return {
      {"a missing folder",
       [](const fs::path& dir) { return dir / "none" / "a.json"; }, ENOENT,
       "No such file or directory", false},
      {"a path under a regular file",
       [](const fs::path& dir) {
         WriteText(dir / "file", "old");
         return dir / "file" / "a.json";
       },
       ENOTDIR, "Not a directory", false},
      {"a folder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         return dir / "sub";
       },
       EISDIR, "Is a directory", false},
      {"a pipe, which a rename would replace",
       [](const fs::path& dir) {
         if (::mkfifo((dir / "pipe").c_str(), 0600) != 0) {
           ADD_FAILURE() << "mkfifo";
         }
         return dir / "pipe";
       },
       EINVAL, "not a regular file", false},
      // Never a device of the system's: should the refusal fail, the test
      // must not replace it.
      {"a link to a pipe",
       [](const fs::path& dir) {
         if (::mkfifo((dir / "linked pipe").c_str(), 0600) != 0) {
           ADD_FAILURE() << "mkfifo";
         }
         fs::create_symlink("linked pipe", dir / "pipe link");
         return dir / "pipe link";
       },
       EINVAL, "not a regular file", false},
      {"a dangling link into a missing folder",
       [](const fs::path& dir) {
         fs::create_symlink("none/a.json", dir / "link");
         return dir / "link";
       },
       ENOENT, "No such file or directory", false},
      {"a loop of symbolic links",
       [](const fs::path& dir) {
         fs::create_symlink("b", dir / "a");
         fs::create_symlink("a", dir / "b");
         return dir / "a";
       },
       ELOOP, "Too many levels of symbolic links", false},
      {"a folder without write permission",
       [](const fs::path& dir) {
         fs::create_directory(dir / "locked");
         WriteText(dir / "locked" / "a.json", "old");
         fs::permissions(dir / "locked",
                         fs::perms::owner_read | fs::perms::owner_exec);
         return dir / "locked" / "a.json";
       },
       EACCES, "Permission denied", true},
  };
}

TEST_F(FileTest, UnwritablePathsThrowWithThePathAndTheReason) {
  const Node root = Document();
  for (const WriteFailure& c : WriteFailures()) {
    SCOPED_TRACE(c.Name);
    if (c.NeedsLimitedRights && Privileged()) {
      std::cout << "skipped as privileged: " << c.Name << "\n";
      continue;
    }
    const fs::path path = c.Setup(FDir);
    const std::set<std::string> before = Listing();
    int code = 0;
    EXPECT_THAT(
        [&] {
          try {
            TzuJSON::ToFile(root.get(), path);
          } catch (const zu::EInOutError& e) {
            code = e.ErrorCode();
            throw;
          }
        },
        ThrowsMessage<zu::EInOutError>(StrEq("cannot write " + path.string() +
                                             ": " + std::string(c.Reason))));
    EXPECT_EQ(code, c.Code);
    EXPECT_EQ(Listing(), before);
  }
  // The folder without write permission kept its file as it was.
  if (!Privileged()) {
    fs::permissions(FDir / "locked", fs::perms::owner_all);
    EXPECT_EQ(zu_test::ReadFile(FDir / "locked" / "a.json"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(FDir / "locked"),
                            fs::directory_iterator()),
              1);
  }
}

TEST_F(FileTest, ReplacementKeepsThePermissions) {
  const Node root = Document();
  const fs::path path = FDir / "mode.json";
  for (const mode_t mode : {0600, 0640, 0444, 0755}) {
    SCOPED_TRACE(mode);
    WriteText(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    TzuJSON::ToFile(root.get(), path);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(zu_test::ReadFile(path), TzuJSON::ToText(root.get()));
  }
  EXPECT_EQ(Listing(), std::set<std::string>{"mode.json"});
}

// A new file gets what any new file gets: 0666 less the umask.
TEST_F(FileTest, NewFileFollowsTheUmask) {
  const Node root = Document();
  const mode_t old_mask = ::umask(027);
  TzuJSON::ToFile(root.get(), FDir / "new.json");
  ::umask(old_mask);
  struct stat status {};
  ASSERT_EQ(::stat((FDir / "new.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// The file a link leads to is replaced, through a chain of links too, and
// each link stays a link; a dangling link gets its target made.
TEST_F(FileTest, FollowsSymbolicLinks) {
  const Node root = Document();
  const std::string text = TzuJSON::ToText(root.get());
  fs::create_directory(FDir / "real");
  WriteText(FDir / "real" / "target.json", "old");
  fs::create_symlink("real/target.json", FDir / "first");    // relative
  fs::create_symlink(FDir / "first", FDir / "second");       // absolute
  fs::create_symlink("../second", FDir / "real" / "third");  // from its folder
  fs::create_symlink("made.json", FDir / "dangling");
  struct LinkCase {
    const char* Link;
    const char* Target;
  };
  constexpr LinkCase kCases[] = {
      {"first", "real/target.json"},
      {"second", "real/target.json"},
      {"real/third", "real/target.json"},
      {"dangling", "made.json"},
  };
  for (const LinkCase& c : kCases) {
    SCOPED_TRACE(c.Link);
    WriteText(FDir / "real" / "target.json", "old");
    TzuJSON::ToFile(root.get(), FDir / c.Link);
    EXPECT_TRUE(fs::is_symlink(FDir / c.Link));
    EXPECT_EQ(zu_test::ReadFile(FDir / c.Target), text);
  }
  EXPECT_FALSE(fs::is_symlink(FDir / "made.json"));
  EXPECT_EQ(Listing(), (std::set<std::string>{"dangling", "first", "made.json",
                                              "real", "second"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir / "real"),
                          fs::directory_iterator()),
            2);
}

// A name near the longest a folder takes still leaves room for the
// temporary file's name beside it.
TEST_F(FileTest, LongestNamesAreWritten) {
  const Node root = Document();
  const std::string name = std::string(250, 'n') + ".json";  // 255 bytes
  TzuJSON::ToFile(root.get(), FDir / name);
  EXPECT_EQ(zu_test::ReadFile(FDir / name), TzuJSON::ToText(root.get()));
  EXPECT_EQ(Listing(), std::set<std::string>{name});
}

// A relative path is taken from the working folder, whose temporary file
// goes there too.
TEST_F(FileTest, RelativePathInTheWorkingFolder) {
  const fs::path old_dir = fs::current_path();
  fs::current_path(FDir);
  const Node root = Document();
  TzuJSON::ToFile(root.get(), "here.json");
  const Node back = TzuJSON::FromFile("here.json");
  fs::current_path(old_dir);
  EXPECT_TRUE(zu::Equal(root.get(), back.get(), {.NumbersByValue = true}));
  EXPECT_EQ(Listing(), std::set<std::string>{"here.json"});
}

}  // namespace
