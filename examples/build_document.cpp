// build_document.cpp - builds a document in code and writes its JSON text, to
// standard output or to the file named on the command line.
//
//   $ build_document
//   {"city":"Zürich","population":421878,...}
//   $ build_document city.json
//   build_document: wrote 173 bytes to city.json
//
// Exits with 1 and a message on standard error when the file cannot be
// written.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include <uZuJSON/uZuJSON.h>
#include <zu/text.h>

namespace {

// Returns a boolean node; the class has no factory, its field is public.
std::unique_ptr<zu::TzuJSONboolean> Boolean(bool value) {
  auto node = std::make_unique<zu::TzuJSONboolean>();
  node->FFlag = value ? 1 : 0;
  return node;
}

// Builds the document. Each node belongs to whoever holds its unique_ptr
// until AddField or AppendChild hands it to its parent; freeing the root
// frees everything.
std::unique_ptr<zu::TzuJSONobject> BuildCity() {
  auto city = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
  // Text given as UTF-8 goes through Utf8ToUtf16. (The std::string_view
  // overload of AddField reads its bytes in the ANSI code page instead.)
  city->AddField(u"city", zu::TzuJSONstring::Make(zu::Utf8ToUtf16("Zürich")));
  city->AddField(u"population", 421878);  // a 32-bit integer, held exactly
  city->AddField(u"area_km2", zu::TzuJSONnumber::Make(87.88L));
  city->AddField(u"capital", Boolean(false));
  city->AddField(u"motto", std::make_unique<zu::TzuJSONnull>());

  auto rivers = std::make_unique<zu::TzuJSONlist>();
  rivers->AppendChild(zu::TzuJSONstring::Make(u"Limmat"));
  rivers->AppendChild(zu::TzuJSONstring::Make(u"Sihl"));
  city->AddField(u"rivers", std::move(rivers));

  auto location = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
  location->AddField(u"lat", zu::TzuJSONnumber::Make(47.3769L));
  location->AddField(u"lon", zu::TzuJSONnumber::Make(8.5417L));
  location->AddField(u"elevation_m", 408);
  city->AddField(u"location", std::move(location));
  return city;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: build_document [OUT.json]\n";
    return 2;
  }
  const std::unique_ptr<zu::TzuJSONobject> city = BuildCity();
  // Compact UTF-8 text: no blanks, members in the order they were added.
  const std::string text = zu::TzuJSON::ToText(city.get());

  if (argc == 1) {
    std::cout << text << '\n';
    return std::cout.flush() ? 0 : 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  if (!out.write(text.data(), static_cast<std::streamsize>(text.size())) ||
      !out.flush()) {
    std::cerr << "build_document: cannot write " << argv[1] << '\n';
    return 1;
  }
  std::cout << "build_document: wrote "
            << zu::IntToStr(static_cast<std::int64_t>(text.size()))
            << " bytes to " << argv[1] << '\n';
  return 0;
}
