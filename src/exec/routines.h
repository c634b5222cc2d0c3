// Jumps, subroutines and user routines (routines.cpp).
#pragma once

namespace kx::exec {
void RegisterRoutines();  // installs the evaluator's `fn` operand
// Off: every call takes the general steps (tests compare both ways).
inline bool fast_calls = true;
// Statement handlers.
void Goto();
void Gosub();
void ReturnStatement();
void ValueReturn();        // `=` at the start of a statement
void LocalOutsideEntry();  // `local` anywhere but at routine entry
void Def();
void OnError();
// The evaluator's `fn` operand: entered behind 0xB3, leaves one result.
void FnCall();
}  // namespace kx::exec
