// State of the graphics subsystem (part of kx::Interp): the screen
// mode, planes, view port, world window, drawing settings, the graphics text
// settings and the framebuffer itself.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {

// The framebuffer: one byte per pixel (the four plane bits of the pixel),
// row-major over the physical screen, room for the largest screen kept in
// place so that it is part of the plain state. Plane p of a pixel is bit p.
struct Framebuffer {
  static constexpr size_t kMaxPixels = 800 * 600;
  uint8_t px[kMaxPixels];
  uint32_t used = 0;  // width x height of the current mode, 0 before the first

  size_t size() const { return used; }
  bool empty() const { return used == 0; }
  uint8_t* data() { return px; }
  const uint8_t* data() const { return px; }
  uint8_t* begin() { return px; }
  uint8_t* end() { return px + used; }
  const uint8_t* begin() const { return px; }
  const uint8_t* end() const { return px + used; }
  uint8_t& operator[](size_t i) { return px[i]; }
  uint8_t operator[](size_t i) const { return px[i]; }
  void assign(size_t n, uint8_t v) {
    used = uint32_t(std::min(n, kMaxPixels));
    std::fill(px, px + used, v);
  }
  std::vector<uint8_t> Copy() const { return std::vector<uint8_t>(begin(), end()); }
};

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
  Framebuffer pixels;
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
