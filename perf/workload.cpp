// workload.cpp - the benchmark's names and texts, made independently of every
// library under measurement.
#include "workload.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace zu::perf {
namespace {

// Both strings go into the text verbatim. That works because names are ASCII letters and digits
// and Value already carries its own quotes.
struct Member {
  std::string Name;
  std::string Value;  // the member's JSON text: a quoted string or digits
};

// The benchmark object's members in list order.
std::vector<Member> ListMembers() {
  std::vector<Member> members;
  members.reserve(kMembers);
  const std::vector<std::int32_t>& numbers = DrawnNumbers();
  // Each drawn number yields two neighbouring members, string first, in the order RunBuildLoop
  // adds them. If draw 3 were 42, the pair would be "param42":"param42" and "int42":3, at
  // positions 6 and 7.
  for (std::int32_t i = 0; i < kIterations; ++i) {
    const std::string digits = zu::IntToStr(numbers[i]);
    members.push_back({"param" + digits, "\"param" + digits + "\""});
    members.push_back({"int" + digits, zu::IntToStr(i)});
  }
  return members;
}

// Adds no whitespace and escapes nothing, so callers must pass names and values that are already
// valid inside JSON.
std::string WriteObject(const std::vector<Member>& members) {
  std::string text = "{";
  for (const Member& member : members) {
    // The opening brace alone makes the size 1, so a larger size means a member has already been
    // written and needs a comma before the next.
    if (text.size() > 1) text += ',';
    text += '"';
    text += member.Name;
    text += "\":";
    text += member.Value;
  }
  text += '}';
  return text;
}

std::string MakeText(MemberOrder order) {
  std::vector<Member> members = ListMembers();
  if (order == MemberOrder::kEveryMember) return WriteObject(members);
  std::vector<Member> first_of_each;
  std::set<std::string> seen;
  for (Member& member : members) {
    // The set stores its own copy of the name, so the member can be moved from afterwards. A
    // repeated name fails to insert and its later member is dropped.
    if (seen.insert(member.Name).second) {
      first_of_each.push_back(std::move(member));
    }
  }
  if (order == MemberOrder::kSortedByName) {
    // No two names are equal here, so the unstable sort still has one possible result. Comparison
    // is by character, not by number: "int10" precedes "int9", and "int" names precede "param"
    // names.
    std::sort(first_of_each.begin(), first_of_each.end(),
              [](const Member& a, const Member& b) { return a.Name < b.Name; });
  }
  return WriteObject(first_of_each);
}

constexpr std::string_view kDataFiles[] = {"twitter", "citm_catalog", "canada"};

std::filesystem::path DataPath(std::string_view stem) {
  return std::filesystem::path(std::string(DataDir())) /
         (std::string(stem) + ".json");
}

}  // namespace

// Drawn once on the first call and then kept. That first call reseeds the generator, which matters
// to callers that seed it themselves.
const std::vector<std::int32_t>& DrawnNumbers() {
  static const std::vector<std::int32_t> numbers = [] {
    std::vector<std::int32_t> drawn;
    drawn.reserve(kIterations);
    // The same draws as RunBuildLoop: one per iteration from the same seed.
    // The generate workload compares each library's text with the one made
    // from these numbers, so a drift between the two would show at once.
    zu::SetRandSeed(kNameSeed);
    for (std::int32_t i = 0; i < kIterations; ++i) {
      drawn.push_back(zu::Random(kRandomRange));
    }
    return drawn;
  }();
  return numbers;
}

std::size_t DistinctNameCount() {
  const std::vector<std::int32_t>& numbers = DrawnNumbers();
  const std::set<std::int32_t> distinct(numbers.begin(), numbers.end());
  // "param" and "int" names never meet, so each number gives two names.
  return 2 * distinct.size();
}

// Each text is made on first request. Map elements stay in place when others are added, so
// returned references remain valid.
const std::string& BenchmarkText(MemberOrder order) {
  static std::map<MemberOrder, std::string> texts;
  auto found = texts.find(order);
  if (found == texts.end()) {
    found = texts.emplace(order, MakeText(order)).first;
  }
  return found->second;
}

const std::vector<std::string>& LookupNames() {
  static const std::vector<std::string> names = [] {
    // Fetched before seeding: a first call to DrawnNumbers would otherwise reseed and advance the
    // generator, changing the names picked below.
    const std::vector<std::int32_t>& numbers = DrawnNumbers();
    std::vector<std::string> picked;
    picked.reserve(kLookups);
    zu::SetRandSeed(kLookupSeed);
    for (std::int32_t k = 0; k < kLookups; ++k) {
      const std::int32_t position = zu::Random(kMembers);
      // Undoes the pairing of ListMembers: position 7 gives numbers[3] and, being odd, the "int"
      // name. Names may repeat here.
      const std::string digits = zu::IntToStr(numbers[position / 2]);
      picked.push_back((position % 2 == 0 ? "param" : "int") + digits);
    }
    return picked;
  }();
  return names;
}

const std::vector<std::string>& RemovalNames() {
  static const std::vector<std::string> names = [] {
    const std::vector<std::int32_t>& numbers = DrawnNumbers();
    std::vector<std::string> picked;
    std::set<std::string> seen;
    zu::SetRandSeed(kRemovalSeed);
    // Counts accepted names rather than draws, since repeats are skipped. It ends only if the
    // object has at least kRemovals distinct names.
    while (static_cast<std::int32_t>(picked.size()) < kRemovals) {
      const std::int32_t position = zu::Random(kMembers);
      const std::string digits = zu::IntToStr(numbers[position / 2]);
      std::string name = (position % 2 == 0 ? "param" : "int") + digits;
      if (seen.insert(name).second) picked.push_back(std::move(name));
    }
    return picked;
  }();
  return names;
}

std::string_view DataDir() { return UZUJSON_PERF_DATA_DIR; }

const std::vector<std::string>& AvailableDataFiles() {
  static const std::vector<std::string> found = [] {
    std::vector<std::string> stems;
    // An empty folder would turn the paths into bare file names, looked up in the working
    // directory.
    if (DataDir().empty()) return stems;
    for (std::string_view stem : kDataFiles) {
      std::error_code error;
      // With the error_code overload, a missing or unreadable path counts as absent instead of
      // throwing.
      if (std::filesystem::is_regular_file(DataPath(stem), error)) {
        stems.emplace_back(stem);
      }
    }
    return stems;
  }();
  return found;
}

const std::string& DataText(const std::string& stem) {
  static std::map<std::string, std::string> texts;
  auto found = texts.find(stem);
  if (found == texts.end()) {
    // Binary mode keeps the bytes unchanged, so text sizes match the file. A failed open throws
    // before anything is stored, so a later call tries again.
    std::ifstream file(DataPath(stem), std::ios::binary);
    if (!file)
      throw std::runtime_error("cannot read " + DataPath(stem).string());
    std::string text((std::istreambuf_iterator<char>(file)),
                     std::istreambuf_iterator<char>());
    found = texts.emplace(stem, std::move(text)).first;
  }
  return found->second;
}

}  // namespace zu::perf
