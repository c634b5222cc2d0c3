// The graphics statements and functions, and the hooks of the print
// statements and the text commands.
#pragma once
#include <cstdint>

#include "num/value.h"

namespace kx::gfx {

// Installs the hooks of the print statements, the output and the window.
void RegisterGraphics();

// Statement handlers (gsave and gload: graphics/picture.h).
void ViewStatement();
void WindowStatement();
void ScreenStatement();
void LineStatement();
void PsetStatement();
void CircleStatement();
void PaintStatement();
void CopyStatement();
void PutStatement();
void GprintStatement();
void GlocateStatement();
void GsizeStatement();
void GcolorStatement();
void RollStatement();
// Function handlers.
void DotFn();
void MapxFn();
void MapyFn();
void GposxFn();
void GposyFn();
void GetFn();

// A coordinate, radius or colour argument as a number: integers as they are,
// reals rounded half away from zero, both clamped to -10000..10000;
// BadParameter for any other kind.
int CoordValue(const Word* v);
// A window coordinate or angle as a host real; BadParameter for non-numbers.
double RealValue(const Word* v, bool allow_rational);

// Shows the screen in the window when the picture changed (at a frame rate).
void Present(bool force = false);
// Opens the window for a graphics screen when a display is there.
void ShowScreen();
// With a window open, every line start of a running program also keeps the
// window current (a program that computes long after drawing).
void KeepWindowCurrent();

}  // namespace kx::gfx
