// build_document.cpp - builds a document in code and writes its JSON text, to
// standard output or to the file named on the command line.
//
//   $ build_document
//   {"city":"Zürich","population":421878,...,"id":9.00719925474099E15,...}
//   $ build_document city.json
//   build_document: wrote 224 bytes to city.json
//
// By default the text is the library's own: numbers with 15 significant
// digits, a character above U+FFFF as two three-byte forms. With --standard
// it is standard JSON, valid UTF-8 whose numbers read back exactly, written
// in pieces rather than made whole first; --ascii writes every character
// above U+007F as \u escapes, and --indent N puts each value on a line of its
// own, N spaces deeper per level (in either mode):
//
//   $ build_document --standard --indent 2
//   {
//     "city": "Zürich",
//     ...
//
// Exits with 1 and a message on standard error when the file or standard
// output cannot be written (at the close too: a full disk may tell only
// then), or when memory runs out; with 2 when the arguments are wrong.
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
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
  // 2^53 + 1: no double holds it, the 80-bit number does.
  city->AddField(u"id", zu::TzuJSONnumber::Make(9007199254740993.0L));
  // The Swiss flag: two characters above U+FFFF, a surrogate pair each.
  city->AddField(u"flag", zu::TzuJSONstring::Make(
                              zu::Utf8ToUtf16("\U0001F1E8\U0001F1ED")));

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
int Run(const zu::TzuJSONwriteOptions& options, const char* path) {
  const std::unique_ptr<zu::TzuJSONobject> city = BuildCity();
  std::ofstream file;
  if (path != nullptr) file.open(path, std::ios::binary);
  std::ostream& out = path != nullptr ? file : std::cout;
  std::int64_t written = 0;
  if (options.Standard) {
    // Standard text goes out in pieces, never held whole. A tree that
    // standard JSON cannot express (a NaN, say) throws EJSONWriteError
    // before anything is written.
    const std::ostream::pos_type start = out.tellp();
    zu::TzuJSON::ToText(city.get(), options, out);
    written = static_cast<std::int64_t>(out.tellp() - start);
  } else {
    // Compact or indented text in the library's own form, made whole.
    const std::string text = zu::TzuJSON::ToText(city.get(), options);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    written = static_cast<std::int64_t>(text.size());
  }

  if (path != nullptr) {
    file.close();  // flushes; a write that fails only here fails the stream
    if (!file) {
      std::cerr << "build_document: cannot write " << path << '\n';
      return 1;
    }
    std::cout << "build_document: wrote " << zu::IntToStr(written)
              << " bytes to " << path << '\n';
  } else {
    std::cout << '\n';
  }
  if (!std::cout.flush()) {
    std::cerr << "build_document: cannot write standard output\n";
    return 1;
  }
  return 0;
}

// Reads the options before the file name into `options`; returns false when
// an argument is not one.
bool ParseOptions(int argc, char** argv, zu::TzuJSONwriteOptions& options,
                  const char*& path) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--standard") {
      options.Standard = true;
    } else if (arg == "--ascii") {
      options.AsciiOnly = true;
    } else if (arg == "--indent" && i + 1 < argc) {
      const std::string_view count = argv[++i];
      const auto [end, error] = std::from_chars(
          count.data(), count.data() + count.size(), options.Indent);
      if (error != std::errc() || end != count.data() + count.size() ||
          options.Indent < 0 || options.Indent > 16) {
        return false;
      }
    } else if (i == argc - 1 && !arg.starts_with("--")) {
      path = argv[i];
    } else {
      return false;
    }
  }
  // Only standard text has an ASCII-only form.
  return options.Standard || !options.AsciiOnly;
}

}  // namespace

int main(int argc, char** argv) {
  zu::TzuJSONwriteOptions options;
  const char* path = nullptr;
  if (!ParseOptions(argc, argv, options, path)) {
    std::cerr << "usage: build_document [--standard [--ascii]] [--indent N] "
                 "[OUT.json]\n";
    return 2;
  }
  try {
    return Run(options, path);
  } catch (const std::bad_alloc&) {
    std::cerr << "build_document: out of memory\n";
    return 1;
  }
}
