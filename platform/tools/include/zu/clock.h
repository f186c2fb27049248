// clock.h - the millisecond tick counter.
#ifndef UZUJSON_ZU_CLOCK_H_
#define UZUJSON_ZU_CLOCK_H_

#include <cstdint>

namespace zu {

/// Returns a 32-bit millisecond tick count from a monotonic clock; it wraps
/// after about 49.7 days, so take intervals as differences modulo 2^32
/// (`TickDelta`).
[[nodiscard]] std::uint32_t GetTickCount() noexcept;

/// Returns `end - start` modulo 2^32 as a signed 32-bit count of
/// milliseconds, the true interval across a wrap of the counter.
[[nodiscard]] constexpr std::int32_t TickDelta(std::uint32_t start,
                                               std::uint32_t end) noexcept {
  return static_cast<std::int32_t>(end - start);
}

}  // namespace zu

#endif  // UZUJSON_ZU_CLOCK_H_
