// State owned by the console subsystem (part of the plain image kx::Interp).
#pragma once
#include <cstdint>

#include "screen/output_state.h"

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
  // Screen editor (console/editor.h).
  bool insert_mode = false;
  // The cell where the current line entry began; entry_y is -1 once its row
  // has scrolled out of the window.
  int entry_x = 0, entry_y = -1;
  // FunctionKeyTable: F1..F10, NUL-terminated strings of at most 15 bytes.
  char function_keys[10][16] = {
      "load \"", "dir \"*.kx\"\x19\r", "auto \x19", "list \x19", "run\x19\r",
      "save \"", "xref ",    "append \"",            "edit\x19\r", "cont\x19\r"};
  int playback_key = -1;  // function key being replayed, or -1
  int playback_pos = 0;   // its next byte
  OutputState out;  // output routing and print (console/output.h)
};

}  // namespace kx
