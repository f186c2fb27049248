// tree_perf.cpp - whole-tree copies and comparisons of each data file's tree
// ("clone_twitter/uZuJSON", "equal_twitter/uZuJSON"), to set beside its parse
// ("parse_twitter/uZuJSON"): the same bytes per second, of the file's text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "suite.h"
#include "uZuJSON/uZuJSON.h"

namespace {

constexpr const char* kLibrary = "uZuJSON";

using Doc = std::unique_ptr<zu::TzuJSONbase>;

// Adds `phase`_stem for every data file: `time` runs the timed iterations on
// the parsed tree of the file.
template <typename Time>
void AddTreeCases(const std::string& phase, Time time) {
  for (const std::string& stem : zu::perf::AvailableDataFiles()) {
    zu::perf::AddCase(
        {phase + "_" + stem, kLibrary, [stem, time](benchmark::State& state) {
           const std::string& text = zu::perf::DataText(stem);
           const Doc doc = zu::TzuJSON::FromText(text);
           if (doc == nullptr) {
             state.SkipWithError("the data file did not parse");
             return;
           }
           time(state, doc);
           state.SetBytesProcessed(state.iterations() *
                                   static_cast<std::int64_t>(text.size()));
         }});
  }
}

void AddTreeOperations() {
  // Each copy is freed outside the timing, as a parse's tree is.
  AddTreeCases("clone", [](benchmark::State& state, const Doc& doc) {
    if (!zu::Equal(doc.get(), zu::Clone(doc.get()).get())) {
      state.SkipWithError("the copy differs from its source");
      return;
    }
    for (auto _ : state) {
      std::optional<Doc> copy;
      zu::perf::TimeIteration(state,
                              [&] { copy.emplace(zu::Clone(doc.get())); });
    }
  });
  // Two trees alike to the end: the comparison reads all of both.
  AddTreeCases("equal", [](benchmark::State& state, const Doc& doc) {
    const Doc copy = zu::Clone(doc.get());
    for (auto _ : state) {
      bool equal = false;
      zu::perf::TimeIteration(
          state, [&] { equal = zu::Equal(doc.get(), copy.get()); });
      if (!equal) {
        state.SkipWithError("the copy differs from its source");
        return;
      }
    }
  });
}

[[maybe_unused]] const bool kAdded = (AddTreeOperations(), true);

}  // namespace
