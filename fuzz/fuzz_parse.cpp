// fuzz_parse.cpp - feeds any bytes to the parser and checks that the
// generator's text of what comes back is a fixed point of the parser.
//
// For an input that parses (tree1), with t1 = ToText(tree1):
//  - tree1 is well formed: no absent entry in a list, every child of an
//    object is a member holding a value, every object is indexed, and its name
//    index gives the first position of each name and nothing for a name it
//    does not hold;
//  - t1 is not empty, and tree2 = FromText(t1) is a tree;
//  - t2 = ToText(tree2) equals t1;
//  - when the text is a number, its value is the extended value nearest to
//    the decimal, ties to even, as the parser promises: the same as the C
//    library's strtold, which rounds correctly too, gives;
//  - every number is written as the digits of the C library's correctly
//    rounded 18-digit "%.17Le" text, cut to 15 by the 16th digit, in the
//    plain or the scientific form, a subnormal or zero as "0";
//  - when the text is a string, it parses exactly as a plain reading of the
//    string rules here gives (closing quote, escapes, \u digits, the UTF-8
//    decoding that empties a malformed string), written for this check alone
//    and without any fast path.
//
// Why t2 == t1 holds: strings come back unit for unit (every code unit, an
// unpaired surrogate or a NUL included, is written as UTF-8 bytes or an escape
// that decode to that unit again; a string whose bytes were malformed is
// already empty in tree1 and stays ""); structure comes back exactly (a parsed
// tree has no absent entry and no member without a value, the two things the
// generator cannot write); and a number is written with 15 significant digits,
// so the value read back from those digits lies within a few units of the
// 64-bit mantissa of the written decimal, far inside the half unit of the 15th
// digit that would change its rounding: it is written with the same digits.
//
// The one exception is the bottom of the range: 15 digits of a number just
// above the smallest normal extended value (about 3.36E-4932) may round to a
// decimal below it, which reads back as a subnormal value and is then written
// "0" (the generator writes every subnormal as zero). So when t2 differs from
// t1, the trees must still match node for node, numbers writing the same text
// except where tree1 holds such a number and tree2 a zero or subnormal, and
// one more round must then be a fixed point: ToText(FromText(t2)) == t2.
//
// The same input is then read in the standard modes (CheckStandardModes):
//  - the forms with options, given the default options, give the very tree
//    of the one-argument FromText;
//  - a text that the default and the strict parser both accept gives both
//    the very same tree (numbers bit for bit, strings unit for unit);
//  - every tree either parser gives writes standard text (compact or
//    indented, ASCII only or not, chosen by a hash of the input) that the
//    strict parser reads back as the very same tree; the ASCII-only text
//    holds no byte from 0x80 up, and the stream form writes the same bytes;
//  - a parse with options chosen by the hash (strict or not, repeated names
//    refused, a lower nesting limit, `consumed`) succeeds exactly when the
//    full parse in its mode does, the tree has no repeated name in an object
//    if they are refused and nests no deeper than the limit, and then gives
//    the same tree; with `consumed`, the text up to it reads alone as that
//    tree, and a strict parse of a whole text consumes all of it;
//  - whenever a parse gives no tree, the error names an offset within the
//    text, the line and column of that offset (lines end at LF) and a
//    reason.
//
// Any broken property aborts; the sanitizers report leaks and memory errors.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report.h"
#include "uZuJSON/uZuJSON.h"

