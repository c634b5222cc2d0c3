// Memory and port access of programs: varptr(, peek( peekw( peeks(, poke
// pokew pokes, defseg on the emulated memory only, inp( and out on an
// emulated port space (a latch per port; ports never written read 0xFF).
#pragma once
#include <cstdint>

namespace kx::builtins {
void InpFn();
void VarptrFn();
void PeekFn();
void PeekwFn();
void PeeksFn();
void OutStatement();
void DefsegStatement();
void PokeStatement();
void PokewStatement();
void PokesStatement();
// The port space as `inp(` and `out` see it (also for machine-code routines).
uint8_t ReadPort(uint16_t port);
void WritePort(uint16_t port, uint8_t value);
}  // namespace kx::builtins
