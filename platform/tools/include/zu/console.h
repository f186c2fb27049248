// console.h - checked line output and line input on the standard streams.
#ifndef UZUJSON_ZU_CONSOLE_H_
#define UZUJSON_ZU_CONSOLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "zu/text.h"
#include "zu/variant.h"

namespace zu {

/// Writes `line` and CR LF to standard output in full; throws `EInOutError`
/// with the system's error code when the write fails. An interrupted write is
/// retried, and a non-blocking output that is full is waited for.
void WriteConsoleLine(std::string_view line);

/// Reads and discards standard input up to and including the next line feed,
/// or to the end of the input, and nothing beyond: what follows stays for the
/// next reader. The end of input, and a standard input that is closed, are
/// not errors; an interrupted read is retried, a non-blocking input that has
/// nothing yet is waited for, and any other failure throws `EInOutError`.
void ReadConsoleLine();

/// Writes one error report ("ClassName: message") and a line end to standard
/// error, ignoring failures: it is the last thing a failing run does.
void WriteErrorLine(std::string_view class_name, std::string_view message);

/// Appends one console item: integers as signed decimal text, byte strings
/// byte for byte, wide strings through the ANSI code page.
inline void AppendConsoleItem(std::string& line, std::string_view item) {
  line.append(item);
}
/// Appends a wide string through the ANSI code page ("?" for a unit the code
/// page lacks).
inline void AppendConsoleItem(std::string& line, std::u16string_view item) {
  line.append(WideToAnsi(item));
}
/// Appends a Variant as its narrow text (`Variant::ToString`): a Double by
/// `FloatToStr` with the process-wide decimal separator, an OleStr through the
/// ANSI code page.
inline void AppendConsoleItem(std::string& line, const Variant& item) {
  line.append(item.ToString());
}
/// Appends an integer as its signed decimal text.
template <typename Int>
requires std::is_integral_v<Int>
void AppendConsoleItem(std::string& line, Int item) {
  AppendInt(line, static_cast<std::int64_t>(item));
}

/// Writes the items back to back, with nothing between them, as one line.
template <typename... Items>
void WriteLn(const Items&... items) {
  std::string line;
  (AppendConsoleItem(line, items), ...);
  WriteConsoleLine(line);
}

}  // namespace zu

#endif  // UZUJSON_ZU_CONSOLE_H_