namespace {

using zu::TzuJSONbase;
using zu::TzuJSONkind;

[[noreturn]] void Fail(const char* what, std::string_view first = {},
                       std::string_view second = {}) {
  zu_fuzz::Fail("fuzz_parse", what, {"first", first}, {"second", second});
}

// Checks the shape that only a parse can give, without recursion.
void CheckParsedTree(const TzuJSONbase* root) {
  std::vector<const TzuJSONbase*> pending{root};
  while (!pending.empty()) {
    const TzuJSONbase* node = pending.back();
    pending.pop_back();
    if (node == nullptr) Fail("a parsed list holds an absent entry");
    const TzuJSONkind kind = node->Kind();
    if (kind == TzuJSONkind::jsBase) Fail("a parsed node of kind jsBase");
    if (kind == TzuJSONkind::jsList) {
      for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
        pending.push_back(node->ChildAt(i));
      }
      continue;
    }
    if (kind != TzuJSONkind::jsObject) continue;
    const auto* object = dynamic_cast<const zu::TzuJSONobject*>(node);
    if (object == nullptr) Fail("a jsObject that is no TzuJSONobject");
    if (!object->FIndexed) Fail("a parsed object without its name index");
    std::map<std::u16string_view, std::int32_t> first_position;
    for (std::int32_t i = 0; i < object->ChildCount(); ++i) {
      const auto* member =
          dynamic_cast<const zu::TzuJSONobjectmethod*>(object->ChildAt(i));
      if (member == nullptr) Fail("a parsed object holds a non-member");
      if (!member->FMemberValue) Fail("a parsed member without a value");
      first_position.emplace(member->FMemberName, i);
      pending.push_back(member->FMemberValue.get());
    }
    for (const auto& [name, position] : first_position) {
      if (object->FNameIndex.Find(name) != position) {
        Fail("the name index does not give the first position of a name");
      }
    }
    // A name the object lacks: one unit longer than its longest name.
    std::u16string absent;
    for (const auto& entry : first_position) {
      if (entry.first.size() >= absent.size()) {
        absent.assign(entry.first.size() + 1, u'x');
      }
    }
    if (object->FNameIndex.Find(absent) != -1) {
      Fail("the name index finds a name the object lacks");
    }
  }
}

// Skips a leading byte-order mark and blanks; returns the value's position.
std::size_t ValueStart(std::string_view input) {
  std::size_t pos =
      input.size() > 3 && input.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (pos < input.size() && static_cast<unsigned char>(input[pos]) <= 32) {
    ++pos;
  }
  return pos;
}

// Returns the number text at the start of the value in `input`: blanks and a
// leading byte-order mark skipped, then the longest prefix of the number
// form (sign, digits, fraction, exponent).
std::string LeadingNumber(std::string_view input) {
  std::size_t pos = ValueStart(input);
  const std::size_t start = pos;
  const auto digits = [&] {
    while (pos < input.size() && input[pos] >= '0' && input[pos] <= '9') ++pos;
  };
  if (pos < input.size() && (input[pos] == '+' || input[pos] == '-')) ++pos;
  digits();
  if (pos < input.size() && input[pos] == '.') {
    ++pos;
    digits();
  }
  if (pos < input.size() && (input[pos] == 'e' || input[pos] == 'E')) {
    ++pos;
    if (pos < input.size() && (input[pos] == '+' || input[pos] == '-')) ++pos;
    digits();
  }
  return std::string(input.substr(start, pos - start));
}

// The outcome of reading a string the plain way.
enum class StringRead { kNotClosed, kBadEscape, kText };

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendCodePoint(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one 16-bit unit per sequence of one, two or three bytes, chosen by
// the 0x20 bit of the first byte, and a well-formed four-byte sequence of
// U+10000 to U+10FFFF into its surrogate pair; any broken sequence empties
// the result.
std::u16string DecodeUTF8(std::string_view bytes) {
  std::u16string out;
  const auto at = [&](std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
  };
  const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b = at(i);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    if (i + 1 >= bytes.size()) return {};
    if (b >= 0xF0 && b <= 0xF4 && i + 3 < bytes.size() &&
        continuation(at(i + 1)) && continuation(at(i + 2)) &&
        continuation(at(i + 3))) {
      const std::uint32_t c = ((b & 0x07U) << 18) |
                              ((at(i + 1) & 0x3FU) << 12) |
                              ((at(i + 2) & 0x3FU) << 6) | (at(i + 3) & 0x3FU);
      if (c >= 0x10000 && c <= 0x10FFFF) {
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        i += 4;
        continue;
      }
    }
    std::uint32_t v = b & 0x3F;
    if ((b & 0x20) != 0) {
      if (!continuation(at(i + 1)) || i + 2 >= bytes.size()) return {};
      v = (v << 6) | (at(i + 1) & 0x3F);
      if (!continuation(at(i + 2))) return {};
      out += static_cast<char16_t>(((v << 6) | (at(i + 2) & 0x3F)) & 0xFFFF);
      i += 3;
    } else {
      if (!continuation(at(i + 1))) return {};
      out += static_cast<char16_t>((v << 6) | (at(i + 1) & 0x3F));
      i += 2;
    }
  }
  return out;
}

