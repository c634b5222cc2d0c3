// Host-side state of the graphics subsystem (part of kx::Interp): the screen
// mode, planes, view port, world window, drawing settings, the graphics text
// settings and the framebuffer itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct GraphicsState {
  bool active = false;
  int mode = 23;
  int colour_mask = 15;     // usable colours - 1
  int default_colour = 7;
  bool two_level = false;   // modes 0, 20, 800, 820: nonzero colours draw as 15
  uint8_t palette[16] = {};  // attribute-controller palette registers
  uint32_t dac[64] = {};     // colour registers, 0xRRGGBB
  int write_planes = 15, display_planes = 15;
  int width = 640, height = 480;  // the physical screen
  int xmax = 639, ymax = 479;     // largest usable coordinates
  // View port (device pixels, inclusive).
  int vx1 = 0, vy1 = 0, vx2 = 639, vy2 = 479;
  // World window: the rectangle and the scale factors.
  bool window_on = false;
  double wx1 = 0, wy1 = 0, wx2 = 1, wy2 = 1, sx = 1, sy = 1;
  int last_x = 0, last_y = 0;     // last point (device)
  int colour = 7;                 // colour last used by a drawing statement
  // One byte per pixel (the four plane bits of the pixel), row-major over the
  // physical screen. Plane p of a pixel is bit p.
  std::vector<uint8_t> pixels;
  // Graphics text.
  int char_w = 8, char_h = 16, advance = 8, pitch = 20, script_shift = 9;
  bool marks = true;
  int text_colour = 7;
  int tx = 0, ty = 0;             // text cursor, relative to the view port
  uint8_t pending_lead = 0;
  // Bumped by every change of the pixels or the colours (the window redraws).
  uint64_t generation = 0;
};

}  // namespace kx
