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
/// `node`, or null when there is none (or `node` is null). Borrowed.
///
/// The empty pointer selects `node` itself; each "/token" steps into an
/// object's member of that name (the first of it, its value; "/" alone is
/// the member with the empty name) or an array's entry at that index. A
/// token is UTF-8 with "~1" for "/" and "~0" for "~", each read once ("~01"
/// is "~1"); bytes that are not well-formed UTF-8 name no member. An index
/// is "0" or decimal digits without a leading zero, up to 2147483647. A step
/// that finds nothing (no such member or a member without a value, an index
/// out of range or not of that form, "-", an absent entry, a scalar or
/// member node) gives null.
///
/// The whole pointer is checked before the first step, so a malformed one
/// throws `EJSONPointerError` whatever the tree holds: one that is not empty
/// and does not start with "/" ("a JSON Pointer starts with '/' (offset
/// 0)"), or has a "~" not followed by "0" or "1" ("'~' must be followed by
/// '0' or '1' (offset 7)", the offset of the "~" in bytes).
///
/// Costs one search by name or position per step, with no heap block for a
/// token of up to 256 bytes, and no recursion however many steps; as safe
/// from many threads at once as those searches are.
[[nodiscard]] const TzuJSONbase* FindByPointer(const TzuJSONbase* node,
                                               std::string_view pointer);
/// As above, for a tree the caller may change.
[[nodiscard]] TzuJSONbase* FindByPointer(TzuJSONbase* node,
                                         std::string_view pointer);

}  // namespace zu

#endif  // UZUJSON_POINTER_H_