// Reads the string that starts at `pos` (its opening quote) the plain way.
StringRead ReadString(std::string_view input, std::size_t pos,
                      std::u16string& text) {
  // A backslash takes the byte after it along; the first quote not taken
  // along closes the string.
  std::size_t end = pos + 1;
  while (end < input.size() && input[end] != '"') {
    end += input[end] == '\\' ? 2 : 1;
  }
  if (end >= input.size()) return StringRead::kNotClosed;
  const std::string_view content = input.substr(pos + 1, end - pos - 1);
  std::string bytes;
  for (std::size_t i = 0; i < content.size();) {
    if (content[i] != '\\') {
      bytes += content[i++];
      continue;
    }
    const char letter = content[i + 1];
    i += 2;
    switch (letter) {
      case '"':
      case '\'':
      case '/':
      case '\\':
        bytes += letter;
        break;
      case 'b':
        bytes += '\b';
        break;
      case 'f':
        bytes += '\f';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'u': {
        const std::size_t count = std::min<std::size_t>(4, content.size() - i);
        if (count == 0) return StringRead::kBadEscape;
        std::uint32_t code = 0;
        for (std::size_t k = 0; k < count; ++k) {
          const int digit = HexDigit(content[i + k]);
          if (digit < 0) return StringRead::kBadEscape;
          code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        AppendCodePoint(bytes, code);
        i += count;
        break;
      }
      default:
        break;  // an unknown escape drops both bytes
    }
  }
  text = DecodeUTF8(bytes);
  return StringRead::kText;
}

// The text of a number worked out from the C library's 18 digits: the check
// for the generator's own digit arithmetic.
std::string ReferenceNumberText(long double value) {
  if (value == 0 || std::fpclassify(value) == FP_SUBNORMAL) return "0";
  char printed[64];
  const int length =
      std::snprintf(printed, sizeof printed, "%.17Le", std::fabs(value));
  const std::string_view text(printed, static_cast<std::size_t>(length));
  const std::size_t mark = text.find('e');
  std::uint64_t d18 = 0;
  for (const char c : text.substr(0, mark)) {
    if (c != '.') d18 = d18 * 10 + static_cast<std::uint64_t>(c - '0');
  }
  int k = std::atoi(printed + mark + 1) + 1;  // 10^(k-1) <= |value| < 10^k
  std::uint64_t d15 = d18 / 1000 + (d18 % 1000 >= 500 ? 1 : 0);
  if (d15 == 1000000000000000ULL) {
    d15 /= 10;
    ++k;
  }
  std::string digits = std::to_string(d15);
  while (digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());

  std::string out = value < 0 ? "-" : "";
  if (k > 15 || k < -3) {
    out += digits[0];
    if (n > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(k - 1);
  } else if (k <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-k), '0') + digits;
  } else if (n <= k) {
    out += digits + std::string(static_cast<std::size_t>(k - n), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(k)) + "." +
           digits.substr(static_cast<std::size_t>(k));
  }
  return out;
}

// Checks the text of every number in the tree, without recursion.
void CheckNumberTexts(const TzuJSONbase* root) {
  std::vector<const TzuJSONbase*> pending{root};
  while (!pending.empty()) {
    const TzuJSONbase* node = pending.back();
    pending.pop_back();
    if (const auto* number = dynamic_cast<const zu::TzuJSONnumber*>(node)) {
      const std::string expected = ReferenceNumberText(number->FNumber);
      const std::string written = zu::TzuJSON::ToText(number);
      if (written != expected) {
        Fail("a number is written with other digits", written, expected);
      }
      continue;
    }
    if (const auto* member =
            dynamic_cast<const zu::TzuJSONobjectmethod*>(node)) {
      pending.push_back(member->FMemberValue.get());
      continue;
    }
    for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
      pending.push_back(node->ChildAt(i));
    }
  }
}

