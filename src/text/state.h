// Host-side state owned by the program-text subsystem (part of kx::Interp).
#pragma once
#include <cstdint>

#include "shell/memmap.h"

namespace kx {

struct TextState {
  // Just behind the first byte of the terminating zero word.
  uint16_t text_end = memmap::kTextArea + 1;
  bool links_cached = false;     // some SkipLink may be nonzero
  bool jumps_resolved = false;   // some 0xF4/0xF6 reference exists
  bool variables_bound = false;  // variable references carry entry addresses
  bool labels_valid = false;     // LabelTable matches the text
  bool school = false;           // school mode: 0xE7 lists as "mod"
};

}  // namespace kx
