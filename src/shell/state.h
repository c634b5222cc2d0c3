// The shell's state: the options of the process and its session (part of
// kx::Host; the shell holds nothing of the plain image).
#pragma once
#include <cstdint>
#include <string>

namespace kx {

// The options of this process and its session: never taken from an image.
struct ShellHost {
  bool quiet = false;          // -q: no banner, start-up lines or "OK "
  bool english = false;        // --lang en: English messages on the screen
  std::string exe_dir;         // where the executable lives (constants file)
};

}  // namespace kx
