// large_object_perf.h - one object of many short distinct names
// (large_object.h) parsed by a library, at three sizes, beside twitter.json:
// "parse_object_100000/<library>" and the like. A library adds its rows with
// one call of AddLargeObjectParses from its own file.
#ifndef UZUJSON_PERF_LARGE_OBJECT_PERF_H_
#define UZUJSON_PERF_LARGE_OBJECT_PERF_H_

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "large_object.h"
#include "suite.h"
#include "workload.h"

namespace zu::perf {

/// The members of the large objects: 10^5, 10^6 and 2^23 (8,388,608, a
/// text of 64 MiB without commas).
inline constexpr std::size_t kLargeObjectSizes[] = {100000, 1000000,
                                                    std::size_t{1} << 23};
/// From this size on a case parses once a repetition: one parse of the
/// largest object takes seconds.
inline constexpr std::size_t kOneParseFrom = 4000000;

/// Returns the text of the first `members` short names, `separator` between
/// members, made once and kept.
[[nodiscard]] const std::string& LargeObjectText(std::size_t members,
                                                 std::string_view separator);

/// Returns the rank of a large-object phase in the suite's order (by size,
/// builds before parses), or -1 for another phase.
[[nodiscard]] std::int64_t LargeObjectPhaseRank(const std::string& phase);

/// Returns A's fastest of three parses of twitter.json in seconds per byte,
/// or 0 without the data file.
template <typename A>
double TwitterSecondsPerByte() {
  const std::vector<std::string>& stems = AvailableDataFiles();
  if (std::find(stems.begin(), stems.end(), "twitter") == stems.end()) {
    return 0;
  }
  const std::string& text = DataText("twitter");
  const typename A::Input input = A::PrepareInput(text);
  double fastest = std::numeric_limits<double>::infinity();
  for (int run = 0; run < 3; ++run) {
    std::optional<typename A::Doc> doc;
    const auto start = std::chrono::steady_clock::now();
    doc.emplace(A::Parse(input));
    const auto end = std::chrono::steady_clock::now();
    if (!A::IsParsed(*doc)) return 0;
    fastest =
        std::min(fastest, std::chrono::duration<double>(end - start).count());
  }
  return fastest / static_cast<double>(text.size());
}

/// Adds adapter A's parses of the large objects, with `separator` between
/// members: "" for a library that reads members without commas, "," for
/// standard JSON. Each parse's tree must hold every member (every name is
/// distinct) and is freed outside the timing. Besides bytes and members per
/// second, `per_byte_vs_twitter` is the time per byte divided by that of
/// A's own parse of twitter.json, measured just before the timed parses.
template <typename A>
void AddLargeObjectParses(std::string_view separator) {
  for (const std::size_t members : kLargeObjectSizes) {
    AddCase({"parse_object_" + std::to_string(members), std::string(A::kName),
             [members, separator](benchmark::State& state) {
               const std::string& text = LargeObjectText(members, separator);
               const typename A::Input input = A::PrepareInput(text);
               const double twitter = TwitterSecondsPerByte<A>();
               double seconds = 0;
               for (auto _ : state) {
                 std::optional<typename A::Doc> doc;
                 const auto start = std::chrono::steady_clock::now();
                 doc.emplace(A::Parse(input));
                 const auto end = std::chrono::steady_clock::now();
                 const double took =
                     std::chrono::duration<double>(end - start).count();
                 state.SetIterationTime(took);
                 seconds += took;
                 if (!A::IsParsed(*doc) || A::MemberCount(*doc) != members) {
                   state.SkipWithError("the object did not parse whole");
                   return;
                 }
               }
               const auto iterations = state.iterations();
               state.SetBytesProcessed(iterations *
                                       static_cast<std::int64_t>(text.size()));
               state.SetItemsProcessed(iterations *
                                       static_cast<std::int64_t>(members));
               if (twitter > 0 && iterations > 0) {
                 const double per_byte = seconds /
                                         static_cast<double>(iterations) /
                                         static_cast<double>(text.size());
                 state.counters["per_byte_vs_twitter"] = per_byte / twitter;
               }
             },
             members >= kOneParseFrom ? 1 : 0});
  }
}

}  // namespace zu::perf

#endif  // UZUJSON_PERF_LARGE_OBJECT_PERF_H_