// True when a number whose 15-digit text lies below the smallest normal
// extended value may have come back as a subnormal or zero.
bool LostAtTheBottom(long double before, long double after) {
  constexpr long double kMinNormal = std::numeric_limits<long double>::min();
  return std::fabs(after) < kMinNormal &&
         std::fabs(before) < kMinNormal * (1.0L + 1e-14L);
}

// Walks two trees side by side without recursion and compares kinds, entry
// counts, order, names and strings unit for unit; two numbers are the same
// when `same_number(a, b)` says so, which Equal's two ways cannot express. An
// absent entry only matches an absent one.
template <typename SameNumber>
bool TreesMatch(const TzuJSONbase* first_root, const TzuJSONbase* second_root,
                SameNumber same_number) {
  std::vector<std::pair<const TzuJSONbase*, const TzuJSONbase*>> pending{
      {first_root, second_root}};
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    if (a == nullptr || b == nullptr) {
      if (a != b) return false;
      continue;
    }
    if (a->Kind() != b->Kind() || a->ChildCount() != b->ChildCount()) {
      return false;
    }
    switch (a->Kind()) {
      case TzuJSONkind::jsNumber:
        if (!same_number(zu::As<zu::TzuJSONnumber>(a),
                         zu::As<zu::TzuJSONnumber>(b))) {
          return false;
        }
        break;
      case TzuJSONkind::jsString:
        if (zu::As<zu::TzuJSONstring>(a)->FText !=
            zu::As<zu::TzuJSONstring>(b)->FText) {
          return false;
        }
        break;
      case TzuJSONkind::jsBoolean:
        if ((zu::As<zu::TzuJSONboolean>(a)->FFlag != 0) !=
            (zu::As<zu::TzuJSONboolean>(b)->FFlag != 0)) {
          return false;
        }
        break;
      case TzuJSONkind::jsList:
        for (std::int32_t i = 0; i < a->ChildCount(); ++i) {
          pending.emplace_back(a->ChildAt(i), b->ChildAt(i));
        }
        break;
      case TzuJSONkind::jsObject:
        for (std::int32_t i = 0; i < a->ChildCount(); ++i) {
          const auto* x = zu::As<zu::TzuJSONobjectmethod>(a->ChildAt(i));
          const auto* y = zu::As<zu::TzuJSONobjectmethod>(b->ChildAt(i));
          if (x == nullptr || y == nullptr) return false;
          if (x->FMemberName != y->FMemberName) return false;
          pending.emplace_back(x->FMemberValue.get(), y->FMemberValue.get());
        }
        break;
      default:
        break;
    }
  }
  return true;
}

// Compares a tree with the one its text read back to (see the top comment):
// numbers by their text, or lost below the normal range.
bool SameTree(const TzuJSONbase* first_root, const TzuJSONbase* second_root) {
  return TreesMatch(first_root, second_root,
                    [](const zu::TzuJSONnumber* a, const zu::TzuJSONnumber* b) {
                      return zu::TzuJSON::ToText(a) == zu::TzuJSON::ToText(b) ||
                             LostAtTheBottom(a->FNumber, b->FNumber);
                    });
}

// Compares two trees exactly: the same classes everywhere, numbers by their
// ten bytes (so the sign of zero counts). What Equal leaves aside, the name
// index, CheckParsedTree checks.
bool IdenticalTree(const TzuJSONbase* first_root,
                   const TzuJSONbase* second_root) {
  return zu::Equal(first_root, second_root);
}

// What a parsed tree shows of the read options: how deep its lists and
// objects nest, and whether an object holds a name twice.
struct TreeShape {
  std::int32_t Depth = 0;
  bool RepeatedName = false;
};

