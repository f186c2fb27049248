// json.h - reading and writing JSON text.
//
// `TzuJSON::FromText` parses UTF-8 text into a new tree of nodes (nodes.h)
// that the caller owns, and `TzuJSON::ToText` writes a tree as compact UTF-8
// text:
//
// ```cpp
// std::unique_ptr<zu::TzuJSONbase> root =
//     zu::TzuJSON::FromText(R"({"city": "Bern", "rivers": ["Aare"]})");
// if (root == nullptr) return;  // not a text the parser accepts
// auto* object = dynamic_cast<zu::TzuJSONobject*>(root.get());
// if (object == nullptr) return;  // a value, but not an object
// object->AddField(u"founded", 1191);
// std::string text = zu::TzuJSON::ToText(root.get());
// // {"city":"Bern","rivers":["Aare"],"founded":1191}
// ```
//
// Those two forms keep the library's own text: lenient reading, and numbers
// and astral characters written as described below. The forms that take a
// `TzuJSONwriteOptions` or a `TzuJSONreadOptions` add standard JSON (RFC 8259)
// beside it: valid UTF-8 and numbers that read back exactly on the way out, a
// strict grammar on the way in, and the reason and place of a failed parse:
//
// ```cpp
// zu::TzuJSONparseError error;
// auto root = zu::TzuJSON::FromText(text, {.Strict = true}, &error);
// if (root == nullptr) {
//   std::cerr << error.Line << ':' << error.Column << ": " << error.Message;
// }
// std::string standard = zu::TzuJSON::ToText(root.get(), {.Standard = true});
// ```
#ifndef UZUJSON_JSON_H_
#define UZUJSON_JSON_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "uZuJSON/nodes.h"

namespace zu {

/// How `TzuJSON::ToText` writes a tree. The default options give exactly the
/// text of the one-argument `ToText`.
struct TzuJSONwriteOptions {
  /// RFC 8259 text: valid UTF-8, numbers that read back exactly.
  bool Standard = false;
  /// With `Standard`: each number as the shortest text of its value rounded
  /// to double.
  bool DoubleNumbers = false;
  /// With `Standard`: every character above U+007F as \u escapes.
  bool AsciiOnly = false;
  /// 0: compact; n > 0: one value per line, n spaces per level (both modes);
  /// a negative value is compact too.
  std::int32_t Indent = 0;
};

/// How `TzuJSON::FromText` reads a text. The default options accept exactly
/// what the one-argument `FromText` accepts, and give the same tree.
struct TzuJSONreadOptions {
  /// RFC 8259 grammar only.
  bool Strict = false;
  /// A repeated name within one object is an error (in either mode).
  bool RejectDuplicates = false;
  /// Nesting limit of arrays and objects, at most `TzuJSON::kMaxDepth` (a
  /// larger value acts as it); 0 or less allows no array or object.
  std::int32_t MaxDepth = 1024;
};

/// Where and why `TzuJSON::FromText` could not read a text.
struct TzuJSONparseError {
  /// Bytes from the start of the text to where it could not go on.
  std::size_t Offset = 0;
  /// 1-based; a line ends at LF (CR LF counts once).
  std::size_t Line = 0;
  /// 1-based, in bytes within the line.
  std::size_t Column = 0;
  /// The reason, in plain English.
  std::string Message;
};

/// Holder of the two text operations; no instance is ever needed.
class TzuJSON {
 public:
  TzuJSON() = delete;

  /// Returns the compact UTF-8 JSON text of the tree below `root`: no blank
  /// between tokens, members in list order. Returns the empty text for a null
  /// root or for a node whose class writes nothing (`TzuJSONbase` and
  /// `TzuJSONcustomlist` themselves). Only reads the tree.
  ///
  /// Each UTF-16 unit of a name or string is encoded on its own, so a
  /// surrogate pair becomes two three-byte sequences (see uZuJSON/utf8.h);
  /// `FromText` reads them back as the same pair. Numbers have at most 15
  /// significant digits ("0.333333333333333", "1E-5") and a "." whatever the
  /// process's decimal separator, so not every 80-bit value reads back bit
  /// for bit.
  ///
  /// Some trees give text that is not strict JSON: a NaN or an infinite
  /// number writes "NAN", "INF" or "-INF"; an absent entry, or a node that
  /// writes nothing, leaves nothing between its commas; a member node outside
  /// an object writes its name, a colon and its value; any other node in an
  /// object writes its value alone.
  ///
  /// Linear in the size of the tree, with no recursion however deep it is:
  /// it runs on the smallest thread stack (16 KiB). The text is written in
  /// pieces and joined once, so the result keeps no spare capacity, and a
  /// large text needs at most about twice its length in memory while it is
  /// made. Throws only `std::bad_alloc`.
  [[nodiscard]] static std::string ToText(const TzuJSONbase* root);

