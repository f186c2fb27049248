// standard_json.cpp - the two modes side by side, as README.md quotes it:
// the library's own text and standard JSON on the way out, the lenient and
// the strict parser on the way in, and JSON Lines read value by value.
#include <cstddef>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <uZuJSON/uZuJSON.h>
#include <zu/text.h>

namespace {

// The text with every byte from 0x80 up as \xNN, so that what is no UTF-8
// shows as bytes.
std::string Bytes(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += "\\x" + zu::IntToHex(byte, 2);
    }
  }
  return out;
}

}  // namespace

int main() try {
  auto doc = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
  doc->AddField(u"id", zu::TzuJSONnumber::Make(9007199254740993.0L));
  doc->AddField(u"third", zu::TzuJSONnumber::Make(1.0L / 3));
  doc->AddField(u"smile", zu::TzuJSONstring::Make(u"\U0001F600"));

  // The library's own text: 15 digits, and the emoji's two surrogates as
  // two three-byte forms, which no strict UTF-8 reader takes.
  std::cout << Bytes(zu::TzuJSON::ToText(doc.get())) << '\n';
  // Standard JSON: valid UTF-8, and every number as the shortest text that
  // reads back as the very same 80-bit value.
  std::cout << zu::TzuJSON::ToText(doc.get(), {.Standard = true}) << '\n';
  std::cout << zu::TzuJSON::ToText(doc.get(),
                                   {.Standard = true, .AsciiOnly = true})
            << '\n';

  // The lenient parser takes what the strict one refuses; the strict one
  // says where and why.
  for (const std::string_view text :
       {std::string_view("[1 2,]"), std::string_view("{\"name\": \"caf\xE9\"}"),
        std::string_view("[1e-5000]")}) {
    const auto lenient = zu::TzuJSON::FromText(text);
    zu::TzuJSONparseError error;
    const auto strict = zu::TzuJSON::FromText(text, {.Strict = true}, &error);
    std::cout << Bytes(text) << "  lenient: "
              << (lenient ? zu::TzuJSON::ToText(lenient.get()) : "no tree")
              << "  strict: ";
    if (strict) {
      std::cout << zu::TzuJSON::ToText(strict.get(), {.Standard = true});
    } else {
      std::cout << error.Line << ':' << error.Column << ": " << error.Message;
    }
    std::cout << '\n';
  }

  // With `consumed` a parse stops after its value: JSON Lines, one by one.
  std::string_view lines = "{\"a\": 1}\n[true]\n\"three\"\n";
  while (!lines.empty()) {
    std::size_t consumed = 0;
    const auto value =
        zu::TzuJSON::FromText(lines, {.Strict = true}, nullptr, &consumed);
    if (value == nullptr) return 1;
    std::cout << "value: " << zu::TzuJSON::ToText(value.get()) << '\n';
    lines.remove_prefix(consumed);
  }
  return 0;
} catch (const std::bad_alloc&) {
  std::cerr << "standard_json: out of memory\n";
  return 1;
}
