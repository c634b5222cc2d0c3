// The window that shows the graphics screen. Without a display (or with
// KALRIX_VIDEO=none, or a build without SDL2) every call is a no-op and the
// interpreter runs headless on its framebuffer.
#pragma once
#include <cstdint>

namespace kx::platform::video {

// Fills `out` (room for 800 x 600) with 0xRRGGBB pixels and sets the size.
using Renderer = void (*)(uint32_t* out, int& width, int& height);
void SetRenderer(Renderer r);

// Opens (or raises) the window for a graphics screen; false when headless.
bool Show();
// Hides the window (back to the text screen).
void Hide();
bool Visible();
// Redraws when the picture changed and a frame period has passed since the
// last redraw (force: now). Cheap enough to call after every drawing statement.
void Present(uint64_t generation, bool force = false);
// Handles window events; keys typed into the window are queued.
void Pump();
// While input is awaited: events, and a redraw when the window was uncovered.
void Idle();
// The next queued key as the terminal back end delivers it (text as
// Shift-JIS bytes, editing keys as control codes, F1..F10 as 0x100 + n), or -1.
int TakeKey();

}  // namespace kx::platform::video
