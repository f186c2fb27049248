// twitter_statuses.cpp - prints the screen name and the text of every status
// in a file shaped like twitter.json, as UTF-8, one status a line (a text
// keeps its own line breaks). A missing user or text prints as empty, a
// file without "statuses" prints nothing.
//
// Exits with 1 and a message on standard error when the file cannot be read,
// is no standard JSON, or holds a status or a user that is no object; with 2
// when no file is named.
#include <exception>
#include <iostream>

#include <uZuJSON/uZuJSON.h>

int main(int argc, char** argv) try {
  if (argc != 2) {
    std::cerr << "usage: twitter_statuses FILE.json\n";
    return 2;
  }
  zu::TzuJSONparseError error;
  const auto root = zu::TzuJSON::FromFile(argv[1], {.Strict = true}, &error);
  if (root == nullptr) {
    if (error.Line > 0) {
      std::cerr << argv[1] << ':' << error.Line << ':' << error.Column << ": ";
    }
    std::cerr << error.Message << '\n';
    return 1;
  }
  for (const zu::TzuJSONbase* entry :
       zu::Children(zu::FindByPointer(root.get(), "/statuses"))) {
    // GetString gives standard UTF-8: CJK and emoji as they are, a lone
    // surrogate as U+FFFD.
    const auto* status = zu::As<zu::TzuJSONobject>(entry);
    const zu::TzuJSONobject* user = status->GetObject("user");
    std::cout << (user != nullptr ? user->GetString("screen_name", "") : "")
              << ": " << status->GetString("text", "") << '\n';
  }
  return 0;
} catch (const std::exception& error) {
  // EJSONAccessError for a user that is no object ("member "user" is jsList,
  // not jsObject"), EInvalidCast for a status that is none, std::bad_alloc.
  std::cerr << argv[1] << ": " << error.what() << '\n';
  return 1;
}
