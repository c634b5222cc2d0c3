// State owned by the interpreter shell: ShellState is part of kx::Interp,
// ShellHost of kx::Host.
#pragma once
#include <cstdint>
#include <string>

namespace kx {

struct ShellState {
  uint16_t error_handler = 0;    // ErrorHandlerTarget, 0 when none
};

// The options of this process and its session: never taken from an image.
struct ShellHost {
  bool quiet = false;          // -q: no banner, start-up lines or "OK "
  bool english = false;        // --lang en: English messages on the screen
  bool error_printed = false;  // decides the exit status of a batch session
  std::string exe_dir;         // where the executable lives (constants file)
};

}  // namespace kx
