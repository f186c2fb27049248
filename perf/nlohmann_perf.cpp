// nlohmann_perf.cpp - the workloads done through nlohmann/json, with its
// default object type (a std::map).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "suite.h"

namespace {

// Connects nlohmann/json to the suite's templates, which reach the library through this type's
// static functions. Text passes through PrepareInput into Parse, whose Doc needs an IsParsed check
// before its members are counted, while Build makes a Doc member by member and Generate writes one
// out. The two constants at the end register the workloads during static initialization.
struct NlohmannAdapter {
  static constexpr std::string_view kName = "nlohmann";
  // A std::map: names in byte order, emplace keeps the first of a name.
  static constexpr zu::perf::MemberOrder kOrder =
      zu::perf::MemberOrder::kSortedByName;
  using Doc = nlohmann::json;
  using Input = std::string_view;
  using Name = std::string;

  static Doc Build() {
    nlohmann::json doc = nlohmann::json::object();
    zu::perf::RunBuildLoop(
        [&](const std::string& text) { doc.emplace(text, text); },
        [&](const std::string& text, std::int32_t i) { doc.emplace(text, i); });
    return doc;
  }

  static std::string Generate(const Doc& doc) { return doc.dump(); }
  // The view borrows from `text`, so the generated string must outlive it.
  static std::string_view View(const std::string& text) { return text; }

  static Input PrepareInput(std::string_view text) { return text; }
  static Doc Parse(Input text) {
    // With exceptions off, malformed text yields a discarded value instead of a throw, which is
    // what IsParsed tests.
    return nlohmann::json::parse(text.begin(), text.end(), nullptr,
                                 /*allow_exceptions=*/false);
  }
  static bool IsParsed(const Doc& doc) { return !doc.is_discarded(); }
  static std::size_t MemberCount(const Doc& doc) { return doc.size(); }

  static Name MakeName(std::string_view text) { return std::string(text); }
  static bool Find(const Doc& doc, const Name& name) {
    const auto member = doc.find(name);
    if (member == doc.end()) return false;
    // Keeps the compiler from dropping a lookup whose result is otherwise unused.
    benchmark::DoNotOptimize(&*member);
    return true;
  }
};

// The comma expression makes both calls for their effect, then yields true to initialize the
// constant.
[[maybe_unused]] const bool kAdded =
    (zu::perf::AddLibrary<NlohmannAdapter>(),
     zu::perf::AddPeerVersion(
         "nlohmann", std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
                         std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
                         std::to_string(NLOHMANN_JSON_VERSION_PATCH)),
     true);

// The removal workload: `erase(name)` on the std::map of the built object.
[[maybe_unused]] const bool kRemovalsAdded =
    (zu::perf::AddCase(
         {"edit_remove_by_name", "nlohmann",
          [](benchmark::State& state) {
            zu::perf::TimeRemovals<NlohmannAdapter>(
                state, zu::perf::RemovalNames(), zu::perf::kRemovals,
                [](NlohmannAdapter::Doc& doc, const std::string& name) {
                  // Erasing by name returns the number of members removed, 0 or 1, so an absent
                  // name gives false.
                  return doc.erase(name) == 1;
                });
          },
          zu::perf::kRemovalIterations}),
     true);

}  // namespace
