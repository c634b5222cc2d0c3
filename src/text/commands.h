// The program-editing commands of keyword table C, as statement handlers:
// entered with the ProgramPointer just behind the command token.
#pragma once
#include <cstdint>

#include "base/interp.h"

namespace kx::text {

// Auto numbering ends (a direct-mode line, Ctrl-C at a proposal).
inline void EndAuto() { g.text.auto_on = false; }
// The CurrentLine: the line of the last error shown.
inline void SetCurrentLine(uint16_t n) { g.text.current_line = n; }
// A running listing stops before its next line (the break handler).
inline void StopListing() { host.text.list_bound = 0; }

void CmdList();
void CmdLlist();
void CmdNew();
void CmdRevive();
void CmdDelete();
void CmdRenum();
void CmdAuto();
void CmdEdit();

}  // namespace kx::text
