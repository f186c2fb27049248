// random.cpp - the process's pseudo-random generator (SplitMix64).
#include "zu/random.h"

#include <chrono>

namespace zu {
namespace {

// Like the run-time library's generator, one process-wide state; the JSON
// library itself never draws.
std::uint64_t g_state = 0x9E3779B97F4A7C15ull;

std::uint64_t Next() noexcept {
  std::uint64_t z = (g_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

void Randomize() noexcept {
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch();
  g_state = static_cast<std::uint64_t>(now.count());
}

void SetRandSeed(std::uint64_t seed) noexcept { g_state = seed; }

std::int32_t Random(std::int32_t range) noexcept {
  if (range <= 0) return 0;
  const auto bound = static_cast<std::uint64_t>(range);
  // Rejection keeps the draw uniform: 2^64 is not a multiple of the bound,
  // so the top partial block of values is thrown away.
  const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % bound);
  std::uint64_t draw = Next();
  while (draw >= limit) draw = Next();
  return static_cast<std::int32_t>(draw % bound);
}

}  // namespace zu
