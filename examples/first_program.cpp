// first_program.cpp - the first program of README.md: parse a text, read two
// members, add one and write the document as standard JSON.
#include <exception>
#include <iostream>

#include <uZuJSON/uZuJSON.h>

int main() try {
  // Null when the text does not parse; the caller owns the tree.
  const auto root =
      zu::TzuJSON::FromText(R"({"city": "Zürich", "population": 421878})");
  auto* doc = zu::As<zu::TzuJSONobject>(root.get());
  if (doc == nullptr) return 1;
  std::cout << doc->GetString("city", "?") << " has "
            << doc->GetInt64("population", 0) << " people\n";
  doc->AddField("rivers", zu::TzuJSONlist::Make("Limmat", "Sihl"));
  std::cout << zu::TzuJSON::ToText(doc, {.Standard = true}) << '\n';
  return 0;
} catch (const std::exception& error) {
  std::cerr << "first_program: " << error.what() << '\n';
  return 1;
}
