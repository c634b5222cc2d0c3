// Host-side state owned by the statement executor (part of kx::Interp).
#pragma once
#include <cstdint>

namespace kx {

struct ExecState {
  uint16_t pp = 0;       // ProgramPointer: data-segment offset of the next token
  bool direct = true;    // direct-mode flag: a direct-mode line (not run/cont) is executing
};

}  // namespace kx
