// State owned by this subsystem (part of the plain image kx::Interp).
#pragma once
#include <cstdint>

namespace kx {

struct BuiltinState {
  // `modulus`: 0, or a prime below 65536 that new polynomials are reduced by.
  uint16_t modulus = 0;
  // Segment used by peek/poke and their word and string forms (`defseg`).
  uint16_t peek_seg = 0xFF00;
  // Emulated I/O port space: `out` latches a byte, `inp(` reads the latch.
  // Ports never written read 0xFF, as an undriven bus does. The latches hold
  // the complement, so the start state is the zero of static storage and
  // start-up writes none of these 64 KB.
  uint8_t port_complement[65536];
  // Random generator state s, 1 <= s <= 2^31 - 2; `randomize 4660` gives this.
  uint32_t rnd_seed = 78320620;
};

}  // namespace kx
