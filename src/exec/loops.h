// Loops and conditionals (loops.cpp): the statement handlers.
#pragma once

namespace kx::exec {
void For();
void Next();
void Cancel();
void While();
void Wend();
void Repeat();
void Until();
void Loop();
void Endloop();
void If();  // also the condition part of `elseif`
void Then();
void Else();
void Elseif();
void Jump();
}  // namespace kx::exec