  /// Returns the text of the tree below `root` as `options` ask; with the
  /// default options, exactly what `ToText(root)` returns. A null root gives
  /// the empty text in every mode. Only reads the tree.
  ///
  /// With `Standard`, the text is RFC 8259 JSON that other programs read:
  /// - Names and strings are well-formed UTF-8: a surrogate pair is one
  ///   four-byte sequence; a surrogate without its other half, which has no
  ///   UTF-8 form, is written as its escape ("\ud800"), so it reads back as
  ///   that unit. `"` and `\` are escaped, U+0000 to U+001F as the short
  ///   escapes (`\b`, `\f`, `\n`, `\r`, `\t`) or as "\u001f" (lowercase
  ///   hex); `/` and all else stand as they are.
  ///   `AsciiOnly` writes every unit from U+0080 up as its "\u" escape, a
  ///   pair as two.
  /// - Numbers are the shortest text that reads back as the very same 80-bit
  ///   value (`-0` keeps its sign): plain digits when the value lies from
  ///   1e-6 to below 1e21 in magnitude ("0.1", "9007199254740993"),
  ///   otherwise one digit, the rest after a point, and an exponent
  ///   ("1e300", "2.5e-7"). `DoubleNumbers` writes the shortest text of the
  ///   value rounded to double instead (`(long double)0.1` gives "0.1").
  /// - An absent entry of a list and a member without value are written as
  ///   `null`; an absent entry of an object is left out.
  /// - What JSON cannot express is refused with `EJSONWriteError`, and no
  ///   text is returned. The message names the fault and where it was
  ///   found, as a JSON Pointer: a member of an object by its name (`~` as
  ///   "~0", `/` as "~1"), any other entry by its position:
  ///   "NaN cannot be written as standard JSON (at /a/3)",
  ///   "Infinity cannot be written as standard JSON (at ...)",
  ///   "-Infinity cannot be written as standard JSON (at ...)",
  ///   "A number beyond the range of double cannot be written with
  ///   DoubleNumbers (at ...)" (a value that rounds to an infinite double),
  ///   "A member node outside an object cannot be written as standard JSON
  ///   (at ...)" (the root, an entry of a list or a member's value),
  ///   "A child of an object that is not a member node cannot be written as
  ///   standard JSON (at ...)",
  ///   "A node of a class that writes nothing cannot be written as standard
  ///   JSON (at ...)" (`TzuJSONbase` and `TzuJSONcustomlist` themselves, or a
  ///   user's class derived from no node class that writes). A fault at the
  ///   root says "(at the root)".
  /// Without `Standard`, `DoubleNumbers` and `AsciiOnly` change nothing.
  ///
  /// `Indent` > 0 writes, in either mode, one entry of a list or object per
  /// line, each level `Indent` spaces further in, a space after a member's
  /// colon (`"name": value`), empty containers as `[]` and `{}`, and no line
  /// feed at the end. In the library's own text every position of a list or
  /// object takes a line, one that writes nothing too (`[1,,3]` becomes a
  /// line `,` between `1,` and `3`), and a member without value stays
  /// `"name":`; blanks are only added between tokens, so the text reads back
  /// as the compact one does. `Indent` <= 0 writes compact text. The
  /// indentation grows with the depth: a chain of n nested containers takes
  /// about n * n * Indent spaces, which the stream form passes on without
  /// holding them.
  ///
  /// Linear in the size of the tree, with no recursion, like `ToText(root)`.
  /// Throws `EJSONWriteError` as above and `std::bad_alloc`.
  [[nodiscard]] static std::string ToText(const TzuJSONbase* root,
                                          const TzuJSONwriteOptions& options);

  /// Writes the text that `ToText(root, options)` returns to `out`, in
  /// pieces of at most 64 KiB, never holding the whole text; the stream is
  /// not flushed. With `Standard` the tree is checked before anything is
  /// written (a walk over the nodes that reads no string, up to two thirds
  /// of the writing's time on trees of many small values), so a refused tree
  /// throws the same `EJSONWriteError` and leaves `out` untouched. When the
  /// stream fails a write, the writing stops there and the stream's state
  /// tells (`out.bad()` or `out.fail()`), or the stream throws
  /// `std::ios_base::failure` if its exception mask asks for it; a stream
  /// that has failed before gets nothing.
  static void ToText(const TzuJSONbase* root,
                     const TzuJSONwriteOptions& options, std::ostream& out);

