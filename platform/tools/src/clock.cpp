// clock.cpp - the millisecond tick counter.
#include "zu/clock.h"

#include <chrono>

namespace zu {

std::uint32_t GetTickCount() noexcept {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now);
  // The low 32 bits: the counter wraps like the system tick count.
  return static_cast<std::uint32_t>(ms.count());
}

}  // namespace zu
