// The part of the state image below every subsystem: the emulated memory and
// the number layer's state (point, word, the CalcStack top and floor, school
// mode). The number layer includes this and nothing of the layers above it;
// base/interp.h completes kx::Interp, which begins with these two members.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/memmap.h"
#include "num/state.h"
#include "platform/memory.h"

namespace kx {

struct Interp;
extern Interp g;

// Where the two parts lie in g (base/interp.h checks it): the memory first,
// the number state right behind it.
inline constexpr size_t kNumStateOffset = sizeof(Memory);

inline Memory& Mem() { return *reinterpret_cast<Memory*>(&g); }
// The number layer's own state, g.num. Other layers read it as g.num and
// change it through the number layer's functions.
inline NumState& Num() {
  return *reinterpret_cast<NumState*>(reinterpret_cast<unsigned char*>(&g) + kNumStateOffset);
}

// Data-segment access: offsets are the 16-bit addresses stored in the text.
inline uint8_t* DS(uint16_t off) { return Mem().Bytes() + memmap::kDataBase + off; }
inline uint16_t* DSW(uint16_t off) { return reinterpret_cast<uint16_t*>(DS(off)); }
inline uint16_t DSRd16(uint16_t off) { return uint16_t(DS(off)[0] | DS(off)[1] << 8); }
inline void DSWr16(uint16_t off, uint16_t v) { DS(off)[0] = uint8_t(v); DS(off)[1] = uint8_t(v >> 8); }
inline uint16_t DSOff(const void* p) {
  return uint16_t(static_cast<const uint8_t*>(p) - DS(0));
}
// A paragraph-addressed block (variables, SaveStack, constants).
inline uint8_t* Seg(uint16_t seg) { return Mem().Bytes() + (uint32_t(seg) << 4); }

}  // namespace kx
