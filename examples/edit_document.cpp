// edit_document.cpp - parses a document, edits its members by name and
// prints the result: every member keeps its place, and lookups by name see
// each edit at once.
#include <exception>
#include <iostream>

#include <uZuJSON/uZuJSON.h>

int main() try {
  const auto root = zu::TzuJSON::FromText(
      R"({"name": "uZuJSON", "version": 1, "draft": true, "license": "MIT"})");
  auto* doc = dynamic_cast<zu::TzuJSONobject*>(root.get());
  if (doc == nullptr) return 1;       // not an object (or no JSON text at all)
  doc->RenameField("name", "title");  // in place: "title" stays first
  doc->RemoveField("draft");          // "license" moves up, after "version"
  doc->AddField("stars", 42);         // at the end
  doc->SetField("version", 2);        // a new value in the old place
  std::cout << zu::TzuJSON::ToText(doc, {.Standard = true, .Indent = 2})
            << "\ntitle: " << doc->GetString("title", "?") << '\n';
  return 0;
} catch (const std::exception& error) {
  std::cerr << "edit_document: " << error.what() << '\n';
  return 1;
}
