// node_builders.h - short names for the nodes a test builds by hand.
#ifndef UZUJSON_TESTS_SUPPORT_NODE_BUILDERS_H_
#define UZUJSON_TESTS_SUPPORT_NODE_BUILDERS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "uZuJSON/nodes.h"
#include "uZuJSON/wide_string.h"

namespace zu_test {

// Each returns a new node of its exact class, owned by the caller; a
// std::unique_ptr to it converts to one to zu::TzuJSONbase where the caller
// hands it over.

inline std::unique_ptr<zu::TzuJSONnumber> Number(long double value) {
  return zu::TzuJSONnumber::Make(value);
}

inline std::unique_ptr<zu::TzuJSONstring> String(zu::WideString text) {
  return zu::TzuJSONstring::Make(std::move(text));
}

// Any flag other than 0 reads as true.
inline std::unique_ptr<zu::TzuJSONboolean> Boolean(std::uint8_t flag) {
  auto node = std::make_unique<zu::TzuJSONboolean>();
  node->FFlag = flag;
  return node;
}

inline std::unique_ptr<zu::TzuJSONnull> Null() {
  return std::make_unique<zu::TzuJSONnull>();
}

inline std::unique_ptr<zu::TzuJSONlist> List() {
  return std::make_unique<zu::TzuJSONlist>();
}

// A member node standing on its own, as AddField would make it; `value` may
// be null, which no parse gives.
inline std::unique_ptr<zu::TzuJSONobjectmethod> Member(
    zu::WideString name, std::unique_ptr<zu::TzuJSONbase> value) {
  auto member = std::make_unique<zu::TzuJSONobjectmethod>();
  member->FMemberName = std::move(name);
  member->FMemberValue = std::move(value);
  return member;
}

// Returns the first position whose entry is a member named `name`, by a
// plain scan: what the name index must agree with.
inline std::int32_t ScanForName(const zu::TzuJSONobject& obj,
                                std::u16string_view name) {
  for (std::int32_t i = 0; i < obj.ChildCount(); ++i) {
    const auto* member =
        dynamic_cast<const zu::TzuJSONobjectmethod*>(obj.ChildAt(i));
    if (member != nullptr && member->FMemberName == name) return i;
  }
  return -1;
}

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_NODE_BUILDERS_H_
