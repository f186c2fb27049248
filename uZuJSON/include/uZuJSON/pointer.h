// pointer.h - finding a node by its JSON Pointer (RFC 6901).
//
// ```cpp
// const zu::TzuJSONbase* name =
//     zu::FindByPointer(root.get(), "/statuses/0/user/screen_name");
// ```
#ifndef UZUJSON_POINTER_H_
#define UZUJSON_POINTER_H_

#include <string_view>

#include "uZuJSON/nodes.h"

namespace zu {

/// Returns the node that the JSON Pointer (RFC 6901) `pointer` selects below
/// `node`, or null when there is none. Borrowed.
///
/// The empty pointer selects `node` itself; each "/token" steps into an
/// object's member of that name (the first of it; the token is UTF-8, with
/// "~1" for "/" and "~0" for "~") or an array's entry at that index (decimal
/// digits without a leading zero). A step that finds nothing (no such member,
/// an index out of range or not a number, "-", an absent entry, a scalar)
/// gives null. A pointer that is not empty and does not start with "/", or
/// has a "~" not followed by "0" or "1", throws `EJSONPointerError` naming
/// the fault and its offset. Costs one search by name or position per step.
[[nodiscard]] const TzuJSONbase* FindByPointer(const TzuJSONbase* node,
                                               std::string_view pointer);
/// As above, for a tree the caller may change.
[[nodiscard]] TzuJSONbase* FindByPointer(TzuJSONbase* node,
                                         std::string_view pointer);

}  // namespace zu

#endif  // UZUJSON_POINTER_H_
