// Kept apart from the handlers so that they link without the dispatcher.
#include "exec/dispatch.h"
#include "text/commands.h"
#include "text/tokens.h"

namespace kx::text {

void RegisterCommands() {
  exec::RegisterCommandC(kCList, CmdList);
  exec::RegisterCommandC(kCLlist, CmdLlist);
  exec::RegisterCommandC(kCNew, CmdNew);
  exec::RegisterCommandC(kCRevive, CmdRevive);
  exec::RegisterCommandC(kCDelete, CmdDelete);
  exec::RegisterCommandC(kCRenum, CmdRenum);
  exec::RegisterCommandC(kCAuto, CmdAuto);
}

}  // namespace kx::text
