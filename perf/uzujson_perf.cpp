// uzujson_perf.cpp - the workloads done through uZuJSON.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "large_object_perf.h"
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
  // through the ANSI code page into one buffer, the byte-string and the
  // integer AddField.
  static Doc Build() {
    auto object = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
    std::u16string name_units;
    zu::perf::RunBuildLoop(
        [&](const std::string& text) {
          object->AddField(zu::AnsiToWide(text, name_units), text);
        },
        [&](const std::string& text, std::int32_t i) {
          object->AddField(zu::AnsiToWide(text, name_units), i);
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

// The large objects in the library's own grammar, members without commas.
[[maybe_unused]] const bool kAdded =
    (zu::perf::AddLibrary<UzuJSONAdapter>(),
     zu::perf::AddLargeObjectParses<UzuJSONAdapter>(""), true);

// Standard text of the same trees ("generate.../uZuJSON-standard"), beside
// the library's own generation: valid UTF-8 and the shortest numbers that
// read back exactly, checked as it writes.
constexpr std::string_view kStandardName = "uZuJSON-standard";

std::string StandardText(const UzuJSONAdapter::Doc& doc) {
  return zu::TzuJSON::ToText(doc.get(), {.Standard = true});
}

// Times the standard generation of `doc`, whose text is first checked to
// read back as a tree: a text that did not would make the figure meaningless.
void TimeStandardGeneration(benchmark::State& state,
                            const UzuJSONAdapter::Doc& doc) {
  if (zu::TzuJSON::FromText(StandardText(doc)) == nullptr) {
    state.SkipWithError("the standard text does not read back");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::optional<std::string> text;
    zu::perf::TimeIteration(state, [&] { text.emplace(StandardText(doc)); });
    bytes = text->size();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(bytes));
}

void AddStandardGeneration() {
  zu::perf::AddCase(
      {"generate", std::string(kStandardName), [](benchmark::State& state) {
         const UzuJSONAdapter::Doc doc = UzuJSONAdapter::Build();
         // Names, strings and integers only: the same text in both modes.
         if (StandardText(doc) != zu::TzuJSON::ToText(doc.get())) {
           state.SkipWithError("the standard text differs from the own one");
           return;
         }
         TimeStandardGeneration(state, doc);
       }});
  for (const std::string& stem : zu::perf::AvailableDataFiles()) {
    zu::perf::AddCase({"generate_" + stem, std::string(kStandardName),
                       [stem](benchmark::State& state) {
                         const UzuJSONAdapter::Doc doc =
                             zu::TzuJSON::FromText(zu::perf::DataText(stem));
                         if (doc == nullptr) {
                           state.SkipWithError("the data file did not parse");
                           return;
                         }
                         TimeStandardGeneration(state, doc);
                       }});
  }
}

[[maybe_unused]] const bool kStandardAdded = (AddStandardGeneration(), true);

// ---- The strict parse -------------------------------------------------------

// The same parse in the standard grammar, beside the default one of each data
// file: "parse_twitter/uZuJSON-strict" next to "parse_twitter/uZuJSON".
constexpr std::string_view kStrictName = "uZuJSON-strict";

struct UzuJSONStrictAdapter : UzuJSONAdapter {
  static Doc Parse(Input text) {
    return zu::TzuJSON::FromText(text, zu::TzuJSONreadOptions{.Strict = true});
  }
};

void AddStrictParses() {
  for (const std::string& stem : zu::perf::AvailableDataFiles()) {
    zu::perf::AddCase(
        {"parse_" + stem, std::string(kStrictName),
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

// ---- Removing members by name ----------------------------------------------

// "edit_remove_by_name": 1,000 members of the built object removed one after
// another by name. RemoveField keeps the order and the index in place;
// "uZuJSON-rebuild" is the designed way, IndexOfName and RemoveChild, whose
// removal marks the index stale so that the next search rebuilds it whole.
constexpr std::string_view kRebuildName = "uZuJSON-rebuild";

std::vector<std::u16string> RemovalNamesAsUnits() {
  std::vector<std::u16string> names;
  for (const std::string& name : zu::perf::RemovalNames()) {
    names.push_back(zu::AnsiToWide(name));
  }
  return names;
}

void AddRemovals() {
  zu::perf::AddCase(
      {"edit_remove_by_name", std::string(UzuJSONAdapter::kName),
       [](benchmark::State& state) {
         zu::perf::TimeRemovals<UzuJSONAdapter>(
             state, RemovalNamesAsUnits(), zu::perf::kRemovals,
             [](const UzuJSONAdapter::Doc& doc, const std::u16string& name) {
               return static_cast<zu::TzuJSONobject&>(*doc).RemoveField(name);
             });
       },
       zu::perf::kRemovalIterations});
  zu::perf::AddCase(
      {"edit_remove_by_name", std::string(kRebuildName),
       [](benchmark::State& state) {
         zu::perf::TimeRemovals<UzuJSONAdapter>(
             state, RemovalNamesAsUnits(), zu::perf::kRebuildRemovals,
             [](const UzuJSONAdapter::Doc& doc, const std::u16string& name) {
               auto& object = static_cast<zu::TzuJSONobject&>(*doc);
               const std::int32_t position = object.IndexOfName(name);
               if (position < 0) return false;
               object.RemoveChild(position);
               return true;
             });
       },
       zu::perf::kRebuildIterations});
}

[[maybe_unused]] const bool kRemovalsAdded = (AddRemovals(), true);

}  // namespace
