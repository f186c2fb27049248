// simdjson_perf.cpp - the workloads done through simdjson's DOM, which only
// parses and reads: no build, free or generate.
#include <simdjson.h>

#include <memory>
#include <string>
#include <string_view>

#include "suite.h"

namespace {

// A parsed document lives in its parser, so each parse gets a parser of its
// own, as each parse of the other libraries gets a tree of its own.
struct SimdDocument {
  simdjson::dom::parser Parser;
  simdjson::dom::element Root;
};

struct SimdjsonAdapter {
  static constexpr std::string_view kName = "simdjson";
  static constexpr zu::perf::MemberOrder kOrder =
      zu::perf::MemberOrder::kEveryMember;
  using Doc = std::unique_ptr<SimdDocument>;
  // simdjson reads a padded copy of the text; it is made before the timing.
  using Input = simdjson::padded_string;
  using Name = std::string;

  static Input PrepareInput(std::string_view text) {
    return simdjson::padded_string(text);
  }
  static Doc Parse(const Input& text) {
    auto doc = std::make_unique<SimdDocument>();
    if (doc->Parser.parse(text).get(doc->Root) != simdjson::SUCCESS) {
      doc.reset();
    }
    return doc;
  }
  static bool IsParsed(const Doc& doc) { return doc != nullptr; }
  static std::size_t MemberCount(const Doc& doc) {
    simdjson::dom::object object;
    if (doc->Root.get_object().get(object) != simdjson::SUCCESS) return 0;
    return object.size();
  }

  static Name MakeName(std::string_view text) { return std::string(text); }
  // A scan of the members: the DOM keeps no index.
  static bool Find(const Doc& doc, const Name& name) {
    simdjson::dom::element value;
    if (doc->Root.at_key(name).get(value) != simdjson::SUCCESS) return false;
    benchmark::DoNotOptimize(value);
    return true;
  }
};

[[maybe_unused]] const bool kAdded =
    (zu::perf::AddLibrary<SimdjsonAdapter>(),
     zu::perf::AddPeerVersion(
         "simdjson", std::to_string(simdjson::SIMDJSON_VERSION_MAJOR) + "." +
                         std::to_string(simdjson::SIMDJSON_VERSION_MINOR) +
                         "." +
                         std::to_string(simdjson::SIMDJSON_VERSION_REVISION)),
     true);

}  // namespace
