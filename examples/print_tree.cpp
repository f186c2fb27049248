// print_tree.cpp - reads the JSON file named on the command line and prints
// its tree: one line per node, indented by its depth, with the member name or
// list position, the kind name and the value.
//
//   $ print_tree config.json
//   jsObject (2 members)
//     "name": jsString "demo"
//     "sizes": jsList (2 elements)
//       [0] jsNumber 1.5
//       [1] jsNumber 2
//
// With --strict the file must be standard JSON (RFC 8259) and nothing more;
// by default the parser's lenient grammar applies. When the text does not
// parse, the place and the reason go to standard error, with the line and
// the column (in bytes) of the first byte at which the text could not go on:
//
//   $ print_tree --strict config.json
//   config.json:3:14: expected ',' or '}' after a member
//
// The lines go out as they are made, through a buffer of 64 KiB, so a small
// text whose tree prints large (deep nesting indents every line) needs no
// more memory than its tree. A file that is not a regular one (a pipe,
// /dev/stdin, a device) is read to its end, but to 1 GiB at most.
//
// Exits with 1 and a message on standard error when the file cannot be read,
// holds more than that limit, or its text does not parse, when memory runs
// out, or when standard output cannot be written; with 2 when no file is
// named or an option is unknown.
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

// Returns `text` in double quotes as UTF-8, with quotes, backslashes and
// control characters escaped, so that every node stays on its own line.
std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  for (const char c : zu::Utf16ToUtf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u" + zu::IntToHex(byte, 4);
    } else {
      out += c;
    }
  }
  return out + '"';
}

// Returns "1 member", "2 members" and so on.
std::string Count(std::int32_t count, const char* noun) {
  return zu::IntToStr(count) + ' ' + noun + (count == 1 ? "" : "s");
}

// Prints a tree to standard output as it walks it. The lines collect in a
// buffer that goes out whenever it holds kFlushBytes, so what is held stays
// bounded whatever the size of the output.
class TreePrinter {
 public:
  // Prints the tree under `root`; returns false when standard output fails.
  bool Print(const zu::TzuJSONbase* root) {
    PrintNode(root, "", 0);
    Flush();
    return !FFailed && std::cout.flush();
  }

 private:
  static constexpr std::size_t kFlushBytes = std::size_t{1} << 16;

  // Appends one line for `node` and, below it, one for each node it holds.
  // The parser accepts at most zu::TzuJSON::kMaxDepth nested lists and
  // objects, so the recursion has a bound.
  void PrintNode(const zu::TzuJSONbase* node, const std::string& label,
                 int depth) {
    FOut.append(2 * static_cast<std::size_t>(depth), ' ').append(label);
    if (node == nullptr) {  // an absent entry; a parsed tree has none
      FOut += "(absent)";
      EndLine();
      return;
    }
    FOut += node->KindName();
    switch (node->Kind()) {
      case zu::TzuJSONkind::jsNumber:
        // The 80-bit value in the library's number format.
        FOut += ' ' + zu::FloatToStr(zu::As<zu::TzuJSONnumber>(node)->FNumber);
        break;
      case zu::TzuJSONkind::jsString:
        FOut += ' ' + Quoted(zu::As<zu::TzuJSONstring>(node)->FText);
        break;
      case zu::TzuJSONkind::jsBoolean:
        FOut +=
            zu::As<zu::TzuJSONboolean>(node)->FFlag != 0 ? " true" : " false";
        break;
      case zu::TzuJSONkind::jsList:
        FOut += " (" + Count(node->ChildCount(), "element") + ')';
        break;
      case zu::TzuJSONkind::jsObject:
        FOut += " (" + Count(node->ChildCount(), "member") + ')';
        break;
      default:  // jsNull; jsBase is never parsed
        break;
    }
    EndLine();

    if (const auto* object = dynamic_cast<const zu::TzuJSONobject*>(node)) {
      for (auto [name, value] : zu::Members(*object)) {
        if (FFailed) return;  // nobody reads the rest
        PrintNode(value, Quoted(name) + ": ", depth + 1);
      }
    } else {
      std::int32_t position = 0;
      for (const zu::TzuJSONbase* element : zu::Children(node)) {
        if (FFailed) return;
        PrintNode(element, "[" + zu::IntToStr(position++) + "] ", depth + 1);
      }
    }
  }

  void EndLine() {
    FOut += '\n';
    if (FOut.size() >= kFlushBytes) Flush();
  }

  void Flush() {
    if (!FFailed && !std::cout.write(FOut.data(), static_cast<std::streamsize>(
                                                      FOut.size()))) {
      FFailed = true;
    }
    FOut.clear();
  }

  std::string FOut;
  bool FFailed = false;
};

// Reads, parses and prints the file at `path`; returns the exit code.
int Run(const char* path, bool strict) {
  std::string text;
  switch (ReadFile(path, text)) {
    case ReadStatus::kRead:
      break;
    case ReadStatus::kUnreadable:
      std::cerr << "print_tree: cannot read " << path << '\n';
      return 1;
    case ReadStatus::kTooLarge:
      std::cerr << "print_tree: " << path
                << " is not a regular file and holds more than 1 GiB\n";
      return 1;
  }
  // The caller owns the tree; null means the text holds no value the parser
  // accepts, and then `error` says where and why. FromText never throws.
  zu::TzuJSONparseError error;
  const std::unique_ptr<zu::TzuJSONbase> root =
      zu::TzuJSON::FromText(text, {.Strict = strict}, &error);
  if (root == nullptr) {
    if (!strict) {
      std::cerr << "print_tree: " << path << " does not parse as JSON\n";
    }
    std::cerr << path << ':' << error.Line << ':' << error.Column << ": "
              << error.Message << '\n';
    return 1;
  }
  text = std::string();  // the tree holds all that is printed
  if (!TreePrinter().Print(root.get())) {
    std::cerr << "print_tree: cannot write standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool strict = argc == 3 && std::string_view(argv[1]) == "--strict";
  // One file, after the option if there is one; no other option.
  if (argc != (strict ? 3 : 2) ||
      std::string_view(argv[argc - 1]).starts_with("--")) {
    std::cerr << "usage: print_tree [--strict] FILE.json\n";
    return 2;
  }
  try {
    return Run(argv[argc - 1], strict);
  } catch (const std::bad_alloc&) {
    std::cerr << "print_tree: out of memory\n";
    return 1;
  }
}
