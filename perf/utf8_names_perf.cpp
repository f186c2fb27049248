// utf8_names_perf.cpp - searches and additions by a UTF-8 name beside the
// same work by a UTF-16 one, on the same trees in the same run:
//   lookup_names/uZuJSON-utf16 and -utf8: the lookup workload's 1,001 names
//     in the benchmark's object of 100,002 members;
//   lookup_twitter/uZuJSON-utf16 and -utf8: every member's name searched in
//     its own object, over all the objects of twitter.json (tens of members
//     each);
//   build/uZuJSON-utf8: the build loop with UTF-8 names and texts
//     (`AddField(text, text)`), beside build/uZuJSON's UTF-16 names and ANSI
//     texts.
// The ratio utf8 / utf16 is the cost of converting each name on the stack.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "suite.h"
#include "uZuJSON/uZuJSON.h"
#include "zu/text.h"

namespace {

using zu::TzuJSONobject;

// One object and the names to search in it.
template <typename Name>
struct Search {
  const TzuJSONobject* Object;
  std::vector<Name> Names;
};

// Every object of the tree below `root` with the names of its members.
void CollectObjects(const zu::TzuJSONbase* root,
                    std::vector<Search<std::u16string>>& out) {
  std::vector<const zu::TzuJSONbase*> pending{root};
  while (!pending.empty()) {
    const zu::TzuJSONbase* node = pending.back();
    pending.pop_back();
    const auto* list = dynamic_cast<const zu::TzuJSONcustomlist*>(node);
    if (list == nullptr) continue;
    const auto* object = dynamic_cast<const TzuJSONobject*>(node);
    if (object != nullptr) out.push_back({object, {}});
    for (std::int32_t i = 0; i < list->ChildCount(); ++i) {
      const zu::TzuJSONbase* child = list->ChildAt(i);
      if (object != nullptr && child != nullptr) {
        out.back().Names.push_back(object->NameAt(i));
        child = zu::As<zu::TzuJSONobjectmethod>(child)->FMemberValue.get();
      }
      if (child != nullptr) pending.push_back(child);
    }
  }
}

std::vector<Search<std::string>> AsUTF8(
    const std::vector<Search<std::u16string>>& searches) {
  std::vector<Search<std::string>> out;
  for (const auto& search : searches) {
    out.push_back({search.Object, {}});
    for (const std::u16string& name : search.Names) {
      out.back().Names.push_back(zu::Utf16ToUtf8(name));
    }
  }
  return out;
}

// Times every search of `searches`; every name must be found.
template <typename Name>
void TimeSearches(benchmark::State& state,
                  const std::vector<Search<Name>>& searches) {
  std::int64_t count = 0;
  for (const auto& search : searches) {
    for (const Name& name : search.Names) {
      if (search.Object->FieldByName(name) == nullptr) {
        state.SkipWithError("a name of the object was not found");
        return;
      }
      ++count;
    }
  }
  for (auto _ : state) {
    zu::perf::TimeIteration(state, [&] {
      for (const auto& search : searches) {
        for (const Name& name : search.Names) {
          benchmark::DoNotOptimize(search.Object->FieldByName(name));
        }
      }
    });
  }
  state.SetItemsProcessed(state.iterations() * count);
}

std::unique_ptr<zu::TzuJSONbase> BenchmarkObject() {
  return zu::TzuJSON::FromText(zu::perf::BenchmarkText());
}

template <typename Name>
void TimeBenchmarkLookups(benchmark::State& state) {
  const auto root = BenchmarkObject();
  Search<Name> search{dynamic_cast<const TzuJSONobject*>(root.get()), {}};
  if (search.Object == nullptr) {
    state.SkipWithError("the benchmark's text did not parse");
    return;
  }
  for (const std::string& name : zu::perf::LookupNames()) {
    if constexpr (std::is_same_v<Name, std::string>) {
      search.Names.push_back(name);
    } else {
      search.Names.push_back(zu::AnsiToWide(name));
    }
  }
  TimeSearches(state, std::vector<Search<Name>>{std::move(search)});
}

// The build loop by UTF-8 names, with UTF-8 texts: each name and text an
// ASCII widening copy.
std::unique_ptr<TzuJSONobject> BuildByUTF8() {
  auto object = std::make_unique<TzuJSONobject>(/*indexed=*/true);
  zu::perf::RunBuildLoop(
      [&](const std::string& text) { object->AddField(text, text); },
      [&](const std::string& text, std::int32_t i) {
        object->AddField(text, i);
      });
  return object;
}

void AddUTF8Names() {
  using zu::perf::AddCase;
  AddCase(
      {"lookup_names", "uZuJSON-utf16", TimeBenchmarkLookups<std::u16string>});
  AddCase({"lookup_names", "uZuJSON-utf8", TimeBenchmarkLookups<std::string>});
  for (const std::string& stem : zu::perf::AvailableDataFiles()) {
    if (stem != "twitter") continue;
    auto twitter = [](benchmark::State& state, bool utf8) {
      const auto root = zu::TzuJSON::FromText(zu::perf::DataText("twitter"));
      if (root == nullptr) {
        state.SkipWithError("the data file did not parse");
        return;
      }
      std::vector<Search<std::u16string>> searches;
      CollectObjects(root.get(), searches);
      if (utf8) {
        TimeSearches(state, AsUTF8(searches));
      } else {
        TimeSearches(state, searches);
      }
    };
    AddCase({"lookup_twitter", "uZuJSON-utf16",
             [twitter](benchmark::State& state) { twitter(state, false); }});
    AddCase({"lookup_twitter", "uZuJSON-utf8",
             [twitter](benchmark::State& state) { twitter(state, true); }});
  }
  // As the build workload: the object is freed outside the timing.
  AddCase({"build", "uZuJSON-utf8", [](benchmark::State& state) {
             for (auto _ : state) {
               std::unique_ptr<TzuJSONobject> object;
               zu::perf::TimeIteration(state, [&] { object = BuildByUTF8(); });
               benchmark::DoNotOptimize(object.get());
             }
             if (BuildByUTF8()->ChildCount() != zu::perf::kMembers) {
               state.SkipWithError("the object has other members");
             }
             state.SetItemsProcessed(state.iterations() * zu::perf::kMembers);
           }});
}

[[maybe_unused]] const bool kAdded = (AddUTF8Names(), true);

}  // namespace
