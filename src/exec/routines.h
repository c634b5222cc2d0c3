// Jumps, subroutines and user routines (routines.cpp).
#pragma once

namespace kx::exec {
void RegisterRoutines();
// The evaluator's `fn` operand: entered behind 0xB3, leaves one result.
void FnCall();
}  // namespace kx::exec
