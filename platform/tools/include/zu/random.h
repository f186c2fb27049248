// random.h - the process's pseudo-random generator.
#ifndef UZUJSON_ZU_RANDOM_H_
#define UZUJSON_ZU_RANDOM_H_

#include <cstdint>

namespace zu {

/// Seeds the process's generator from the high-resolution clock, so that each
/// run draws a different sequence. Call it once per run.
void Randomize() noexcept;

/// Seeds the process's generator with a fixed value, for repeatable draws.
void SetRandSeed(std::uint64_t seed) noexcept;

/// Returns a pseudo-random integer uniformly distributed over 0 to
/// `range - 1`, without modulo bias; returns 0 when `range` is not positive.
[[nodiscard]] std::int32_t Random(std::int32_t range) noexcept;

}  // namespace zu

#endif  // UZUJSON_ZU_RANDOM_H_
