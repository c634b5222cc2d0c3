// Host-side state owned by the console subsystem (part of kx::Interp).
#pragma once
#include <cstdint>

#include "console/output_state.h"

namespace kx {

struct ConsoleState {
  // Virtual screen: the cursor, the text window [win_top, win_end) and the
  // attribute of new cells. The cells themselves are the ScreenShadow in memory.
  int x = 0, y = 0;
  int win_top = 0, win_end = 24;   // the last row holds the function-key labels
  bool labels_on = true;
  uint8_t attr = 7;
  uint8_t pending_lead = 0;        // first half of a double-byte character
  // Stream mirror: the last byte emitted was the line end a CR produced, so a
  // following LF must not start another line.
  bool cr_emitted = false;
  OutputState out;  // output routing and print (console/output.h)
};

}  // namespace kx
