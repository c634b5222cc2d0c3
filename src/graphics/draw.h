// The sixteen-colour framebuffer and its drawing primitives. Coordinates here
// are device pixels; mapping from program coordinates is the statements' job.
// A pixel holds four plane bits; drawing writes only the planes of the
// write-plane mask.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::gfx {

// Screen modes: true and the settings for a known mode number.
bool ModeKnown(int mode);
// Sets the mode (clears the screen), palette, default colour, planes (the
// colour mask when negative), view port, window, graphics text settings.
void EnterMode(int mode, int write_planes = -1, int display_planes = -1);
// Enters the default mode 23 when graphics mode is off.
void EnsureActive();
// Back to the text screen: the graphics screen is gone.
void Leave();
// `cls 2`: the whole graphics screen to colour 0 (a no-op in text mode).
void ClearScreen();
// The palette and colour registers of the current mode's table.
void ResetPalette();

// The drawn colour for a colour argument (two-level modes draw 15).
int DrawColour(int64_t c);
void SetPixel(int x, int y, int c);  // ignored off the screen
int Pixel(int x, int y);             // 0 off the screen
bool InView(int x, int y);

// A fill pattern: a string of rows, each one byte per plane of the write-plane
// mask (ascending planes, leftmost pixel in the highest bit), repeating.
struct Tile {
  std::string bytes;
  bool Empty() const { return bytes.empty(); }
  int At(int x, int y) const;  // the colour of the pattern at a device pixel
};

// Clipped to the view port. style < 0: solid; else a 16-bit pattern, highest bit first.
void Line(int x1, int y1, int x2, int y2, int c, int style = -1);
void Box(int x1, int y1, int x2, int y2, int c, int style = -1);
void FillBox(int x1, int y1, int x2, int y2, int c, const Tile* tile = nullptr);
// Ellipse outline (or arc between the angles, radians, counter-clockwise from
// the positive x axis) or filled ellipse, clipped to the view port.
void Ellipse(int cx, int cy, int rx, int ry, int c);
void Arc(int cx, int cy, int rx, int ry, int c, double start, double end);
void FillEllipse(int cx, int cy, int rx, int ry, int c, const Tile* tile = nullptr);
// Seed fill inside the view port of the area bounded by `border` pixels.
void Paint(int x, int y, int c, int border, const Tile* tile = nullptr);

// Pixel blocks of `get` and `put`, device corners; TooLarge when empty or over
// 1,076 pixel bytes.
std::string GetBlock(int x1, int y1, int x2, int y2);
void PutBlock(int x, int y, std::string_view block);

// Scrolls the view port contents: dy > 0 upward, dx > 0 to the left; the
// uncovered area becomes colour 0.
void Roll(int dy, int dx);

// The screen as 0xRRGGBB pixels (width x height of the physical screen).
void RenderRGB(uint32_t* out);

}  // namespace kx::gfx
