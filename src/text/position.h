// Positions of the running program: whether a position belongs to it, and
// which program position a position in text run by `eval(` stands for (the
// line lookup and the item stepper are text/tokens.h).
#pragma once
#include <cstdint>

namespace kx::text {

// Position of the end marker of the text run by `eval(` in the CalcStack slot
// at `slot`, or 0 when the slot holds no such text.
uint16_t EvalTextEnd(uint16_t slot);
// True for a position of the running program: in the program text, or in
// text run by `eval(` from the program.
bool InTextArea(uint16_t pos);
// The program position a position stands for: itself, or for a position in
// text run by `eval(` the continuation behind that `eval(` statement.
uint16_t ProgramPosition(uint16_t pos);

}  // namespace kx::text
