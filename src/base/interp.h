// The interpreter's state in two parts. `g` is the system's state proper: the
// emulated memory plus one struct per subsystem (each subsystem owns its
// own), plain data that a memory image copies byte for byte. `host` holds
// what belongs to this process only: open streams, the nesting of fetch loops
// on the host stack, what signal handlers post, the executable's directory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/core.h"
#include "base/memmap.h"
#include "platform/memory.h"
#include "shell/state.h"
#include "text/state.h"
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
  NumState num;
  TextState text;
  ExecState exec;
  FlowState flow;
  VarState vars;
  ConsoleState con;
  BuiltinState bi;
  FilesState files;
  GraphicsState gfx;
};
static_assert(std::is_trivially_copyable_v<Interp>, "the system's state is a plain image");
// base/core.h reaches the memory and the number state without the rest.
static_assert(std::is_standard_layout_v<Interp> && offsetof(Interp, mem) == 0 &&
                  offsetof(Interp, num) == kNumStateOffset,
              "Interp begins with the memory and the number state");

struct Host {
  ShellHost shell;
  TextHost text;
  ExecHost exec;
  OutputHost out;
};

extern Interp g;
extern Host host;

}  // namespace kx