  /// The deepest nesting of arrays and objects that `FromText` accepts.
  static constexpr std::int32_t kMaxDepth = 1024;

  /// Parses JSON text into a new tree and returns its root, or null when the
  /// text holds no value the parser accepts.
  ///
  /// Accepts a little more than strict JSON: commas between elements are
  /// optional, one trailing comma is allowed, a literal needs no delimiter,
  /// and text after the first value is ignored. Every object in the result is
  /// indexed. The caller owns the tree; nothing survives a failed parse.
  ///
  /// The text may start with the UTF-8 byte-order mark; every byte from 0 to
  /// 32 counts as a blank. Numbers become the nearest 80-bit extended value
  /// (a number out of the extended range fails the parse); strings are
  /// decoded from UTF-8, and a string with malformed UTF-8 becomes empty.
  /// Text nested deeper than `kMaxDepth` arrays and objects yields null.
  /// Nesting is read by a loop, not by recursion, so no text can exhaust the
  /// call stack: a parse needs a few KiB of it, however deep the text, and
  /// runs on the smallest thread stack (16 KiB); positions are full-width,
  /// so texts of 2 GiB and more parse.
  /// The cost is linear in the length of the text, plus the name index's
  /// logarithmic insertion per member.
  [[nodiscard]] static std::unique_ptr<TzuJSONbase> FromText(
      std::string_view text) noexcept;

  /// Parses `text` as `options` ask and returns the root of the new tree, or
  /// null; with the default options, exactly the tree `FromText(text)`
  /// gives, and null for exactly the texts it refuses. The caller owns the
  /// tree; nothing survives a failed parse.
  ///
  /// With `Strict`, the text must be standard JSON (RFC 8259): one value,
  /// with only space, tab, line feed and carriage return as blanks around
  /// tokens, and nothing after it; commas between elements and members, none
  /// trailing or doubled; `true`, `false` and `null` in lower case; numbers
  /// without a leading zero, a "+", a bare "." or missing digits; strings
  /// without raw bytes below 0x20, with only the escapes \" \\ \/ \b \f
  /// \n \r \t and \u with four hexadecimal digits, and in well-formed
  /// UTF-8 (RFC 3629: no over-long form, no encoded surrogate, nothing above
  /// U+10FFFF). An ill-formed byte fails the parse; it never empties the
  /// string. A UTF-8 byte-order mark at the start is skipped, as RFC 8259
  /// allows. A \u escape gives its one UTF-16 unit, so an escaped surrogate
  /// pair gives the pair and an escaped lone surrogate (\ud800) that unit.
  /// Every number is rounded correctly to the nearest 80-bit value, ties to
  /// even, however many digits it has and however large its exponent
  /// ("1e-5000" is zero); only one beyond the largest finite value fails.
  ///
  /// In either mode, `RejectDuplicates` makes a name repeated within one
  /// object an error at its second occurrence (otherwise both members stay,
  /// and the name index finds the first); `MaxDepth` lowers the nesting
  /// limit of arrays and objects: a value above `kMaxDepth` acts as
  /// `kMaxDepth`, and 0 or less allows no array or object at all.
  ///
  /// When `consumed` is not null, a parse that succeeds stops after its
  /// value and sets `*consumed` to the offset after the value and the
  /// mode's blanks that follow it; the text after that is no error in
  /// either mode, so concatenated values and JSON Lines can be read one
  /// value at a time. `*consumed` is left alone by a failed parse.
  ///
  /// When no tree comes and `error` is not null, `*error` tells where the
  /// text could not go on and why: the offset of the first byte that does
  /// not fit (the text's length for an unexpected end), its line (1-based;
  /// a line ends at a line feed, so CR LF ends one line and a lone carriage
  /// return is a byte of its line) and column (1-based, in bytes), and a
  /// message. The messages: "empty text", "no value in the text", "no value
  /// after the byte-order mark", "expected a value" (with a word on upper
  /// case literals in strict mode), "text after the value" (strict mode),
  /// "end of text inside an array", "... an object", "... a string", "... a
  /// number", "... a literal", "expected ',' or ']' after an element",
  /// "expected ',' or '}' after a member", "expected a name in double quotes
  /// or '}'", "expected a name in double quotes after ','", "expected ':'
  /// after a name", "invalid literal: expected \"true\"", "expected a digit
  /// after '-'" (or "after the sign"), "expected a digit after '.'",
  /// "expected a digit in the exponent", "leading zero in a number", "a
  /// number may not start with '+'", "a number needs a digit before '.'",
  /// "number out of range", "exponent too large for the default mode", "too
  /// many digits for the default mode", "unknown escape \q", "bad \u escape:
  /// expected four hexadecimal digits", "unescaped control character 0x09 in
  /// a string", "invalid UTF-8 byte 0xFF in a string" (with what is wrong
  /// with it: an over-long form, an encoded surrogate, beyond U+10FFFF, a
  /// continuation byte without a lead byte), "incomplete UTF-8 sequence in a
  /// string", "duplicate name \"port\" in an object" (the name cut after 40
  /// characters, control characters and quotes escaped), "nesting deeper
  /// than 1024 levels" (the limit in force), "out of memory". A parse that
  /// succeeds clears `*error` to a default-constructed record.
  ///
  /// The cost of the strict grammar is a few percent over the default one;
  /// the line and column are counted only after a failure, at memory speed.
  [[nodiscard]] static std::unique_ptr<TzuJSONbase> FromText(
      std::string_view text, const TzuJSONreadOptions& options,
      TzuJSONparseError* error = nullptr,
      std::size_t* consumed = nullptr) noexcept;

