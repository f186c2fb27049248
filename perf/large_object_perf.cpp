// large_object_perf.cpp - the texts of the large-object rows, their place in
// the suite's order, and the build of the same objects through uZuJSON
// ("build_object_100000/uZuJSON"): each short name added by AddField, beside
// the parse of its text. The parses are added by each library's own file
// (large_object_perf.h).
#include "large_object_perf.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "uZuJSON/uZuJSON.h"

namespace zu::perf {

const std::string& LargeObjectText(std::size_t members,
                                   std::string_view separator) {
  static std::map<std::pair<std::size_t, std::string>, std::string> texts;
  auto [entry, added] =
      texts.try_emplace({members, std::string(separator)}, std::string());
  if (added) entry->second = ShortNamesText(members, separator);
  return entry->second;
}

std::int64_t LargeObjectPhaseRank(const std::string& phase) {
  for (std::size_t i = 0; i < std::size(kLargeObjectSizes); ++i) {
    const std::string size = std::to_string(kLargeObjectSizes[i]);
    const auto rank = static_cast<std::int64_t>(2 * i);
    if (phase == "build_object_" + size) return rank;
    if (phase == "parse_object_" + size) return rank + 1;
  }
  return -1;
}

namespace {

// The builds stop below the largest object, whose build takes as long as its
// parse and says nothing more.
constexpr std::size_t kLargestBuilt = 1000000;

// The names of the first `members` short names as UTF-16 units, four each,
// made before the timing.
std::u16string NameUnits(std::size_t members) {
  std::u16string units;
  units.reserve(members * kShortNameLength);
  for (std::size_t i = 0; i < members; ++i) {
    for (const char letter : ShortName(static_cast<std::uint32_t>(i))) {
      units += static_cast<char16_t>(letter);
    }
  }
  return units;
}

std::unique_ptr<TzuJSONobject> BuildObject(const std::u16string& units) {
  auto object = std::make_unique<TzuJSONobject>(/*indexed=*/true);
  const std::u16string_view all(units);
  for (std::size_t at = 0; at < all.size(); at += kShortNameLength) {
    object->AddField(all.substr(at, kShortNameLength), std::int32_t{0});
  }
  return object;
}

void AddLargeObjectBuilds() {
  for (const std::size_t members : kLargeObjectSizes) {
    if (members > kLargestBuilt) continue;
    AddCase({"build_object_" + std::to_string(members), "uZuJSON",
             [members](benchmark::State& state) {
               const std::u16string units = NameUnits(members);
               if (TzuJSON::ToText(BuildObject(units).get()) !=
                   LargeObjectText(members, ",")) {
                 state.SkipWithError("the built object's text differs");
                 return;
               }
               for (auto _ : state) {
                 std::unique_ptr<TzuJSONobject> object;
                 TimeIteration(state, [&] { object = BuildObject(units); });
                 benchmark::DoNotOptimize(object.get());
               }
               state.SetItemsProcessed(state.iterations() *
                                       static_cast<std::int64_t>(members));
             }});
  }
}

[[maybe_unused]] const bool kAdded = (AddLargeObjectBuilds(), true);

}  // namespace
}  // namespace zu::perf
