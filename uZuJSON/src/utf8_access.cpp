// utf8_access.cpp - UTF-8 names and texts: searches, readers, factories and
// the additions by a UTF-8 name, all through the UTF-16 operations.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "name_units.h"
#include "uZuJSON/nodes.h"
#include "uZuJSON/utf8.h"

namespace zu {
namespace {

std::string_view AsBytes(std::u8string_view text) noexcept {
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

}  // namespace

// ---- factories --------------------------------------------------------------

std::unique_ptr<TzuJSONstring> TzuJSONstring::Make(std::string_view text) {
  // Convert first: a text that is not UTF-8 throws before any node exists.
  return Make(detail::UnitsOfUTF8(text));
}

std::unique_ptr<TzuJSONstring> TzuJSONstring::Make(std::u8string_view text) {
  return Make(AsBytes(text));
}

std::unique_ptr<TzuJSONboolean> TzuJSONboolean::Make(bool value) {
  auto node = std::make_unique<TzuJSONboolean>();
  node->FFlag = value ? 1 : 0;
  return node;
}

std::unique_ptr<TzuJSONnull> TzuJSONnull::Make() {
  return std::make_unique<TzuJSONnull>();
}

std::unique_ptr<TzuJSONboolean> MakeNode(bool value) {
  return TzuJSONboolean::Make(value);
}

std::unique_ptr<TzuJSONnull> MakeNode(std::nullptr_t) {
  return TzuJSONnull::Make();
}

std::unique_ptr<TzuJSONstring> MakeNode(std::string_view text) {
  return TzuJSONstring::Make(text);
}

std::unique_ptr<TzuJSONstring> MakeNode(std::u8string_view text) {
  return TzuJSONstring::Make(text);
}

std::unique_ptr<TzuJSONstring> MakeNode(std::u16string_view text) {
  return TzuJSONstring::Make(text);
}

std::unique_ptr<TzuJSONstring> MakeNode(const char* text) {
  return TzuJSONstring::Make(text == nullptr ? std::string_view()
                                             : std::string_view(text));
}

std::unique_ptr<TzuJSONstring> MakeNode(const char8_t* text) {
  return TzuJSONstring::Make(text == nullptr ? std::u8string_view()
                                             : std::u8string_view(text));
}

std::unique_ptr<TzuJSONstring> MakeNode(const char16_t* text) {
  return TzuJSONstring::Make(WideString(text));  // null: the empty text
}

// ---- readers ----------------------------------------------------------------

std::string TzuJSONstring::UTF8Text() const { return Utf16ToUtf8(FText); }

std::string TzuJSONcustomlist::UTF8StringAt(std::int32_t position) const {
  // Through the virtual WideStringAt, so an object reads the value that its
  // own rule by name finds, and a subclass its own text.
  return Utf16ToUtf8(WideStringAt(position));
}

std::string TzuJSONobject::UTF8NameAt(std::int32_t position) const {
  return Utf16ToUtf8(NameAt(position));
}

std::string TzuJSONobjectmethod::UTF8Name() const {
  return Utf16ToUtf8(FMemberName);
}

// ---- searches by a UTF-8 name -----------------------------------------------
//
// Each converts the name on the stack and goes through the UTF-16 search,
// which refreshes a stale index under its lock, so they are as safe from many
// threads as that search is.

std::int32_t TzuJSONobject::IndexOfName(std::string_view name) const {
  const detail::SearchName units(name);
  return units.Valid() ? IndexOfName(units.Units()) : -1;
}

std::int32_t TzuJSONobject::IndexOfName(std::u8string_view name) const {
  const detail::SearchName units(AsBytes(name));
  return units.Valid() ? IndexOfName(units.Units()) : -1;
}

TzuJSONbase* TzuJSONobject::FieldByName(std::string_view name) const {
  const detail::SearchName units(name);
  return units.Valid() ? FieldByName(units.Units()) : nullptr;
}

TzuJSONbase* TzuJSONobject::FieldByName(std::u8string_view name) const {
  const detail::SearchName units(AsBytes(name));
  return units.Valid() ? FieldByName(units.Units()) : nullptr;
}

// ---- additions by any name --------------------------------------------------

std::int32_t TzuJSONobject::AddNamedNode(TzuJSONname name,
                                         std::unique_ptr<TzuJSONbase> value) {
  // The refusals come before the name is converted: a refused object must be
  // released, not freed, and a conversion that throws would free it.
  if (!value) return -1;
  if (value.get() == this) {
    (void)value.release();
    return -1;
  }
  // A name that is not UTF-8 throws here, and `value` is freed with the
  // parameter; otherwise the member takes both, the name's units moved in,
  // as the designed addition would copy them.
  WideString units = detail::StoredName(name);
  auto member = std::make_unique<TzuJSONobjectmethod>();
  member->FMemberName = std::move(units);
  member->FMemberValue = std::move(value);
  return AddMember(std::move(member));
}

}  // namespace zu
