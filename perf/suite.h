// suite.h - the workloads of the perf suite, written once for every library
// through a small adapter per library.
#ifndef UZUJSON_PERF_SUITE_H_
#define UZUJSON_PERF_SUITE_H_

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "heap_counter.h"
#include "workload.h"

namespace zu::perf {

/// One benchmark: a phase ("build", "parse_twitter") run by one library.
/// It is registered as "<phase>/<library>".
struct PerfCase {
  std::string Phase;
  std::string Library;
  std::function<void(benchmark::State&)> Run;
  std::int64_t Iterations = 0;  ///< 0: as many as Google Benchmark chooses
};

/// Returns the cases added so far.
[[nodiscard]] std::vector<PerfCase>& Cases();

/// Adds one case.
void AddCase(PerfCase perf_case);

/// A library's version text for the run's context, by its name.
void AddPeerVersion(std::string library, std::string version);
[[nodiscard]] std::vector<std::pair<std::string, std::string>>& PeerVersions();

/// Iterations of the free workload: each needs a fresh object built
/// outside the timing, so its count is fixed rather than left to the
/// library's own estimate, which would build tens of thousands of objects
/// for a library whose free takes microseconds.
inline constexpr std::int64_t kFreeIterations = 10;

/// Iterations of the removal workload: each removes from a fresh object
/// built outside the timing. The designed way, which rebuilds the name index
/// before each search after a removal, removes only `kRebuildRemovals`
/// members an iteration, and gets fewer iterations.
inline constexpr std::int64_t kRemovalIterations = 10;
inline constexpr std::int64_t kRebuildIterations = 3;
inline constexpr std::int32_t kRebuildRemovals = 20;

/// Times `work` as one iteration of `state` (the cases use manual time, so
/// that only the work itself is timed, not the setup or the cleanup).
template <typename Work>
void TimeIteration(benchmark::State& state, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto end = std::chrono::steady_clock::now();
  state.SetIterationTime(std::chrono::duration<double>(end - start).count());
}

/// Sets the counters of the heap held by an object. Measured once more after
/// the timed iterations, so that the counting stays out of the timing.
inline void ReportHeld(benchmark::State& state, const HeapFigure& held) {
  state.counters["held_bytes"] = static_cast<double>(held.Bytes);
  state.counters["held_blocks"] = static_cast<double>(held.Blocks);
}

// An adapter is a struct of static members that does each workload the way
// its library is meant to be used:
//   kName, kOrder (how it keeps an object's members, see MemberOrder)
//   Doc      owner of a tree; Build() and Parse(input) return one
//   Input    what Parse takes; PrepareInput(text) makes it, untimed
//   Name     a name as Find takes it; MakeName(text) makes it, untimed
//   Build(), Generate(doc), View(generated) -> std::string_view
//   Parse(input), IsParsed(doc), MemberCount(doc), Find(doc, name) -> bool
// A library without Build or Generate (a read-only DOM) leaves them out and
// skips those workloads; its lookups then search the parsed object. One that
// keeps freed memory for reuse has ReleaseCaches(), which gives it back to
// the heap, so that the heap held by an object counts all it needs.
template <typename A>
void ReleaseCaches() {
  if constexpr (requires { A::ReleaseCaches(); }) A::ReleaseCaches();
}

/// Sets the counters of the heap held by the object that `make` returns,
/// with `A`'s caches released first.
template <typename A, typename Make>
void ReportHeldBy(benchmark::State& state, Make&& make) {
  ReleaseCaches<A>();
  ReportHeld(state, MeasureHeld(std::forward<Make>(make)));
}

/// The timed part of a parse workload: parses of `input`, each tree freed
/// outside the timing, then the heap one tree holds and the bytes read.
template <typename A>
void TimeParses(benchmark::State& state, const typename A::Input& input,
                std::size_t text_size) {
  for (auto _ : state) {
    std::optional<typename A::Doc> doc;
    TimeIteration(state, [&] { doc.emplace(A::Parse(input)); });
  }
  ReportHeldBy<A>(state, [&] { return A::Parse(input); });
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(text_size));
}

