// The break key inside long computations (powers with long exponents, the
// square root modulo a prime): the fetch step is not reached until the
// function returns, so these look at the break request between their steps.
#pragma once
#include "base/interp.h"

namespace kx::bi {

// Acts on a pending break request (when breaks are enabled): prints "Break"
// as the fetch step does and unwinds to the command loop. A statement cannot
// resume half-way, so the run state is reset as after an error and `cont` is
// refused.
void PollBreakSlow();
inline void PollBreak() {
  if (host.exec.break_request.load(std::memory_order_relaxed)) [[unlikely]] PollBreakSlow();
}

}  // namespace kx::bi
