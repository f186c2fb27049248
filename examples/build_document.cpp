// build_document.cpp - builds a document in code and writes its JSON text, to
// standard output or to the file named on the command line.
//
//   $ build_document
//   {"city":"Zürich","population":421878,...}
//   $ build_document city.json
//   build_document: wrote 169 bytes to city.json
//
// Exits with 1 and a message on standard error when the file or standard
// output cannot be written (at the close too: a full disk may tell only
// then), or when memory runs out.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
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

// Writes the document's text to standard output, or to the file at `path`
// when there is one; returns the exit code.
int Run(const char* path) {
  const std::unique_ptr<zu::TzuJSONobject> city = BuildCity();
  // Compact UTF-8 text: no blanks, members in the order they were added.
  const std::string text = zu::TzuJSON::ToText(city.get());

  if (path != nullptr) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();  // flushes; a write that fails only here fails the stream
    if (!out) {
      std::cerr << "build_document: cannot write " << path << '\n';
      return 1;
    }
    std::cout << "build_document: wrote "
              << zu::IntToStr(static_cast<std::int64_t>(text.size()))
              << " bytes to " << path << '\n';
  } else {
    std::cout << text << '\n';
  }
  if (!std::cout.flush()) {
    std::cerr << "build_document: cannot write standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: build_document [OUT.json]\n";
    return 2;
  }
  try {
    return Run(argc == 2 ? argv[1] : nullptr);
  } catch (const std::bad_alloc&) {
    std::cerr << "build_document: out of memory\n";
    return 1;
  }
}
