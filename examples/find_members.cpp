// find_members.cpp - parses the JSON file named on the command line, finds
// the members named after it and reads them with the typed accessors.
//
// A name may lead through nested objects and lists, its steps separated by
// "/"; a step into a list is a position:
//
//   $ find_members twitter.json search_metadata/count statuses/0/user/lang
//   search_metadata/count: jsNumber, IntAt 100, DoubleAt 100
//   statuses/0/user/lang: jsString, WideStringAt "ja", StringAt "ja"
//
// Exits with 1 when a name is not found or its value does not convert (after
// reading all the others), and with 1 and a message on standard error when
// the file cannot be read or its text does not parse; with 2 when no file is
// named.
#include <charconv>
#include <cstdint>
#include <fstream>
#include <ios>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <uZuJSON/uZuJSON.h>
#include <zu/float_text.h>
#include <zu/text.h>

namespace {

// Reads the whole file into `text`; false when it cannot be opened or read
// (a folder opens, and then fails to read).
bool ReadFile(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  try {
    text.assign(std::istreambuf_iterator<char>(in), {});
  } catch (const std::ios_base::failure&) {
    return false;
  }
  return !in.bad();
}

// Returns the position that `step` names, or -1 when it is no decimal number.
std::int32_t ParsePosition(std::string_view step) {
  std::int32_t position = -1;
  const auto [end, error] =
      std::from_chars(step.data(), step.data() + step.size(), position);
  if (error != std::errc() || end != step.data() + step.size()) return -1;
  return position;
}

// Returns `bytes` in double quotes with quotes, backslashes and control
// bytes escaped, and with `escape_high`, each byte from 0x80 up as \xHH too:
// the ANSI code page text that StringAt gives is no UTF-8.
std::string Quoted(std::string_view bytes, bool escape_high) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || (escape_high && byte >= 0x80)) {
      out += "\\x" + zu::IntToHex(byte, 2);
    } else {
      out += c;
    }
  }
  return out + '"';
}

// Reads the child that `step` names in `container` with the typed accessor
// of its kind, and returns what it read; empty when there is no such child.
std::string ReadChild(const zu::TzuJSONcustomlist& container,
                      std::string_view step) {
  std::int32_t position = -1;
  const zu::TzuJSONbase* child = nullptr;
  if (const auto* object = dynamic_cast<const zu::TzuJSONobject*>(&container)) {
    // Names are UTF-16; the command line gives UTF-8.
    const std::u16string name = zu::Utf8ToUtf16(step);
    position = object->IndexOfName(name);  // the first member of that name
    child = object->FieldByName(name);     // its value node
  } else {
    position = ParsePosition(step);
    child = container.ChildAt(position);  // null when out of range
  }
  if (position < 0 || child == nullptr) return {};

  // On an object the accessors read the value of the member at the
  // position; on a list, the element there. Each needs the right kind.
  std::string read = child->KindName();
  switch (child->Kind()) {
    case zu::TzuJSONkind::jsNumber:
      read += ", IntAt " + zu::IntToStr(container.IntAt(position));
      read += ", DoubleAt " + zu::FloatToStr(container.DoubleAt(position));
      break;
    case zu::TzuJSONkind::jsString:
      read += ", WideStringAt " +
              Quoted(zu::Utf16ToUtf8(container.WideStringAt(position)),
                     /*escape_high=*/false);
      read += ", StringAt " +
              Quoted(container.StringAt(position), /*escape_high=*/true);
      break;
    case zu::TzuJSONkind::jsBoolean:
      read += container.BooleanAt(position) ? ", BooleanAt true"
                                            : ", BooleanAt false";
      break;
    case zu::TzuJSONkind::jsList:
    case zu::TzuJSONkind::jsObject:
      read += " with " + zu::IntToStr(child->ChildCount()) + " children";
      break;
    default:
      break;
  }
  return read;
}

// Follows `path` from `root` and returns what its last step reads, or empty
// when a step finds nothing.
std::string Find(zu::TzuJSONbase* root, std::string_view path) {
  zu::TzuJSONbase* node = root;
  for (;;) {
    const auto* container = dynamic_cast<const zu::TzuJSONcustomlist*>(node);
    if (container == nullptr) return {};  // a scalar has no members
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    if (slash == std::string_view::npos) return ReadChild(*container, step);
    path.remove_prefix(slash + 1);
    // Lookup takes a Variant key: a text key finds a member's value in an
    // object, a number key the element at a position in a list.
    const zu::Variant key = node->Kind() == zu::TzuJSONkind::jsObject
                                ? zu::Variant::OleStr(zu::Utf8ToUtf16(step))
                                : zu::Variant::Integer(ParsePosition(step));
    node = node->Lookup(key);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: find_members FILE.json [NAME[/NAME...]]...\n";
    return 2;
  }
  std::string text;
  if (!ReadFile(argv[1], text)) {
    std::cerr << "find_members: cannot read " << argv[1] << '\n';
    return 1;
  }
  const std::unique_ptr<zu::TzuJSONbase> root = zu::TzuJSON::FromText(text);
  if (root == nullptr) {
    std::cerr << "find_members: " << argv[1] << " does not parse as JSON\n";
    return 1;
  }
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::string read;
    try {
      read = Find(root.get(), argv[i]);
    } catch (const zu::Exception& error) {
      // An accessor that cannot convert: IntAt of a number beyond the 64-bit
      // range, either accessor of one beyond the double range.
      read = std::string(error.ClassName()) + ": " + error.what();
      status = 1;
    }
    if (read.empty()) {
      read = "not found";
      status = 1;
    }
    std::cout << argv[i] << ": " << read << '\n';
  }
  return std::cout.flush() ? status : 1;
}
