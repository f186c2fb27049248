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
// Exits with 1 and a message on standard error when the file cannot be read
// or its text does not parse, with 2 when no file is named.
#include <cstdint>
#include <fstream>
#include <ios>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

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

// Appends one line for `node` and, below it, one for each node it holds.
// The parser accepts at most zu::TzuJSON::kMaxDepth nested lists and
// objects, so the recursion has a bound.
void PrintNode(const zu::TzuJSONbase* node, const std::string& label, int depth,
               std::string& out) {
  out.append(2 * static_cast<std::size_t>(depth), ' ').append(label);
  if (node == nullptr) {  // an absent entry; a parsed tree has none
    out += "(absent)\n";
    return;
  }
  out += node->KindName();
  switch (node->Kind()) {
    case zu::TzuJSONkind::jsNumber:
      // The 80-bit value in the library's number format.
      out += ' ' + zu::FloatToStr(zu::As<zu::TzuJSONnumber>(node)->FNumber);
      break;
    case zu::TzuJSONkind::jsString:
      out += ' ' + Quoted(zu::As<zu::TzuJSONstring>(node)->FText);
      break;
    case zu::TzuJSONkind::jsBoolean:
      out += zu::As<zu::TzuJSONboolean>(node)->FFlag != 0 ? " true" : " false";
      break;
    case zu::TzuJSONkind::jsList:
      out += " (" + Count(node->ChildCount(), "element") + ')';
      break;
    case zu::TzuJSONkind::jsObject:
      out += " (" + Count(node->ChildCount(), "member") + ')';
      break;
    default:  // jsNull; jsBase is never parsed
      break;
  }
  out += '\n';

  if (const auto* object = dynamic_cast<const zu::TzuJSONobject*>(node)) {
    for (auto [name, value] : zu::Members(*object)) {
      PrintNode(value, Quoted(name) + ": ", depth + 1, out);
    }
  } else {
    std::int32_t position = 0;
    for (const zu::TzuJSONbase* element : zu::Children(node)) {
      PrintNode(element, "[" + zu::IntToStr(position++) + "] ", depth + 1, out);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: print_tree FILE.json\n";
    return 2;
  }
  std::string text;
  if (!ReadFile(argv[1], text)) {
    std::cerr << "print_tree: cannot read " << argv[1] << '\n';
    return 1;
  }
  // The caller owns the tree; null means the text holds no value the parser
  // accepts. FromText never throws.
  const std::unique_ptr<zu::TzuJSONbase> root = zu::TzuJSON::FromText(text);
  if (root == nullptr) {
    std::cerr << "print_tree: " << argv[1] << " does not parse as JSON\n";
    return 1;
  }
  std::string out;
  PrintNode(root.get(), "", 0, out);
  std::cout << out;
  return std::cout.flush() ? 0 : 1;
}
