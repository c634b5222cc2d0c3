// Program control and tracing (progctl.cpp).
#pragma once

namespace kx::exec {
// Statement handlers.
void Run();
void Cont();
void Free();
void Tron();
void Troff();
void Stop();
// `end` and the end of the text: files closed, then back to the prompt.
[[noreturn]] void EndStatement();
}  // namespace kx::exec
