// node_class.cpp - the checked casts that name the library class a class of
// the caller's derives from.
#include "node_class.h"

#include <typeinfo>

namespace zu::detail {

// Tries one dynamic_cast after another and returns at the first that succeeds, so a subclass of
// TzuJSONlist or TzuJSONobject must meet its own test before the broader TzuJSONcustomlist one,
// which would also accept it.
Classified ClassifyByCasts(const TzuJSONbase& node) noexcept {
  if (dynamic_cast<const TzuJSONnumber*>(&node)) {
    return {NodeClass::kNumber, false};
  }
  if (dynamic_cast<const TzuJSONstring*>(&node)) {
    return {NodeClass::kString, false};
  }
  if (dynamic_cast<const TzuJSONboolean*>(&node)) {
    return {NodeClass::kBoolean, false};
  }
  if (dynamic_cast<const TzuJSONnull*>(&node)) return {NodeClass::kNull, false};
  if (dynamic_cast<const TzuJSONlist*>(&node)) return {NodeClass::kList, false};
  if (dynamic_cast<const TzuJSONobjectmethod*>(&node)) {
    return {NodeClass::kMember, false};
  }
  if (dynamic_cast<const TzuJSONobject*>(&node)) {
    return {NodeClass::kObject, false};
  }
  if (dynamic_cast<const TzuJSONcustomlist*>(&node)) {
    // Equality is false for a subclass, whose entries must then go through its overridable
    // ChildCount and ChildAt.
    return {NodeClass::kCustomList, typeid(node) == typeid(TzuJSONcustomlist)};
  }
  return {NodeClass::kBase, false};
}

}  // namespace zu::detail
