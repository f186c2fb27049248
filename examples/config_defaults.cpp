// config_defaults.cpp - reads a program's settings from a JSON file, with a
// default for each one the file leaves out.
//
// A setting of the wrong kind ("port": "80"), or a port that is no integer,
// is an error, not a default. Exits with 1 and a message on standard error
// when the file cannot be read, is no standard JSON or no object, or holds a
// setting of the wrong kind; with 2 when no file is named.
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include <uZuJSON/uZuJSON.h>

int main(int argc, char** argv) try {
  if (argc != 2) {
    std::cerr << "usage: config_defaults CONFIG.json\n";
    return 2;
  }
  zu::TzuJSONparseError error;
  const auto root = zu::TzuJSON::FromFile(argv[1], {.Strict = true}, &error);
  if (root == nullptr) {
    // A text that does not parse says where; a file that cannot be read, why.
    if (error.Line > 0) {
      std::cerr << argv[1] << ':' << error.Line << ':' << error.Column << ": ";
    }
    std::cerr << error.Message << '\n';
    return 1;
  }
  // Each read gives the default for a missing member and throws
  // EJSONAccessError for one of another kind, so read them all first.
  const auto* config = zu::As<zu::TzuJSONobject>(root.get());
  const std::string host = config->GetString("host", "localhost");
  const std::int64_t port = config->GetInt64("port", 8080);
  const bool debug = config->GetBool("debug", false);
  const zu::TzuJSONobject* log = config->GetObject("log");  // null if missing
  const std::string level = log ? log->GetString("level", "info") : "off";
  const std::string file = log ? log->GetString("file", "-") : "-";
  std::cout << "host: " << host << "\nport: " << port
            << "\ndebug: " << (debug ? "on" : "off") << "\nlog: " << level
            << " to " << file << '\n';
  return 0;
} catch (const std::exception& error) {
  // EJSONAccessError ("member "port" is jsString, not jsNumber"), EInvalidCast
  // for a file that holds no object, std::bad_alloc.
  std::cerr << argv[1] << ": " << error.what() << '\n';
  return 1;
}
