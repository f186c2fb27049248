// readme_tour.cpp - the tour of the API that README.md quotes: parse, look up,
// walk, change and write a document.
#include <cstdint>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include <uZuJSON/uZuJSON.h>
#include <zu/float_text.h>
#include <zu/text.h>

int main() try {
  // Parse. The caller owns the tree; null means the text did not parse.
  std::unique_ptr<zu::TzuJSONbase> root = zu::TzuJSON::FromText(
      R"({"name": "Zürich", "population": 421878, "area_km2": 87.88,
          "rivers": ["Limmat", "Sihl"], "capital": false, "motto": null})");
  auto* city = dynamic_cast<zu::TzuJSONobject*>(root.get());
  if (city == nullptr) return 1;

  // Look a member up by name: a parsed object keeps a name index, so this
  // is logarithmic. -1 means no such member.
  const std::int32_t at = city->IndexOfName(u"population");
  std::cout << "population: " << zu::IntToStr(city->IntAt(at)) << '\n';
  std::cout << "area: " << zu::FloatToStr(city->DoubleAt(2)) << '\n';
  // Names and strings are UTF-16; Utf16ToUtf8 gives standard UTF-8.
  std::cout << "name: "
            << zu::Utf16ToUtf8(city->WideStringAt(city->IndexOfName(u"name")))
            << '\n';

  // Walk the members of an object, or the children of any node.
  for (auto [name, value] : zu::Members(*city)) {
    std::cout << zu::Utf16ToUtf8(name) << " is a " << value->KindName() << '\n';
  }
  for (zu::TzuJSONbase* river : zu::Children(city->FieldByName(u"rivers"))) {
    std::cout << "river: "
              << zu::Utf16ToUtf8(zu::As<zu::TzuJSONstring>(river)->FText)
              << '\n';
  }

  // Change and write. A node handed to AddField or AppendChild belongs to
  // its new parent; freeing the root frees the whole tree.
  auto* rivers = zu::As<zu::TzuJSONlist>(city->FieldByName(u"rivers"));
  rivers->AppendChild(zu::TzuJSONstring::Make(u"Glatt"));
  city->AddField(u"founded", -15);
  std::cout << zu::TzuJSON::ToText(city) << '\n';
  return 0;
} catch (const std::bad_alloc&) {
  // Building, changing and writing allocate; the tree frees itself on the way.
  std::cerr << "readme_tour: out of memory\n";
  return 1;
}
