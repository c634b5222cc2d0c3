// Machine-code routines: `bload` reads a routine into a short array, `call`
// runs it on the emulated processor (platform/cpu.h) with our memory and our
// DOS and BIOS services (shell/machine_services.h).
//
// The array block, in bytes from its start (routines depend on it byte by byte):
//   0..31    the array header; its first upper bound b1 limits the usable size
//   64..73   CallParameterBlock, written by `bload`
//   128..255 CallArgumentTable: per argument position the offset word, then
//            the segment word of the argument's storage
//   256..    the code, entered at byte 256 with CS the array's paragraph
#pragma once
#include <cstdint>

namespace kx::machine {

inline constexpr uint16_t kParameterBlock = 64;
inline constexpr uint16_t kArgumentTable = 128;
inline constexpr uint16_t kCodeStart = 256;
inline constexpr int kArgumentEntries = (kCodeStart - kArgumentTable) / 4;
// The largest block a routine may use: 32 + 2 * b1 bytes, at most this.
inline constexpr uint32_t kMaxBlockBytes = 65024;

// Instructions a routine may execute before `call` ends it as a runaway
// (some seconds of emulation; the break key stops it earlier).
inline constexpr uint64_t kStepBudget = uint64_t(1) << 25;
// The budget in force (tests and the fuzz target lower it).
inline uint64_t step_budget = kStepBudget;

// `bload name, array [( arguments )]` and `call array [( arguments )]`.
void BloadStatement();
void CallStatement();

}  // namespace kx::machine
