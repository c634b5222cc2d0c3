// State owned by the program-text subsystem (part of the plain image kx::Interp).
#pragma once
#include <csignal>
#include <cstdint>

#include "base/memmap.h"

namespace kx {

struct TextState {
  // Just behind the first byte of the terminating zero word.
  uint16_t text_end = memmap::kTextArea + 1;
  bool links_cached = false;     // some SkipLink may be nonzero
  bool jumps_resolved = false;   // some 0xF4/0xF6 reference exists
  bool variables_bound = false;  // variable references carry entry addresses
  bool labels_valid = false;     // LabelTable matches the text

  // Bytes of the last Tokenize's result in the TokenBuffer, from the link
  // word through the 0x0D.
  uint16_t token_length = 0;

  uint16_t current_line = 0;  // CurrentLine: last line entered, or of the last error
  bool auto_on = false;       // auto numbering
  uint16_t auto_last = 0;     // last line entered; the proposal is this + 10
  uint16_t auto_next = 10;    // the number the next auto turn proposes
  uint8_t auto_column = 8;    // cursor column behind a proposed number
};

// Host side: the highest line number a running listing still prints; the
// break handler sets it to 0 asynchronously.
struct TextHost {
  volatile std::sig_atomic_t list_bound = 0;
};

// Services of other subsystems that the text commands call when present.
// Kept outside Interp: function pointers must never be frozen into an image.
struct TextHooks {
  void (*reset_run_state)() = nullptr;     // stacks, StopPoint, read position ...
  void (*clear_error_handler)() = nullptr; // ErrorHandlerTarget = none
  void (*close_files)() = nullptr;         // data and redirection files
  void (*clear_variables)() = nullptr;
  void (*default_precision)() = nullptr;   // word 540, point 4
  void (*trace_off)() = nullptr;
  void (*leave_graphics)() = nullptr;      // back to the text screen
  void (*printer_on)() = nullptr;          // llist: add the printer to the OutputMask
  void (*printer_off)() = nullptr;
  void (*list_delay)() = nullptr;          // pace of listing, once per line
  bool (*list_key_check)() = nullptr;      // listing keyboard check; true = stop
  // Command-loop entries; both are expected not to return. When absent (or
  // when they return) the command simply returns to its caller.
  void (*prompt_entry)() = nullptr;        // "OK " and the loop
  void (*silent_entry)() = nullptr;        // the loop without a prompt
};

inline TextHooks text_hooks;

}  // namespace kx
