// perf_main.cpp - zujson-perf: runs the workloads of uZuJSON and of every peer
// library found at configure time, in one process, phase by phase.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "large_object_perf.h"
#include "suite.h"
#include "workload.h"

namespace {

// Phases run in this order, each for every library before the next phase,
// so that a drift of the machine during the run touches all libraries alike.
constexpr std::string_view kPhaseOrder[] = {"build", "generate", "free",
                                            "parse", "lookup"};
// uZuJSON's standard modes run right after its own, in the same state of the
// heap.
constexpr std::string_view kLibraryOrder[] = {
    "baseline",  "uZuJSON",    "uZuJSON-standard", "uZuJSON-strict",
    "RapidJSON", "Boost.JSON", "nlohmann",         "simdjson"};

template <typename Range>
std::int64_t RankIn(const Range& order, std::string_view name) {
  const auto found = std::find(std::begin(order), std::end(order), name);
  return std::distance(std::begin(order), found);
}

// The phases of the data files come after the benchmark's own, file by file,
// parse before generate.
std::int64_t PhaseRank(const std::string& phase) {
  const std::int64_t fixed = RankIn(kPhaseOrder, phase);
  if (fixed < static_cast<std::int64_t>(std::size(kPhaseOrder))) return fixed;
  const std::vector<std::string>& stems = zu::perf::AvailableDataFiles();
  for (std::size_t i = 0; i < stems.size(); ++i) {
    if (phase == "parse_" + stems[i]) return 100 + 2 * i;
    if (phase == "generate_" + stems[i]) return 101 + 2 * i;
  }
  // The large objects last: their gigabyte of heap comes and goes after the
  // other phases have run.
  const std::int64_t large = zu::perf::LargeObjectPhaseRank(phase);
  if (large >= 0) return 2000 + large;
  return 1000;
}

// What the build loop costs without any library: the draws and the name
// texts, which every library's build pays too.
void AddNamesOnlyCase() {
  zu::perf::AddCase({"build", "baseline", [](benchmark::State& state) {
                       for (auto _ : state) {
                         std::size_t length = 0;
                         zu::perf::TimeIteration(state, [&] {
                           zu::perf::RunBuildLoop(
                               [&](const std::string& name) {
                                 length += name.size();
                                 benchmark::DoNotOptimize(name.data());
                               },
                               [&](const std::string& name, std::int32_t i) {
                                 length += name.size();
                                 benchmark::DoNotOptimize(name.data());
                                 benchmark::DoNotOptimize(i);
                               });
                         });
                         benchmark::DoNotOptimize(length);
                       }
                       state.SetItemsProcessed(state.iterations() *
                                               zu::perf::kMembers);
                     }});
}

void DescribeRun() {
  std::string peers;
  for (const auto& [library, version] : zu::perf::PeerVersions()) {
    if (!peers.empty()) peers += ", ";
    peers += library + " " + version;
  }
  benchmark::AddCustomContext("compiler", UZUJSON_PERF_COMPILER);
  benchmark::AddCustomContext("peers", peers);
  benchmark::AddCustomContext("missing_peers", UZUJSON_PERF_MISSING_PEERS);
  std::string files;
  for (const std::string& stem : zu::perf::AvailableDataFiles()) {
    if (!files.empty()) files += ", ";
    files += stem;
  }
  benchmark::AddCustomContext("data_files", files);

  std::string_view missing = UZUJSON_PERF_MISSING_PEERS;
  if (!missing.empty()) {
    std::cerr << "zujson-perf: not built with " << missing
              << " (not found at configure time); skipping them\n";
  }
  if (zu::perf::DataDir().empty()) {
    std::cerr << "zujson-perf: no data folder (UZUJSON_DATA_DIR); skipping "
                 "the data file workloads\n";
  } else if (zu::perf::AvailableDataFiles().size() < 3) {
    std::cerr << "zujson-perf: some data files are missing from "
              << zu::perf::DataDir() << "; skipping them\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  DescribeRun();
  AddNamesOnlyCase();

  std::vector<zu::perf::PerfCase>& cases = zu::perf::Cases();
  std::stable_sort(
      cases.begin(), cases.end(),
      [](const zu::perf::PerfCase& a, const zu::perf::PerfCase& b) {
        const std::int64_t phase_a = PhaseRank(a.Phase);
        const std::int64_t phase_b = PhaseRank(b.Phase);
        if (phase_a != phase_b) return phase_a < phase_b;
        return RankIn(kLibraryOrder, a.Library) <
               RankIn(kLibraryOrder, b.Library);
      });
  for (const zu::perf::PerfCase& perf_case : cases) {
    const std::string name = perf_case.Phase + "/" + perf_case.Library;
    benchmark::internal::Benchmark* registered =
        benchmark::RegisterBenchmark(name.c_str(), perf_case.Run);
    registered->UseManualTime()->Unit(benchmark::kMillisecond);
    if (perf_case.Iterations > 0) registered->Iterations(perf_case.Iterations);
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
