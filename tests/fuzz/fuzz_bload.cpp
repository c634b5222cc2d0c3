// Fuzz target: the input is a machine-code file. It is loaded with `bload`
// and run with `call`; whatever the code does (faults, loops, wild writes,
// interrupts) must end the call with a message or a return, never reach host
// memory, and leave an interpreter that goes on running lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "shell/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kx;
  static bool init = [] {
    fuzz::StartInScratchDir("kx_fuzz_bload_", {"F.KXB"});
    // A few thousand instructions per input.
    machine::step_budget = 20000;
    return true;
  }();
  (void)init;
  std::FILE* f = std::fopen("F.KXB", "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  text::ClearProgram();
  g.text.variables_bound = false;
  vars::ClearAll();
  exec::ResetRunState();
  g.num.point = 4;
  g.num.word = 540;
  try {
    fuzz::RunLine("x%=1 : y%=2 : z=3 : dim a%(1200), b(3) : bload \"f\", a%(x%, y%, z, b(2))");
    fuzz::RunLine("call a%()");
    fuzz::RunLine("print x%; y%; z; b(2) : call a%(y%, , x%)");
  } catch (const KxExit&) {
    // The routine waited for a key after the end of input.
  }
  return 0;
}
