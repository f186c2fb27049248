// build_compare.cpp - builds a document in code, writes it to a file as
// standard JSON, reads the file back with the strict parser and compares the
// two trees.
//
//   $ build_compare [OUT.json]      (build_compare.json by default)
//
// Exits with 0 when the trees are equal, with 1 when they differ, and with 1
// and a message on standard error when the file cannot be written or read
// back.
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include <uZuJSON/uZuJSON.h>

int main(int argc, char** argv) try {
  const std::string path = argc > 1 ? argv[1] : "build_compare.json";
  // A number node holds an 80-bit value: 0.1L is the one nearest to a tenth,
  // which standard text writes as "0.1". The double 0.1 is another value,
  // 0.1000000000000000055511151231257827..., and would be written with all
  // the digits that tell it from its 80-bit neighbours; so would 1e300.
  // clang-format off
  const auto doc = zu::TzuJSONobject::Make(
      "tenth", 0.1L,
      "huge", 1e300L,
      "id", (std::int64_t{1} << 53) + 1,
      "text", "say \"hi\"\nnew line, 東京, 😀",
      "list", zu::TzuJSONlist::Make(1, true, nullptr, "two"));
  // clang-format on
  zu::TzuJSON::ToFile(doc.get(), path, {.Standard = true});
  zu::TzuJSONparseError error;
  const auto back = zu::TzuJSON::FromFile(path, {.Strict = true}, &error);
  if (back == nullptr) {
    if (error.Line > 0) {
      std::cerr << path << ':' << error.Line << ':' << error.Column << ": ";
    }
    std::cerr << error.Message << '\n';
    return 1;
  }
  const bool same = zu::Equal(doc.get(), back.get());
  std::cout << zu::TzuJSON::ToText(back.get(), {.Standard = true}) << '\n'
            << (same ? "equal" : "different") << '\n';
  return same ? 0 : 1;
} catch (const std::exception& error) {
  // EInOutError ("cannot write /no/such/x.json: No such file or
  // directory"), EJSONWriteError for what standard JSON cannot hold,
  // std::bad_alloc.
  std::cerr << "build_compare: " << error.what() << '\n';
  return 1;
}
