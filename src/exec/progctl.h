// Program control and tracing (progctl.cpp).
#pragma once

namespace kx::exec {
void RegisterProgramControl();
// `end` and the end of the text: files closed, then back to the prompt.
[[noreturn]] void EndStatement();
}  // namespace kx::exec
