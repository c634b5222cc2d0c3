// Placeholder until the dispatcher lands.
#include "exec/dispatch.h"
#include "shell/errors.h"
namespace kx::exec {
void ExecuteFrom(uint16_t) { Raise(Msg::Syntax); }
}  // namespace kx::exec
