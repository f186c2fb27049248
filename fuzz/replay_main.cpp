// replay_main.cpp - runs a fuzz target's entry function over the files and
// folders named on the command line, so that a corpus replays without
// libFuzzer (in every build, as a test).
//
//   fuzz_parse_replay fuzz/corpus/fuzz_parse crash-1234
//
// A folder contributes every regular file below it, in name order. The program
// fails when an input cannot be read or when nothing was replayed; a property
// that an input breaks stops it inside the entry function.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size);

namespace {

namespace fs = std::filesystem;

void Say(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

// Appends the inputs that `arg` names; returns false when it names nothing.
bool CollectInputs(const fs::path& arg, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (fs::is_regular_file(arg, error)) {
    inputs.push_back(arg);
    return true;
  }
  if (!fs::is_directory(arg, error)) return false;
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(arg, error)) {
    if (entry.is_regular_file(error)) found.push_back(entry.path());
  }
  if (error) return false;
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

bool ReadFile(const fs::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!CollectInputs(argv[i], inputs)) {
      Say(std::string("replay: no such file or folder: ") + argv[i]);
      return 2;
    }
  }
  if (inputs.empty()) {
    Say("replay: no inputs");
    return 2;
  }
  std::vector<std::uint8_t> bytes;
  for (const fs::path& path : inputs) {
    if (!ReadFile(path, bytes)) {
      Say("replay: cannot read " + path.string());
      return 2;
    }
    // Named before it runs: when an input traps, the last line names it.
    Say("replay: " + path.string() + " (" + std::to_string(bytes.size()) +
        " bytes)");
    (void)LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  Say("replay: " + std::to_string(inputs.size()) + " inputs passed");
  return 0;
}
