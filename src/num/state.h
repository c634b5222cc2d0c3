// State owned by the numeric subsystem (part of the plain image kx::Interp).
#pragma once
#include <cstdint>

#include "base/memmap.h"

namespace kx {

struct NumState {
  uint16_t point = 4;                            // fraction words of every real
  uint16_t word = 540;                           // largest N of a plain long variable
  uint16_t calc_top = memmap::kRemainderCell;    // header of the newest CalcStack entry
  // StackFloor: one slot above the end of the program text (the text sets it).
  uint16_t calc_floor = memmap::kTextArea + 1 + memmap::kValueSlotBytes;
  bool school = false;                           // school mode: fractions, `mod`, graphics y upward
};

}  // namespace kx
