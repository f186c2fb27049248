// workload.h - the work that every library in the perf suite does: the
// benchmark's members, its text, the names looked up and the data files.
#ifndef UZUJSON_PERF_WORKLOAD_H_
#define UZUJSON_PERF_WORKLOAD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zu/random.h"
#include "zu/text.h"

namespace zu::perf {

/// The benchmark's build loop: 50,001 iterations of two members each.
inline constexpr std::int32_t kIterations = 50001;
inline constexpr std::int32_t kMembers = 2 * kIterations;
/// Each iteration draws a number from 0 to 9,999,998.
inline constexpr std::int32_t kRandomRange = 9999999;
/// Names looked up per iteration of the lookup workload.
inline constexpr std::int32_t kLookups = 1001;
/// Members removed by name per iteration of the removal workload.
inline constexpr std::int32_t kRemovals = 1000;
/// Fixed seeds, so that every library and every run sees the same names.
inline constexpr std::uint64_t kNameSeed = 20240601;
inline constexpr std::uint64_t kLookupSeed = 7;
inline constexpr std::uint64_t kRemovalSeed = 11;

/// Runs the benchmark's build loop: seeds the generator with `kNameSeed`,
/// then in each iteration i draws N, calls `add_string("param" N)` and
/// `add_number("int" N, i)`. The draws and the name texts are made exactly
/// as zujson-bench makes them, so every library pays the same for them.
template <typename AddString, typename AddNumber>
void RunBuildLoop(AddString&& add_string, AddNumber&& add_number) {
  zu::SetRandSeed(kNameSeed);
  std::string text;
  for (std::int32_t i = 0; i < kIterations; ++i) {
    const std::int32_t random_number = zu::Random(kRandomRange);
    text = "param" + zu::IntToStr(random_number);
    add_string(text);
    text = "int" + zu::IntToStr(random_number);
    add_number(text, i);
  }
}

/// Returns the numbers the build loop draws, in order.
[[nodiscard]] const std::vector<std::int32_t>& DrawnNumbers();

/// Returns the number of distinct member names of the built object.
[[nodiscard]] std::size_t DistinctNameCount();

/// How a library keeps the members of an object, which decides the text it
/// writes for the benchmark's object.
enum class MemberOrder {
  kEveryMember,      ///< every member, repeated names too, in list order
  kFirstOfEachName,  ///< the first member of each name, in list order
  kSortedByName,     ///< the first member of each name, names in byte order
};

/// Returns the compact text of the benchmark's object as a library that
/// keeps its members by `order` writes it. Made here from the drawn numbers,
/// independently of every library; `kEveryMember` is the text that
/// zujson-bench generates and the text every library parses.
[[nodiscard]] const std::string& BenchmarkText(
    MemberOrder order = MemberOrder::kEveryMember);

/// Returns the 1,001 names that the lookup workload searches, drawn with
/// `kLookupSeed` from the positions of the built object.
[[nodiscard]] const std::vector<std::string>& LookupNames();

/// Returns the 1,000 distinct names that the removal workload removes, one
/// after another, drawn with `kRemovalSeed` from the positions of the built
/// object.
[[nodiscard]] const std::vector<std::string>& RemovalNames();

/// Returns the data files found in the data folder, of twitter.json,
/// citm_catalog.json and canada.json, by their stem ("twitter").
[[nodiscard]] const std::vector<std::string>& AvailableDataFiles();

/// Returns the data folder the suite was built with; empty when none.
[[nodiscard]] std::string_view DataDir();

/// Returns the contents of the data file of `stem`, read once and kept.
[[nodiscard]] const std::string& DataText(const std::string& stem);

}  // namespace zu::perf

#endif  // UZUJSON_PERF_WORKLOAD_H_