TreeShape ShapeOf(const TzuJSONbase* root) {
  TreeShape shape;
  std::vector<std::pair<const TzuJSONbase*, std::int32_t>> pending{{root, 0}};
  while (!pending.empty()) {
    const auto [node, above] = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    const TzuJSONkind kind = node->Kind();
    if (kind != TzuJSONkind::jsList && kind != TzuJSONkind::jsObject) continue;
    shape.Depth = std::max(shape.Depth, above + 1);
    std::map<std::u16string_view, int> names;
    for (std::int32_t i = 0; i < node->ChildCount(); ++i) {
      const TzuJSONbase* child = node->ChildAt(i);
      if (kind == TzuJSONkind::jsObject) {
        const auto* member = zu::As<zu::TzuJSONobjectmethod>(child);
        if (!names.emplace(member->FMemberName, 0).second) {
          shape.RepeatedName = true;
        }
        child = member->FMemberValue.get();
      }
      pending.emplace_back(child, above + 1);
    }
  }
  return shape;
}

// Checks the report of a parse that gave no tree: an offset within the
// text, its line (one more than the line feeds before it) and its column
// (bytes since the last of them, plus one), and a reason.
void CheckError(std::string_view input, const zu::TzuJSONparseError& error,
                const char* mode) {
  if (error.Offset > input.size()) {
    Fail("a parse error lies past the end of the text", input, mode);
  }
  if (error.Message.empty()) Fail("a parse error without a reason", input);
  const std::string_view before = input.substr(0, error.Offset);
  const auto line_feeds =
      static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = line_feeds == 0 ? 0 : before.rfind('\n') + 1;
  if (error.Line != line_feeds + 1 ||
      error.Column != error.Offset - line_start + 1) {
    Fail("a parse error's line and column do not match its offset", input,
         error.Message);
  }
}

// Returns a hash of the input, which chooses the options of a run: the
// options then stay the same whenever the input is replayed.
std::uint64_t InputHash(std::string_view input) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : input) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  return hash;
}

// Writes `tree` as standard text with `options` and checks that the strict
// parser reads that text back as the very same tree.
void CheckStandardText(const TzuJSONbase* tree,
                       const zu::TzuJSONwriteOptions& options,
                       std::string_view input) {
  const std::string text = zu::TzuJSON::ToText(tree, options);
  if (options.AsciiOnly) {
    for (const char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        Fail("ASCII-only standard text holds a byte from 0x80 up", text);
      }
    }
  }
  zu::TzuJSONparseError error;
  const std::unique_ptr<TzuJSONbase> back =
      zu::TzuJSON::FromText(text, {.Strict = true}, &error);
  if (!back) Fail("standard text does not parse strictly", text, error.Message);
  if (!IdenticalTree(tree, back.get())) {
    Fail("standard text reads back as another tree", text, input);
  }
}

