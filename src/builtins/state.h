// Host-side state owned by this subsystem (part of kx::Interp).
#pragma once
#include <cstdint>

namespace kx {

struct BuiltinState {
  // Random generator state s, 1 <= s <= 2^31 - 2; `randomize 4660` gives this.
  uint32_t rnd_seed = 78320620;
};

}  // namespace kx
