// The interpreter's state in two parts. `g` is the system's state proper: the
// emulated memory plus one struct per subsystem (each subsystem owns its
// own), plain data that a memory image copies byte for byte. `host` holds
// what belongs to this process only: open streams, the nesting of fetch loops
// on the host stack, what signal handlers post, the executable's directory.
#pragma once
#include <cstdint>
#include <type_traits>

#include "platform/memory.h"
#include "base/memmap.h"
#include "shell/state.h"
#include "text/state.h"
#include "num/state.h"
#include "exec/state.h"
#include "exec/flow_state.h"
#include "vars/state.h"
#include "console/state.h"
#include "builtins/state.h"
#include "files/state.h"
#include "graphics/state.h"

namespace kx {

struct Interp {
  Memory mem;
  TextState text;
  NumState num;
  ExecState exec;
  FlowState flow;
  VarState vars;
  ConsoleState con;
  BuiltinState bi;
  FilesState files;
  GraphicsState gfx;
};
static_assert(std::is_trivially_copyable_v<Interp>, "the system's state is a plain image");

struct Host {
  ShellHost shell;
  TextHost text;
  ExecHost exec;
  OutputHost out;
};

extern Interp g;
extern Host host;

// Data-segment access: offsets are the 16-bit addresses stored in the text.
inline uint8_t* DS(uint16_t off) { return g.mem.Bytes() + memmap::kDataBase + off; }
inline uint16_t* DSW(uint16_t off) { return reinterpret_cast<uint16_t*>(DS(off)); }
inline uint16_t DSRd16(uint16_t off) { return uint16_t(DS(off)[0] | DS(off)[1] << 8); }
inline void DSWr16(uint16_t off, uint16_t v) { DS(off)[0] = uint8_t(v); DS(off)[1] = uint8_t(v >> 8); }
inline uint16_t DSOff(const void* p) {
  return uint16_t(static_cast<const uint8_t*>(p) - DS(0));
}
// A paragraph-addressed block (variables, SaveStack, constants).
inline uint8_t* Seg(uint16_t seg) { return g.mem.Bytes() + (uint32_t(seg) << 4); }

}  // namespace kx