/// The removal workload ("edit_remove_by_name/<library>"): builds `A`'s
/// object outside the timing, then times `remove(doc, name)` for the first
/// `steps` of `RemovalNames` one after another, each of which must remove
/// one member. Items are removals, so items per second compare the ways
/// whatever their number of steps.
template <typename A, typename Name, typename Remove>
void TimeRemovals(benchmark::State& state, const std::vector<Name>& names,
                  std::int32_t steps, Remove&& remove) {
  for (auto _ : state) {
    typename A::Doc doc = A::Build();
    const std::size_t before = A::MemberCount(doc);
    std::int32_t removed = 0;
    TimeIteration(state, [&] {
      for (std::int32_t i = 0; i < steps; ++i) {
        removed += remove(doc, names[static_cast<std::size_t>(i)]) ? 1 : 0;
      }
    });
    if (removed != steps ||
        A::MemberCount(doc) != before - static_cast<std::size_t>(steps)) {
      state.SkipWithError("a name to remove was not removed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * steps);
}

template <typename A>
concept CanBuild = requires {
  A::Build();
};
template <typename A>
concept CanGenerate = requires(const typename A::Doc& doc) {
  A::Generate(doc);
};

/// Adds every workload that adapter `A` supports.
template <typename A>
void AddLibrary() {
  using Doc = typename A::Doc;
  const std::string library(A::kName);

  if constexpr (CanBuild<A>) {
    AddCase({"build", library, [](benchmark::State& state) {
               for (auto _ : state) {
                 std::optional<Doc> doc;
                 TimeIteration(state, [&] { doc.emplace(A::Build()); });
               }
               ReportHeldBy<A>(state, &A::Build);
               state.SetItemsProcessed(state.iterations() * kMembers);
             }});

    AddCase({"free", library,
             [](benchmark::State& state) {
               for (auto _ : state) {
                 std::optional<Doc> doc(A::Build());
                 TimeIteration(state, [&] { doc.reset(); });
               }
               state.SetItemsProcessed(state.iterations() * kMembers);
             },
             kFreeIterations});
  }

  if constexpr (CanBuild<A> && CanGenerate<A>) {
    AddCase({"generate", library, [](benchmark::State& state) {
               const Doc doc = A::Build();
               if (A::View(A::Generate(doc)) != BenchmarkText(A::kOrder)) {
                 state.SkipWithError("the text differs from the expected one");
                 return;
               }
               std::size_t bytes = 0;
               for (auto _ : state) {
                 std::optional<decltype(A::Generate(doc))> text;
                 TimeIteration(state, [&] { text.emplace(A::Generate(doc)); });
                 bytes = A::View(*text).size();
               }
               state.SetBytesProcessed(state.iterations() *
                                       static_cast<std::int64_t>(bytes));
             }});
  }

  AddCase({"parse", library, [](benchmark::State& state) {
             const std::string& text = BenchmarkText();
             const typename A::Input input = A::PrepareInput(text);
             {
               const Doc doc = A::Parse(input);
               const std::size_t expected =
                   A::kOrder == MemberOrder::kEveryMember
                       ? static_cast<std::size_t>(kMembers)
                       : DistinctNameCount();
               if (!A::IsParsed(doc)) {
                 state.SkipWithError("the benchmark's text did not parse");
                 return;
               }
               if (A::MemberCount(doc) != expected) {
                 state.SkipWithError("the parsed object has other members");
                 return;
               }
             }
             TimeParses<A>(state, input, text.size());
           }});

  AddCase({"lookup", library, [](benchmark::State& state) {
             std::optional<typename A::Input> input;
             std::optional<Doc> doc;
             if constexpr (CanBuild<A>) {
               doc.emplace(A::Build());
             } else {
               input.emplace(A::PrepareInput(BenchmarkText()));
               doc.emplace(A::Parse(*input));
             }
             std::vector<typename A::Name> names;
             for (const std::string& name : LookupNames()) {
               names.push_back(A::MakeName(name));
             }
             std::int32_t found = 0;
             for (const typename A::Name& name : names) {
               found += A::Find(*doc, name) ? 1 : 0;
             }
             if (found != kLookups) {
               state.SkipWithError("a name of the object was not found");
               return;
             }
             for (auto _ : state) {
               TimeIteration(state, [&] {
                 for (const typename A::Name& name : names) {
                   benchmark::DoNotOptimize(A::Find(*doc, name));
                 }
               });
             }
             state.SetItemsProcessed(state.iterations() * kLookups);
           }});

  for (const std::string& stem : AvailableDataFiles()) {
    AddCase({"parse_" + stem, library, [stem](benchmark::State& state) {
               const std::string& text = DataText(stem);
               const typename A::Input input = A::PrepareInput(text);
               if (!A::IsParsed(A::Parse(input))) {
                 state.SkipWithError("the data file did not parse");
                 return;
               }
               TimeParses<A>(state, input, text.size());
             }});
    if constexpr (CanGenerate<A>) {
      AddCase(
          {"generate_" + stem, library, [stem](benchmark::State& state) {
             const typename A::Input input = A::PrepareInput(DataText(stem));
             const Doc doc = A::Parse(input);
             if (!A::IsParsed(doc)) {
               state.SkipWithError("the data file did not parse");
               return;
             }
             std::size_t bytes = 0;
             for (auto _ : state) {
               std::optional<decltype(A::Generate(doc))> text;
               TimeIteration(state, [&] { text.emplace(A::Generate(doc)); });
               bytes = A::View(*text).size();
             }
             state.SetBytesProcessed(state.iterations() *
                                     static_cast<std::int64_t>(bytes));
           }});
    }
  }
}

}  // namespace zu::perf

#endif  // UZUJSON_PERF_SUITE_H_
