// suite.cpp - the list of cases that the libraries' files add as the
// program starts.
#include "suite.h"

namespace zu::perf {

std::vector<PerfCase>& Cases() {
  static std::vector<PerfCase> cases;
  return cases;
}

void AddCase(PerfCase perf_case) { Cases().push_back(std::move(perf_case)); }

std::vector<std::pair<std::string, std::string>>& PeerVersions() {
  static std::vector<std::pair<std::string, std::string>> versions;
  return versions;
}

void AddPeerVersion(std::string library, std::string version) {
  PeerVersions().emplace_back(std::move(library), std::move(version));
}

}  // namespace zu::perf
