// Host-side state owned by the interpreter shell (part of kx::Interp).
#pragma once
#include <cstdint>
#include <string>

namespace kx {

struct ShellState {
  bool quiet = false;            // -q: no banner, start-up lines or "OK "
  bool english = false;          // --lang en: English messages on the screen
  bool error_printed = false;    // decides the exit status of a batch session
  uint16_t error_handler = 0;    // ErrorHandlerTarget, 0 when none
};

struct ShellHost {
  std::string exe_dir;  // where the executable lives (constants file)
};

}  // namespace kx
