// boost_json_perf.cpp - the workloads done through Boost.JSON, with its
// default memory resource.
#include <boost/json.hpp>
#include <boost/version.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "large_object_perf.h"
#include "suite.h"

namespace {

// Supplies the perf suite with Boost.JSON's way of building, writing, parsing and searching a
// document. The suite takes the struct as a template argument, so its static members are the whole
// interface and it holds no state. A tree from Build or Parse is what Generate, MemberCount and
// Find read; the last two need its root to be an object.
struct BoostJSONAdapter {
  static constexpr std::string_view kName = "Boost.JSON";
  // An object keeps insertion order with a hash index beside it; emplace
  // refuses a name already present, so the first member of a name stays.
  static constexpr zu::perf::MemberOrder kOrder =
      zu::perf::MemberOrder::kFirstOfEachName;
  using Doc = boost::json::value;
  using Input = std::string_view;
  using Name = std::string;

  static Doc Build() {
    boost::json::value doc(boost::json::object_kind);
    boost::json::object& object = doc.get_object();
    zu::perf::RunBuildLoop(
        [&](const std::string& text) {
          object.emplace(text, boost::json::string_view(text));
        },
        [&](const std::string& text, std::int32_t i) {
          object.emplace(text, i);
        });
    return doc;
  }

  static std::string Generate(const Doc& doc) {
    return boost::json::serialize(doc);
  }
  static std::string_view View(const std::string& text) { return text; }

  static Input PrepareInput(std::string_view text) { return text; }
  static Doc Parse(Input text) {
    boost::json::error_code error;
    boost::json::value doc = boost::json::parse(
        boost::json::string_view(text.data(), text.size()), error);
    // A failed parse is reported as a null value, which IsParsed tests, so a text that is just
    // "null" also counts as not parsed.
    if (error) doc = nullptr;
    return doc;
  }
  static bool IsParsed(const Doc& doc) { return !doc.is_null(); }
  static std::size_t MemberCount(const Doc& doc) {
    return doc.as_object().size();
  }

  static Name MakeName(std::string_view text) { return std::string(text); }
  static bool Find(const Doc& doc, const Name& name) {
    const boost::json::value* value = doc.get_object().if_contains(name);
    // Keeps the optimizer from dropping a lookup whose result goes unused.
    benchmark::DoNotOptimize(value);
    return value != nullptr;
  }
};

std::string BoostVersion() {
  // Unpacks the decimal fields of the macro: 123456 would give "1.234.56".
  return std::to_string(BOOST_VERSION / 100000) + "." +
         std::to_string(BOOST_VERSION / 100 % 1000) + "." +
         std::to_string(BOOST_VERSION % 100);
}

// Initializing this constant registers the adapter before main runs; the comma operator makes the
// calls in order and leaves true as the value.
[[maybe_unused]] const bool kAdded =
    (zu::perf::AddLibrary<BoostJSONAdapter>(),
     zu::perf::AddLargeObjectParses<BoostJSONAdapter>(","),
     zu::perf::AddPeerVersion("Boost.JSON", BoostVersion()), true);

}  // namespace
