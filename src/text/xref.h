// Cross-reference and variable listing: vlist, vxref, xref (and their printer
// forms lvlist, lvxref, lxref) and vchg, which renames a variable throughout.
#pragma once

namespace kx::text {

void CmdVlist();
void CmdLvlist();
void CmdVxref();
void CmdLvxref();
void CmdXref();
void CmdLxref();
void CmdVchg();

}  // namespace kx::text