  /// The largest file `FromFile` reads unless told otherwise: 4 GiB.
  static constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 32;

  /// Reads the file at `path` and parses it as `FromText(text, options,
  /// error)` does; returns the root of the new tree, or null. The default
  /// options read the library's own lenient grammar.
  ///
  /// A file that cannot be opened or read, or that holds more than
  /// `max_size` bytes, gives null, and `*error` (when not null) has Offset,
  /// Line and Column 0 and a message with the path and the system's reason:
  /// "cannot read config.json: No such file or directory", "cannot read
  /// conf: Is a directory", "config.json is larger than 4294967296 bytes".
  /// A regular file larger than `max_size` is refused before it is read;
  /// otherwise the room for a regular file is its size, and anything else
  /// is read in pieces of growing size, in each case up to `max_size` plus
  /// one byte, so a pipe, a device such as /dev/zero or a file that grows
  /// while it is read ends with that error, not with the heap exhausted.
  /// Opening a pipe waits for its writer, as any open does. A text that does
  /// not parse gives the parse's error, its place in the file. Out of memory
  /// gives null with "out of memory". The bytes are held once, in a block
  /// of the file's size, and freed before this returns.
  [[nodiscard]] static std::unique_ptr<TzuJSONbase> FromFile(
      const std::filesystem::path& path, const TzuJSONreadOptions& options = {},
      TzuJSONparseError* error = nullptr,
      std::uint64_t max_size = kMaxFileSize) noexcept;

  /// Writes the text of `ToText(root, options)` to the file at `path`,
  /// replacing it whole or not at all: the text goes to a new temporary file
  /// in the same folder (".NAME.tmp-..."), which is flushed to disk and then
  /// renamed over `path`; the folder is flushed after the rename where the
  /// system allows it (a failure there is not reported, as the file has
  /// been replaced by then). A null root writes an empty file.
  ///
  /// A file already there keeps its permission bits, and its owner and
  /// group where the process may give them (otherwise the new file is the
  /// caller's); its extended attributes and ACLs are not copied, and a hard
  /// link to it keeps the old text, as with any replacement by rename. A new
  /// file gets 0666 less the umask. A symbolic link at `path`, or a chain of
  /// them, is followed, so the file it leads to is replaced (or made, for a
  /// link that leads nowhere yet) and the link stays. A folder, device, pipe
  /// or socket at `path` is refused, since the rename would replace it with
  /// a regular file. On any failure the old file is as it was and no
  /// temporary file is left.
  ///
  /// Throws `EJSONWriteError` for a tree that `options` cannot express
  /// (before any file is touched); `EInOutError` naming the path as given
  /// and the system's reason, its code `ErrorCode()` ("cannot write
  /// /etc/app.json: Permission denied", "cannot write out: Is a directory";
  /// a device or pipe: "cannot write /dev/null: not a regular file", code
  /// EINVAL); and `std::bad_alloc`.
  static void ToFile(const TzuJSONbase* root, const std::filesystem::path& path,
                     const TzuJSONwriteOptions& options = {});
};

}  // namespace zu

#endif  // UZUJSON_JSON_H_
