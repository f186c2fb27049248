// data_files.h - reading whole files, and the shared data folder (the
// conformance files and the three benchmark documents) that stays outside
// the repository.
#ifndef UZUJSON_TESTS_SUPPORT_DATA_FILES_H_
#define UZUJSON_TESTS_SUPPORT_DATA_FILES_H_

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "uZuJSON/json.h"
#include "uZuJSON/nodes.h"

#ifndef UZUJSON_TEST_DATA_DIR
#error "the test build defines UZUJSON_TEST_DATA_DIR (empty: no data folder)"
#endif

namespace zu_test {

// Returns the bytes of the file, or "" when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the build found the shared data folder; a test that reads it skips
// without it.
inline bool HaveSharedData() {
  return !std::string_view(UZUJSON_TEST_DATA_DIR).empty();
}

// The path of a file in the shared data folder.
inline std::filesystem::path SharedDataPath(std::string_view name) {
  return std::filesystem::path(UZUJSON_TEST_DATA_DIR) / name;
}

// Parses a file of the shared data folder; null when it holds no value.
inline std::unique_ptr<zu::TzuJSONbase> ParseDataFile(std::string_view name) {
  return zu::TzuJSON::FromText(ReadFile(SharedDataPath(name)));
}

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_DATA_FILES_H_
