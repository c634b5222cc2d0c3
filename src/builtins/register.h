// Start-up registration of the builtins of this directory (called by the shell).
#pragma once

namespace kx::builtins {

void RegisterPoly();     // polynomial functions, `modulus`, the operator hand-over
void RegisterStrings();  // string and packed-value functions, memory and port access
void RegisterBits();     // bit functions
void RegisterSysvals();  // #up #down #left #right posx posy #sys(
// Discarding all variables (run, new, load, ...) resets `modulus` and the peek segment.
void ResetOnClear();

}  // namespace kx::builtins
