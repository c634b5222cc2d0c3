// The program-editing commands of keyword table C, as statement handlers:
// entered with the ProgramPointer just behind the command token.
#pragma once

namespace kx::text {

void CmdList();
void CmdLlist();
void CmdNew();
void CmdRevive();
void CmdDelete();
void CmdRenum();
void CmdAuto();
void CmdEdit();

}  // namespace kx::text
