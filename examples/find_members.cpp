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
// Exits with 1 when a name is not found or its value does not convert (after
// reading all the others), and with 1 and a message on standard error when
// the file cannot be read, holds more than that limit, or its text does not
// parse, when memory runs out, or when standard output cannot be written;
// with 2 when no file is named.
#include <charconv>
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
  if (container.Kind() == zu::TzuJSONkind::jsObject && step.empty()) {
    return ReadUnnamed(*child);
  }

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
