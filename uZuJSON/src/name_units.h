// name_units.h - the UTF-16 units of a `TzuJSONname`, for the operations by
// name: searches convert a UTF-8 name into a buffer on the stack, and
// additions get the units to store, refusing bytes that are not UTF-8.
#ifndef UZUJSON_SRC_NAME_UNITS_H_
#define UZUJSON_SRC_NAME_UNITS_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "uZuJSON/nodes.h"

namespace zu::detail {

// Decodes well-formed UTF-8 `bytes`, appending its units to `out` (a code
// point above U+FFFF as its pair). Returns the offset of the first byte that
// is not part of a well-formed sequence, with `out` then holding the units
// before it, or std::string_view::npos when every byte is.
[[nodiscard]] std::size_t AppendUTF8Units(std::string_view bytes,
                                          std::u16string& out);

// Throws EConvertError "invalid UTF-8 byte 0xC3 at offset 5" for `bytes`,
// whose byte at `offset` is the first that is not well-formed UTF-8.
[[noreturn]] void ThrowInvalidUTF8(std::string_view bytes, std::size_t offset);

// Returns the UTF-16 text of UTF-8 `bytes`; throws EConvertError for bytes
// that are not well-formed UTF-8.
[[nodiscard]] std::u16string UnitsOfUTF8(std::string_view bytes);

// Returns the units of `name` to store in a member; throws EConvertError for
// a UTF-8 name that is not well-formed.
[[nodiscard]] std::u16string StoredName(TzuJSONname name);

// The units of a name to search for. A UTF-16 name is viewed as it is; a
// UTF-8 one is decoded into a buffer on the stack (a longer one onto the
// heap). A name that is not well-formed UTF-8 is not `Valid`: it names no
// member.
class SearchName {
 public:
  explicit SearchName(TzuJSONname name);
  SearchName(const SearchName&) = delete;
  SearchName& operator=(const SearchName&) = delete;

  [[nodiscard]] bool Valid() const noexcept { return FValid; }
  [[nodiscard]] std::u16string_view Units() const noexcept { return FUnits; }

 private:
  static constexpr std::size_t kInlineUnits = 256;
  std::array<char16_t, kInlineUnits> FInline;
  std::u16string FHeap;
  std::u16string_view FUnits;
  bool FValid = true;
};

}  // namespace zu::detail

#endif  // UZUJSON_SRC_NAME_UNITS_H_
