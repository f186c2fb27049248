// uzujson_perf.cpp - the workloads done through uZuJSON.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "suite.h"
#include "uZuJSON/uZuJSON.h"
#include "zu/text.h"

namespace {

struct UzuJSONAdapter {
  static constexpr std::string_view kName = "uZuJSON";
  static constexpr zu::perf::MemberOrder kOrder =
      zu::perf::MemberOrder::kEveryMember;
  using Doc = std::unique_ptr<zu::TzuJSONbase>;
  using Input = std::string_view;
  using Name = std::u16string;

  // The loop of zujson-bench: an indexed object, names converted to UTF-16
  // through the ANSI code page, the byte-string and the integer AddField.
  static Doc Build() {
    auto object = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
    zu::perf::RunBuildLoop(
        [&](const std::string& text) {
          object->AddField(zu::AnsiToWide(text), text);
        },
        [&](const std::string& text, std::int32_t i) {
          object->AddField(zu::AnsiToWide(text), i);
        });
    return object;
  }

  // Nodes freed by earlier runs wait in the node pool for reuse: handed back
  // first, the heap held by a new tree counts every slab its nodes take.
  static void ReleaseCaches() { zu::TrimNodeCache(); }

  static std::string Generate(const Doc& doc) {
    return zu::TzuJSON::ToText(doc.get());
  }
  static std::string_view View(const std::string& text) { return text; }

  static Input PrepareInput(std::string_view text) { return text; }
  static Doc Parse(Input text) { return zu::TzuJSON::FromText(text); }
  static bool IsParsed(const Doc& doc) { return doc != nullptr; }
  static std::size_t MemberCount(const Doc& doc) {
    return static_cast<std::size_t>(doc->ChildCount());
  }

  static Name MakeName(std::string_view text) { return zu::AnsiToWide(text); }
  // The lookups search the built object, whose root is an object by
  // construction: no checked cast per lookup.
  static bool Find(const Doc& doc, const Name& name) {
    const auto& object = static_cast<const zu::TzuJSONobject&>(*doc);
    const zu::TzuJSONbase* value = object.FieldByName(name);
    benchmark::DoNotOptimize(value);
    return value != nullptr;
  }
};

[[maybe_unused]] const bool kAdded =
    (zu::perf::AddLibrary<UzuJSONAdapter>(), true);

// ---- The strict parse -------------------------------------------------------

// The same parse in the standard grammar, beside the default one of each data
// file: "parse_strict_twitter/uZuJSON" next to "parse_twitter/uZuJSON".
struct UzuJSONStrictAdapter : UzuJSONAdapter {
  static Doc Parse(Input text) {
    return zu::TzuJSON::FromText(text, zu::TzuJSONreadOptions{.Strict = true});
  }
};

void AddStrictParses() {
  for (const std::string& stem : zu::perf::AvailableDataFiles()) {
    zu::perf::AddCase(
        {"parse_strict_" + stem, std::string(UzuJSONAdapter::kName),
         [stem](benchmark::State& state) {
           const std::string& text = zu::perf::DataText(stem);
           if (!UzuJSONStrictAdapter::IsParsed(
                   UzuJSONStrictAdapter::Parse(text))) {
             state.SkipWithError("the data file did not parse strictly");
             return;
           }
           zu::perf::TimeParses<UzuJSONStrictAdapter>(state, text, text.size());
         }});
  }
}

[[maybe_unused]] const bool kStrictAdded = (AddStrictParses(), true);

}  // namespace
