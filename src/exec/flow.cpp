// One registration point for the statements of loops, routines, program
// control, data and input.
#include "exec/flow.h"

#include "exec/loops.h"
#include "exec/progctl.h"
#include "exec/routines.h"
#include "exec/data.h"

namespace kx::exec {

void RegisterFlow() {
  RegisterLoops();
  RegisterRoutines();
  RegisterProgramControl();
  vars::RegisterData();
}

}  // namespace kx::exec