void CheckStandardModes(std::string_view input, const TzuJSONbase* lenient) {
  zu::TzuJSONparseError error;
  const std::unique_ptr<TzuJSONbase> plain =
      zu::TzuJSON::FromText(input, zu::TzuJSONreadOptions{}, &error);
  if (!IdenticalTree(lenient, plain.get())) {
    Fail("the default options give another tree than FromText(text)", input);
  }
  if (!plain) CheckError(input, error, "default");

  const std::unique_ptr<TzuJSONbase> strict =
      zu::TzuJSON::FromText(input, {.Strict = true}, &error);
  if (!strict) {
    CheckError(input, error, "strict");
  } else {
    CheckParsedTree(strict.get());
    if (lenient != nullptr && !IdenticalTree(lenient, strict.get())) {
      Fail("the default and the strict parser give other trees", input);
    }
  }

  const std::uint64_t hash = InputHash(input);
  const zu::TzuJSONwriteOptions write{
      .Standard = true,
      .AsciiOnly = (hash & 1) != 0,
      .Indent = static_cast<std::int32_t>((hash >> 1) % 4),
  };
  if (lenient != nullptr) CheckStandardText(lenient, write, input);
  if (strict) {
    CheckStandardText(strict.get(), write, input);
    std::ostringstream stream;
    zu::TzuJSON::ToText(strict.get(), write, stream);
    if (stream.str() != zu::TzuJSON::ToText(strict.get(), write)) {
      Fail("the stream form writes other bytes", input);
    }
  }

  // A parse with options the hash chooses, against the full parse of its
  // mode.
  const zu::TzuJSONreadOptions read{
      .Strict = ((hash >> 3) & 1) != 0,
      .RejectDuplicates = ((hash >> 4) & 1) != 0,
      .MaxDepth = ((hash >> 5) & 3) == 0
                      ? static_cast<std::int32_t>(1 + (hash >> 7) % 40)
                      : zu::TzuJSON::kMaxDepth,
  };
  const bool with_consumed = ((hash >> 13) & 1) != 0;
  const TzuJSONbase* full = read.Strict ? strict.get() : lenient;
  bool expected = full != nullptr;
  if (expected) {
    const TreeShape shape = ShapeOf(full);
    expected = shape.Depth <= read.MaxDepth &&
               !(read.RejectDuplicates && shape.RepeatedName);
  }
  std::size_t consumed = input.size() + 1;
  const std::unique_ptr<TzuJSONbase> chosen = zu::TzuJSON::FromText(
      input, read, &error, with_consumed ? &consumed : nullptr);
  if (!chosen) {
    CheckError(input, error, "with options");
    if (expected) Fail("a parse with options refuses a text", input);
    return;
  }
  CheckParsedTree(chosen.get());
  if (!with_consumed) {
    if (!expected || !IdenticalTree(full, chosen.get())) {
      Fail("a parse with options gives another tree than the full parse",
           input);
    }
    return;
  }
  if (consumed > input.size()) Fail("consumed lies past the text", input);
  if (read.Strict && full != nullptr && consumed != input.size()) {
    Fail("a strict parse of a whole text does not consume all of it", input);
  }
  if (consumed == input.size() && read.Strict &&
      (!expected || !IdenticalTree(full, chosen.get()))) {
    Fail("a strict parse that consumes all gives another tree", input);
  }
  const std::unique_ptr<TzuJSONbase> alone =
      zu::TzuJSON::FromText(input.substr(0, consumed), read, &error);
  if (!alone || !IdenticalTree(alone.get(), chosen.get())) {
    Fail("the text up to consumed reads as another tree", input,
         input.substr(0, consumed));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::unique_ptr<TzuJSONbase> tree1 = zu::TzuJSON::FromText(input);
  CheckStandardModes(input, tree1.get());
  const std::size_t start = ValueStart(input);
  if (start < input.size() && input[start] == '"') {
    std::u16string expected;
    const StringRead read = ReadString(input, start, expected);
    if (read != StringRead::kText) {
      if (tree1) Fail("a string that must fail gives a tree", input);
    } else {
      const auto* text = dynamic_cast<const zu::TzuJSONstring*>(tree1.get());
      if (text == nullptr) Fail("a string gives no string node", input);
      if (text->FText != expected) {
        Fail("a string reads other units than the plain reading", input,
             zu::TzuJSON::ToText(tree1.get()));
      }
    }
  }
  if (!tree1) return 0;
  CheckParsedTree(tree1.get());
  CheckNumberTexts(tree1.get());
  if (tree1->Kind() == TzuJSONkind::jsNumber) {
    const std::string number = LeadingNumber(input);
    const long double expected = std::strtold(number.c_str(), nullptr);
    const long double parsed = zu::As<zu::TzuJSONnumber>(tree1.get())->FNumber;
    if (parsed != expected || std::signbit(parsed) != std::signbit(expected)) {
      Fail("a number is not the nearest extended value", number,
           zu::TzuJSON::ToText(tree1.get()));
    }
  }

  const std::string t1 = zu::TzuJSON::ToText(tree1.get());
  if (t1.empty()) Fail("a parsed tree writes no text", input);
  const std::unique_ptr<TzuJSONbase> tree2 = zu::TzuJSON::FromText(t1);
  if (!tree2) Fail("the generator's text does not parse", t1, input);
  const std::string t2 = zu::TzuJSON::ToText(tree2.get());
  if (t2 == t1) return 0;

  if (!SameTree(tree1.get(), tree2.get())) {
    Fail("the generator's text parses to another tree", t1, t2);
  }
  const std::unique_ptr<TzuJSONbase> tree3 = zu::TzuJSON::FromText(t2);
  if (!tree3) Fail("the generator's text does not parse", t2, t1);
  if (zu::TzuJSON::ToText(tree3.get()) != t2) {
    Fail("the generator's text is no fixed point after two rounds", t2, t1);
  }
  return 0;
}
