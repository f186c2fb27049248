// find_members.cpp - parses the JSON file named on the command line, finds
// the members named after it and reads them with the typed accessors.
//
// A name may lead through nested objects and lists, its steps separated by
// "/": it is a JSON Pointer without its leading "/", which FindByPointer
// follows, so "~1" stands for a "/" in a name and "~0" for a "~", and a step
// into a list is a position ("0", or digits without a leading zero):
//
//   $ find_members twitter.json search_metadata/count statuses/0/user/lang
//   search_metadata/count: jsNumber, IntAt 100, DoubleAt 100
//   statuses/0/user/lang: jsString, WideStringAt "ja", StringAt "ja"
//
// The accessors of an object reach a member by position through its name,
// so they never reach a member with the empty name (FieldAt gives null for
// it); such a member's value is read with ReadValue instead:
//
//   $ find_members empty.json ''
//   : jsNumber, ReadValue 1
//
// A file that is not a regular one (a pipe, /dev/stdin, a device) is read to
// its end, but to 1 GiB at most.
//
// Exits with 1 when a name is not found, is not well-formed (a "~" not
// followed by "0" or "1": FindByPointer's error, its offset counted with the
// leading "/"), or its value does not convert (after reading all the
// others), and with 1 and a message on standard error when
// the file cannot be read, holds more than that limit, or its text does not
// parse, when memory runs out, or when standard output cannot be written;
// with 2 when no file is named.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include <uZuJSON/uZuJSON.h>
#include <zu/float_text.h>
#include <zu/text.h>

namespace {

// The most read from a file that is not a regular one: a pipe or a device
// tells no size, and some (/dev/zero) never end.
constexpr std::size_t kMaxStreamBytes = std::size_t{1} << 30;

enum class ReadStatus { kRead, kUnreadable, kTooLarge };

// Reads the whole file into `text`: a regular file whatever its size, any
// other file to kMaxStreamBytes. A folder opens, and then fails to read.
// Throws std::bad_alloc when memory runs out.
ReadStatus ReadFile(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadStatus::kUnreadable;
  std::error_code error;
  try {
    if (std::filesystem::is_regular_file(path, error)) {
      text.assign(std::istreambuf_iterator<char>(in), {});
    } else {
      // Read in blocks, and stop at the first that passes the limit.
      std::string block(std::size_t{1} << 16, '\0');
      while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        // Checked before the text grows, so that it never holds more.
        if (got > kMaxStreamBytes - text.size()) return ReadStatus::kTooLarge;
        text.append(block, 0, got);
      }
    }
  } catch (const std::ios_base::failure&) {
    return ReadStatus::kUnreadable;
  }
  return in.bad() ? ReadStatus::kUnreadable : ReadStatus::kRead;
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

// Reads `value`, the value of a member with the empty name, which the
// object's accessors do not reach, with ReadValue.
std::string ReadUnnamed(const zu::TzuJSONbase& value) {
  std::string read = value.KindName();
  zu::Variant variant;
  switch (value.Kind()) {
    case zu::TzuJSONkind::jsNumber:
    case zu::TzuJSONkind::jsBoolean:
      value.ReadValue(variant);  // a Double or a Boolean
      read += ", ReadValue " + variant.ToString();
      break;
    case zu::TzuJSONkind::jsString:
      value.ReadValue(variant);  // an OleStr
      read += ", ReadValue " + Quoted(zu::Utf16ToUtf8(variant.ToOleStr()),
                                      /*escape_high=*/false);
      break;
    case zu::TzuJSONkind::jsList:
    case zu::TzuJSONkind::jsObject:
      read += " with " + zu::IntToStr(value.ChildCount()) + " children";
      break;
    default:
      break;
  }
  return read;
}

// Returns the position of `child` among the children of `container`: on an
// object, that of the member holding it (the first of its name, the one
// FindByPointer steps into), with its name in `name`.
std::int32_t PositionOf(const zu::TzuJSONcustomlist& container,
                        const zu::TzuJSONbase* child,
                        std::u16string_view& name) {
  const auto* object = dynamic_cast<const zu::TzuJSONobject*>(&container);
  if (object == nullptr) return container.IndexOfChild(child);
  for (auto member = zu::Members(*object).begin();
       member != std::default_sentinel; ++member) {
    if ((*member).Value == child) {
      name = (*member).Name;
      return member.Position();
    }
  }
  return -1;
}

// Reads the child at `position` of `container` with the typed accessor of
// its kind, and returns what it read.
std::string ReadChild(const zu::TzuJSONcustomlist& container,
                      std::int32_t position, const zu::TzuJSONbase& child) {
  // On an object the accessors read the value of the member at the
  // position; on a list, the element there. Each needs the right kind.
  std::string read = child.KindName();
  switch (child.Kind()) {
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
      read += " with " + zu::IntToStr(child.ChildCount()) + " children";
      break;
    default:
      break;
  }
  return read;
}

// Finds the node that `path` names below `root` and returns what its
// container's accessor reads; empty when there is no such node. Throws
// EJSONPointerError for a path that is not well-formed.
std::string Find(const zu::TzuJSONbase& root, std::string_view path) {
  const std::string pointer = "/" + std::string(path);
  const zu::TzuJSONbase* child = zu::FindByPointer(&root, pointer);
  if (child == nullptr) return {};
  // The container is what the pointer finds without its last step.
  const auto* container = dynamic_cast<const zu::TzuJSONcustomlist*>(
      zu::FindByPointer(&root, pointer.substr(0, pointer.rfind('/'))));
  std::u16string_view name;
  const std::int32_t position = PositionOf(*container, child, name);
  if (container->Kind() == zu::TzuJSONkind::jsObject && name.empty()) {
    return ReadUnnamed(*child);
  }
  return ReadChild(*container, position, *child);
}

// Reads the file and the members that the arguments name; returns the exit
// code.
int Run(int argc, char** argv) {
  std::string text;
  switch (ReadFile(argv[1], text)) {
    case ReadStatus::kRead:
      break;
    case ReadStatus::kUnreadable:
      std::cerr << "find_members: cannot read " << argv[1] << '\n';
      return 1;
    case ReadStatus::kTooLarge:
      std::cerr << "find_members: " << argv[1]
                << " is not a regular file and holds more than 1 GiB\n";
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
      read = Find(*root, argv[i]);
    } catch (const zu::Exception& error) {
      // An accessor that cannot convert (IntAt of a number beyond the 64-bit
      // range, either accessor of one beyond the double range), or a path
      // that is not well-formed.
      read = std::string(error.ClassName()) + ": " + error.what();
      status = 1;
    }
    if (read.empty()) {
      read = "not found";
      status = 1;
    }
    std::cout << argv[i] << ": " << read << '\n';
  }
  if (!std::cout.flush()) {
    std::cerr << "find_members: cannot write standard output\n";
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: find_members FILE.json [NAME[/NAME...]]...\n";
    return 2;
  }
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "find_members: out of memory\n";
    return 1;
  }
}
