// State owned by the variable store (part of the plain image kx::Interp).
#pragma once
#include <cstdint>

#include "base/memmap.h"

namespace kx {

namespace varmap {
// The VariableTable (180 x 21 bytes and the end marker) rounded up to paragraphs.
inline constexpr uint16_t kTableParagraphs =
    (memmap::kVariableEntries * memmap::kVariableEntryBytes + 1 + 15) / 16;
inline constexpr uint16_t kSimpleStart = memmap::kVariableSeg + kTableParagraphs;
// The ScreenShadow (at least 4,960 bytes) sits at the top of conventional
// memory, the VariableArea below it: its top on the default screen. A larger
// screen lowers it (varmap::Top, vars/vars.h).
inline constexpr uint16_t kDefaultTop = memmap::kTopOfMemorySeg - 4960 / 16;
inline constexpr uint16_t kFullParagraphs = 68;  // one ValueSlot
}  // namespace varmap

struct VarState {
  uint16_t simple_free = varmap::kSimpleStart;  // next free paragraph for simple variables
  uint16_t array_base = varmap::kDefaultTop;    // ArrayBase: also the limit of simple blocks
  uint16_t array_free = varmap::kDefaultTop;    // next free paragraph of the ArrayArea
  uint16_t max_word = 540;                      // MaxWord
  bool block_active = false;                    // a `block` statement is in progress
};

}  // namespace kx
