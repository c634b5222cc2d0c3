// The print family: `print`/`lprint` with the text form of every kind of
// value, `using(`, `tab(`, `print =`/`lprint =`, and the screen statements
// `locate`, `llocate`, `color`, `cls`, `width`, `console`.
#pragma once
#include <string>

#include "num/value.h"

namespace kx::print {

void PrintStatement();
void LprintStatement();
void GprintStatement();  // `gprint`/`g?`: print to the graphics text destination
void LocateStatement();
void LlocateStatement();
void ColorStatement();
void ClsStatement();
void WidthStatement();
void ConsoleStatement();

// Writes one value as a print item does (numbers with their trailing blank)
// through the OutputMask.
void WriteValue(const Word* v);
// The text of a polynomial (either kind), starting with the sign position,
// without a closing blank; shared with `str(`.
std::string PolyText(const Word* v);

// Back to the defaults after an error or `run` (using off, polynomial letter).
void ResetPrintState();

// Hooks of other subsystems.
inline void (*print_to_data_file)(int n) = nullptr;  // `print #n,` with PP behind the ","
inline void (*graphics_reset_color)() = nullptr;     // `color` without argument
inline void (*graphics_clear)() = nullptr;           // `cls 2`, `cls 3`
inline void (*color_assign)() = nullptr;             // `color =` (graphics)

}  // namespace kx::print
