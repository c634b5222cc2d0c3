#include "builtins/breaks.h"

#include "exec/dispatch.h"
#include "base/errors.h"

namespace kx::bi {

void PollBreakSlow() {
  if (!g.exec.break_enabled) return;  // the fetch step drops the request
  try {
    exec::Break();
  } catch (const KxToLoop&) {
    exec::ResetRunState();
    throw;
  }
}

}  // namespace kx::bi
