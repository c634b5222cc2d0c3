// Positions in the program text: which line a position belongs to, whether it
// belongs to the running program, and stepping over one stored item.
#pragma once
#include <cstdint>

namespace kx::text {

// True for a position of the running program: in the program text, or in
// text run by `eval(` from the program.
bool InTextArea(uint16_t pos);
// The program position a position stands for: itself, or for a position in
// text run by `eval(` the continuation behind that `eval(` statement.
uint16_t ProgramPosition(uint16_t pos);
// Number of the line whose header lies at or before pos in the TextArea.
uint16_t LineOf(uint16_t pos);
// Step over one token whose first byte is at pos: the position behind it.
uint16_t StepToken(uint16_t pos);

}  // namespace kx::text
