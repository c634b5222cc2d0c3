// One wiring point for the hooks of routines, data and input.
#include "exec/flow.h"

#include "exec/routines.h"
#include "exec/data.h"

namespace kx::exec {

void RegisterFlow() {
  RegisterRoutines();
}

}  // namespace kx::exec
