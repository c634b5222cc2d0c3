// Kept apart from the handlers so that they link without the dispatcher.
#include "exec/dispatch.h"
#include "text/commands.h"
#include "text/tokens.h"
#include "text/xref.h"

namespace kx::text {

using namespace tok;

// Ties the program-text commands to their handlers by table C code, the byte the tokenizer stores
// behind kPrefixC.
void RegisterCommands() {
  exec::RegisterCommandC(kCList, CmdList);
  exec::RegisterCommandC(kCLlist, CmdLlist);
  exec::RegisterCommandC(kCNew, CmdNew);
  exec::RegisterCommandC(kCRevive, CmdRevive);
  exec::RegisterCommandC(kCDelete, CmdDelete);
  exec::RegisterCommandC(kCRenum, CmdRenum);
  exec::RegisterCommandC(kCAuto, CmdAuto);
  exec::RegisterCommandC(kCEdit, CmdEdit);
  // The tokenizer reads no line reference behind this code, so a following number arrives as an
  // ordinary literal.
  exec::RegisterCommandC(0x8B, CmdVlist);
  exec::RegisterCommandC(0x8C, CmdLvlist);
  exec::RegisterCommandC(0x89, CmdVxref);
  exec::RegisterCommandC(0x8A, CmdLvxref);
  exec::RegisterCommandC(kCXref, CmdXref);
  exec::RegisterCommandC(kCLxref, CmdLxref);
  // Rewrites the program text, so the handler raises CannotDo while PP is inside it.
  exec::RegisterCommandC(kCVchg, CmdVchg);
}

}  // namespace kx::text
