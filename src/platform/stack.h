// How much of the host stack is left: recursive descent over program text
// (nested expressions in a stored line, eval of text) stops with a message
// before the host stack runs out.
#pragma once
#include <cstdint>

namespace kx::platform {

// Lowest address the calling thread's stack may grow to, plus a reserve for
// raising and reporting an error from there; 0 when it cannot be known.
uintptr_t StackFloorAddress();

// StackFloorAddress() of the main thread, taken at start-up.
extern const uintptr_t main_stack_floor;

// True when the frame calling this (on the main thread) lies below the reserve.
inline bool StackNearlyFull() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < main_stack_floor;
}

}  // namespace kx::platform
