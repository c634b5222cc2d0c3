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
// A memory image replaced the state, with no fetch loop left on the host
// stack: the host side is made to match it. No evaluation that an `fn` frame
// waits for exists in this process, so such a frame can no longer be returned
// to (and `cont` into it is refused).
void ImageRestored();
// The trace step of the line start step (tracing is on): the line number, or
// the single-step prompt.
void TraceLine();
}  // namespace kx::exec
