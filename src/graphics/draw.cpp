/*
 * Draws into a framebuffer of one byte per pixel kept in g.gfx, the low four bits being the
 * planes. EnterMode sizes the buffer and sets masks, palette and view port, so it has to run
 * before anything is drawn. Shapes are broken into points and horizontal runs that are clipped to
 * the view port and end in Plot, which honours the write planes; PutBlock and Roll write the
 * pixels directly. Changes raise a generation counter through Touch. RenderRGB finally maps pixels
 * through the display planes, the palette and the colour registers.
 */
#include "graphics/draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/text.h"
#include "base/errors.h"
#include "base/interp.h"

namespace kx::gfx {
namespace {

GraphicsState& G() { return g.gfx; }

struct ModeInfo {
  int base;         // mode number below 800
  int colours;      // usable colours
  int def_colour;
  char table;       // palette table
  bool short_rows;  // 5/6 of the screen height usable
};

// Each row serves two mode numbers, the base at 640x480 and base + 800 at 800x600.
constexpr ModeInfo kModes[] = {
    {0, 16, 15, 'A', true},  {1, 8, 7, 'B', true},   {2, 8, 7, 'B', true},
    {3, 16, 15, 'C', true},  {20, 16, 15, 'A', false}, {21, 8, 7, 'D', false},
    {22, 8, 7, 'D', false}, {23, 16, 7, 'E', false},
};

// Mode 803 is looked up as 3. A number in a gap, such as 10 or 810, passes the range test but
// matches no row and gives nullptr.
const ModeInfo* Find(int mode) {
  int base = mode >= 800 ? mode - 800 : mode;
  if (mode < 0 || (mode >= 24 && mode < 800) || mode > 823) return nullptr;
  for (const ModeInfo& m : kModes)
    if (m.base == base) return &m;
  return nullptr;
}

// Fills all 16 entries with six-bit indexes into the colour registers. Eight-colour tables set the
// upper half to 0, and table 'A' gives every non-zero pixel the same entry.
void LoadTable(char t, uint8_t* p) {
  static const uint8_t kC[16] = {0x00, 0x09, 0x24, 0x2D, 0x3A, 0x3B, 0x3E, 0x3F,
                                 0x38, 0x01, 0x04, 0x05, 0x02, 0x03, 0x06, 0x07};
  static const uint8_t kB[8] = {0x00, 0x01, 0x04, 0x05, 0x02, 0x03, 0x06, 0x07};
  for (int i = 0; i < 16; ++i) {
    switch (t) {
      case 'A': p[i] = i ? 0x07 : 0x00; break;
      case 'B': p[i] = i < 8 ? kB[i] : 0; break;
      case 'C': p[i] = kC[i]; break;
      case 'D': p[i] = i < 8 ? uint8_t(i) : 0; break;
      default: p[i] = i < 8 ? uint8_t(i) : uint8_t(0x38 + i - 8); break;
    }
  }
}

// The standard 64-colour set of the six-bit palette values (rgbRGB).
uint32_t DefaultDac(int v) {
  // Each channel adds 0xAA for its high bit and 0x55 for its low bit, 0xFF for both. The value
  // 0x14 has bits 2 and 4 set and gives 0xAA5500.
  auto level = [&](int hi, int lo) { return ((v >> hi) & 1) * 0xAA + ((v >> lo) & 1) * 0x55; };
  return uint32_t(level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3));
}

void Touch() { ++G().generation; }

// Has no bounds check, so callers clip first. Planes outside the mask keep their bits: pixel 1010
// drawn with colour 0101 under mask 0011 becomes 1001.
inline void Plot(int x, int y, int c) {
  auto& s = G();
  uint8_t& p = s.pixels[size_t(y) * size_t(s.width) + size_t(x)];
  p = uint8_t((p & ~s.write_planes) | (c & s.write_planes));
}
// Plot inside the view port only.
inline void PlotView(int x, int y, int c) {
  auto& s = G();
  if (x >= s.vx1 && x <= s.vx2 && y >= s.vy1 && y <= s.vy2) Plot(x, y, c);
}

// Horizontal run [xa, xb] on row y, clipped to the view port.
void Span(int xa, int xb, int y, int c, const Tile* tile) {
  auto& s = G();
  if (y < s.vy1 || y > s.vy2) return;
  // The ends are put in order before clipping; a run entirely outside the view port then has xa >
  // xb and the loop draws nothing.
  if (xa > xb) std::swap(xa, xb);
  xa = std::max(xa, s.vx1);
  xb = std::min(xb, s.vx2);
  for (int x = xa; x <= xb; ++x) Plot(x, y, tile ? tile->At(x, y) : c);
}

// Midpoint ellipse: calls quad(dx, dy) for every outline offset of the first
// quadrant (dx, dy >= 0), each once.
template <class F>
void EllipsePoints(int rx, int ry, F quad) {
  // Without this branch a zero radius would make the squared terms vanish and the stepping below
  // meaningless. Two zero radii give the single point (0, 0).
  if (rx == 0 || ry == 0) {
    // Degenerate: a straight run along the other axis.
    if (rx == 0) for (int y = 0; y <= ry; ++y) quad(0, y);
    else for (int x = 0; x <= rx; ++x) quad(x, 0);
    return;
  }
  // px and py track 2*b2*x and 2*a2*y. While px < py the outline is flatter than 45 degrees and x
  // advances at every point; afterwards y does. The sign of p tells whether the other coordinate
  // moves too. The second region's start value is computed in double because a2 * b2 can exceed
  // 64-bit signed range for radii near 65,535.
  const int64_t a2 = int64_t(rx) * rx, b2 = int64_t(ry) * ry;
  int64_t x = 0, y = ry;
  int64_t px = 0, py = 2 * a2 * y;
  // Region 1: slope above -1.
  int64_t p = b2 - a2 * ry + a2 / 4;
  while (px < py) {
    quad(int(x), int(y));
    ++x;
    px += 2 * b2;
    if (p < 0) {
      p += b2 + px;
    } else {
      --y;
      py -= 2 * a2;
      p += b2 + px - py;
    }
  }
  // Region 2.
  p = int64_t(double(b2) * (double(x) + 0.5) * (double(x) + 0.5) + double(a2) * double(y - 1) * double(y - 1) -
              double(a2) * double(b2));
  // Runs down to y = 0 inclusive, so every row gets at least one point, which FillEllipse relies
  // on. Radii of 1 and 1 yield (0, 1) from the first loop and (1, 0) from this one.
  while (y >= 0) {
    quad(int(x), int(y));
    --y;
    py -= 2 * a2;
    if (p > 0) {
      p += a2 - py;
    } else {
      ++x;
      px += 2 * b2;
      p += a2 - py + px;
    }
  }
}

}  // namespace

bool ModeKnown(int mode) { return Find(mode) != nullptr; }

void ResetPalette() {
  auto& s = G();
  const ModeInfo* m = Find(s.mode);
  LoadTable(m ? m->table : 'E', s.palette);
  for (int v = 0; v < 64; ++v) s.dac[v] = DefaultDac(v);
  Touch();
}

// The mode is checked before any state is touched, so an unknown number leaves the current screen
// as it was.
void EnterMode(int mode, int write_planes, int display_planes) {
  const ModeInfo* m = Find(mode);
  if (!m) Raise(Msg::BadParameter);
  auto& s = G();
  s.mode = mode;
  s.colour_mask = m->colours - 1;
  s.default_colour = m->def_colour;
  s.two_level = m->table == 'A';
  s.width = mode >= 800 ? 800 : 640;
  s.height = mode >= 800 ? 600 : 480;
  s.xmax = s.width - 1;
  // Short modes use 400 of 480 rows (ymax 399) or 500 of 600 (ymax 499). The pixel buffer still
  // covers the full height, since RenderRGB outputs all of it.
  s.ymax = (m->short_rows ? s.height * 5 / 6 : s.height) - 1;
  // Planes the mode lacks are masked off: a mask of 10 in an eight-colour mode leaves 2.
  s.write_planes = write_planes < 0 ? s.colour_mask : (write_planes & s.colour_mask);
  s.display_planes = display_planes < 0 ? s.colour_mask : (display_planes & s.colour_mask);
  s.pixels.assign(size_t(s.width) * size_t(s.height), 0);
  // Has to follow the assignment of s.mode, from which ResetPalette picks its table.
  ResetPalette();
  s.colour = s.default_colour;
  s.vx1 = 0, s.vy1 = 0, s.vx2 = s.xmax, s.vy2 = s.ymax;
  s.window_on = false;
  s.last_x = s.last_y = 0;
  s.active = true;
  ResetText();
  Touch();
  ShowScreen();
}

void EnsureActive() {
  if (!G().active) EnterMode(23);
}

void Leave() {
  auto& s = G();
  if (!s.active) return;
  s.active = false;
  std::fill(s.pixels.begin(), s.pixels.end(), 0);
  Touch();
}

void ClearScreen() {
  auto& s = G();
  if (!s.active) return;
  std::fill(s.pixels.begin(), s.pixels.end(), 0);
  Touch();
}

// Only the low four bits count, so 16 draws as 0 and -1 as 15. In a two-level mode any non-zero
// result becomes 15, setting all planes.
int DrawColour(int64_t c) {
  int v = int(c & 15);
  return G().two_level && v ? 15 : v;
}

void SetPixel(int x, int y, int c) {
  auto& s = G();
  // The limit is the usable area of the mode, not the view port; Pixel below instead tests against
  // the full buffer size.
  if (x < 0 || y < 0 || x > s.xmax || y > s.ymax) return;
  Plot(x, y, c);
  Touch();
}

int Pixel(int x, int y) {
  auto& s = G();
  if (x < 0 || y < 0 || x >= s.width || y >= s.height || s.pixels.empty()) return 0;
  return s.pixels[size_t(y) * size_t(s.width) + size_t(x)];
}

bool InView(int x, int y) {
  auto& s = G();
  return x >= s.vx1 && x <= s.vx2 && y >= s.vy1 && y <= s.vy2;
}

int Tile::At(int x, int y) const {
  const int wp = G().write_planes;
  int planes[4], n = 0;
  for (int p = 0; p < 4; ++p)
    if (wp >> p & 1) planes[n++] = p;
  if (n == 0 || bytes.empty()) return 0;
  // Rounds up, so an incomplete last row still counts and its absent bytes read as 0. With four
  // planes, 5 bytes make 2 rows.
  const int rows = int((bytes.size() + size_t(n) - 1) / size_t(n));
  // The double remainder keeps the row non-negative for negative y. With four planes and 8 bytes,
  // y = 3 selects row 1, which starts at byte 4.
  const size_t row = size_t(((y % rows) + rows) % rows) * size_t(n);
  const int bit = 7 - (x & 7);
  int c = 0;
  for (int i = 0; i < n; ++i) {
    size_t k = row + size_t(i);
    if (k < bytes.size() && (uint8_t(bytes[k]) >> bit & 1)) c |= 1 << planes[i];
  }
  return c;
}

void Line(int x1, int y1, int x2, int y2, int c, int style) {
  auto& s = G();
  Touch();
  // Bresenham over the whole line (the style runs along it), plotting only
  // inside the view port. Both ends lie within 16 bits, so this is bounded.
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int bit = 15;
  // Skip cheaply when the whole line lies outside the view port on one side.
  if ((x1 < s.vx1 && x2 < s.vx1) || (x1 > s.vx2 && x2 > s.vx2) || (y1 < s.vy1 && y2 < s.vy1) ||
      (y1 > s.vy2 && y2 > s.vy2))
    return;
  for (;;) {
    if (style < 0 || (style >> bit & 1)) PlotView(x1, y1, c);
    // Adding 15 modulo 16 steps the style bit down by one and wraps from 0 to 15. It also moves
    // for clipped pixels, so the dashes do not shift with the view port.
    bit = (bit + 15) & 15;
    if (x1 == x2 && y1 == y2) break;
    // Both tests use the same e2, so one pass may step diagonally. From (0, 0) to (2, 1) the
    // pixels are (0, 0), (1, 1) and (2, 1).
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void Box(int x1, int y1, int x2, int y2, int c, int style) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (style < 0) {
    Touch();
    Span(x1, x2, y1, c, nullptr);
    Span(x1, x2, y2, c, nullptr);
    // The corners belong to the two horizontal runs, so the sides cover only the rows between
    // them, cut to the view port to bound the loop.
    for (int y = std::max(y1 + 1, G().vy1); y < y2 && y <= G().vy2; ++y) {
      PlotView(x1, y, c);
      PlotView(x2, y, c);
    }
    return;
  }
  // Drawn as a closed path from one corner round to the next; every side starts the style again at
  // its highest bit.
  Line(x1, y1, x2, y1, c, style);
  Line(x2, y1, x2, y2, c, style);
  Line(x2, y2, x1, y2, c, style);
  Line(x1, y2, x1, y1, c, style);
}

void FillBox(int x1, int y1, int x2, int y2, int c, const Tile* tile) {
  auto& s = G();
  Touch();
  if (y1 > y2) std::swap(y1, y2);
  for (int y = std::max(y1, s.vy1); y <= std::min(y2, s.vy2); ++y) Span(x1, x2, y, c, tile);
}

void Ellipse(int cx, int cy, int rx, int ry, int c) {
  Touch();
  // Mirrors each first-quadrant offset into the other quadrants. The tests on dx and dy skip
  // images that would fall on the same pixel.
  EllipsePoints(rx, ry, [&](int dx, int dy) {
    PlotView(cx + dx, cy + dy, c);
    if (dx) PlotView(cx - dx, cy + dy, c);
    if (dy) PlotView(cx + dx, cy - dy, c);
    if (dx && dy) PlotView(cx - dx, cy - dy, c);
  });
}

void Arc(int cx, int cy, int rx, int ry, int c, double start, double end) {
  Touch();
  const double two_pi = 2 * M_PI;
  // Brings an angle into 0 up to 2*pi, so -pi/2 becomes 3*pi/2; infinities and NaN become 0.
  auto norm = [&](double a) {
    if (!std::isfinite(a)) return 0.0;
    a = std::fmod(a, two_pi);
    return a < 0 ? a + two_pi : a;
  };
  start = norm(start);
  end = norm(end);
  auto inside = [&](int dx, int dy) {
    // Screen rows grow downward; angles count counter-clockwise.
    double a = std::atan2(-double(dy) * rx, double(dx) * ry);
    if (a < 0) a += two_pi;
    // When start exceeds end the arc passes through angle 0: from 270 to 90 degrees it accepts
    // angles of 270 and more or 90 and less.
    return start <= end ? (a >= start && a <= end) : (a >= start || a <= end);
  };
  auto plot = [&](int dx, int dy) {
    if (inside(dx, dy)) PlotView(cx + dx, cy + dy, c);
  };
  EllipsePoints(rx, ry, [&](int dx, int dy) {
    plot(dx, dy);
    if (dx) plot(-dx, dy);
    if (dy) plot(dx, -dy);
    if (dx && dy) plot(-dx, -dy);
  });
}

void FillEllipse(int cx, int cy, int rx, int ry, int c, const Tile* tile) {
  Touch();
  // The widest outline offset of every row gives that row's span.
  std::vector<int> half(size_t(ry) + 1, -1);
  // Flat parts of the outline deliver several points for one row, hence the maximum. ry must not
  // be negative, as it sizes the vector.
  EllipsePoints(rx, ry, [&](int dx, int dy) { half[size_t(dy)] = std::max(half[size_t(dy)], dx); });
  auto& s = G();
  for (int dy = 0; dy <= ry; ++dy) {
    int w = half[size_t(dy)];
    if (w < 0) continue;
    if (cy + dy >= s.vy1 && cy + dy <= s.vy2) Span(cx - w, cx + w, cy + dy, c, tile);
    if (dy && cy - dy >= s.vy1 && cy - dy <= s.vy2) Span(cx - w, cx + w, cy - dy, c, tile);
  }
}

void Paint(int x, int y, int c, int border, const Tile* tile) {
  auto& s = G();
  if (!InView(x, y)) return;
  Touch();
  const int w = s.vx2 - s.vx1 + 1, h = s.vy2 - s.vy1 + 1;
  // The area is found first (a visited map bounds the work by the view size
  // whatever the fill writes), then coloured.
  std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
  auto idx = [&](int px, int py) { return size_t(py - s.vy1) * size_t(w) + size_t(px - s.vx1); };
  auto open = [&](int px, int py) { return !seen[idx(px, py)] && Pixel(px, py) != border; };
  if (!open(x, y)) return;
  std::vector<std::pair<int, int>> stack{{x, y}};
  std::vector<std::pair<int, int>> spans;  // row, [xa, xb] packed below
  std::vector<int> span_x;
  while (!stack.empty()) {
    auto [px, py] = stack.back();
    stack.pop_back();
    // A pixel can be pushed from the row above and from the row below, so a seed is tested again
    // when it is popped.
    if (!open(px, py)) continue;
    int xa = px, xb = px;
    while (xa > s.vx1 && open(xa - 1, py)) --xa;
    while (xb < s.vx2 && open(xb + 1, py)) ++xb;
    for (int i = xa; i <= xb; ++i) seen[idx(i, py)] = 1;
    spans.push_back({py, xa});
    span_x.push_back(xb);
    // Pushes one seed per open run in the neighbouring rows: if 3 to 5 and 8 to 9 are open, only 3
    // and 8 go on the stack. Looking straight up and down only keeps the fill from slipping
    // through diagonal gaps.
    for (int ny : {py - 1, py + 1}) {
      if (ny < s.vy1 || ny > s.vy2) continue;
      bool run = false;
      for (int i = xa; i <= xb; ++i) {
        bool o = open(i, ny);
        if (o && !run) stack.push_back({i, ny});
        run = o;
      }
    }
  }
  for (size_t i = 0; i < spans.size(); ++i)
    for (int px = spans[i].second; px <= span_x[i]; ++px) Plot(px, spans[i].first, tile ? tile->At(px, spans[i].first) : c);
}

// The block is width and height as 16-bit values, low byte first, then for each row one padded bit
// row per write plane, lowest plane first. A 10 x 10 area with four planes takes 4 + 2 * 4 * 10 =
// 84 bytes.
std::string GetBlock(int x1, int y1, int x2, int y2) {
  auto& s = G();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, s.vx1), y1 = std::max(y1, s.vy1);
  x2 = std::min(x2, s.vx2), y2 = std::min(y2, s.vy2);
  if (x1 > x2 || y1 > y2) Raise(Msg::TooLarge);
  const int w = x2 - x1 + 1, h = y2 - y1 + 1, bpr = (w + 7) / 8;
  int planes = 0;
  for (int p = 0; p < 4; ++p) planes += s.write_planes >> p & 1;
  if (int64_t(bpr) * planes * h > 1076) Raise(Msg::TooLarge);
  std::string out;
  out += char(w & 0xFF), out += char(w >> 8), out += char(h & 0xFF), out += char(h >> 8);
  for (int y = y1; y <= y2; ++y)
    for (int p = 0; p < 4; ++p) {
      if (!(s.write_planes >> p & 1)) continue;
      for (int b = 0; b < bpr; ++b) {
        uint8_t v = 0;
        for (int k = 0; k < 8; ++k) {
          int x = x1 + b * 8 + k;
          // Bits past the right edge stay 0, so the padding never picks up neighbouring pixels.
          if (x <= x2 && (Pixel(x, y) >> p & 1)) v |= uint8_t(0x80 >> k);
        }
        out += char(v);
      }
    }
  return out;
}

void PutBlock(int x, int y, std::string_view block) {
  auto& s = G();
  if (block.size() < 4) Raise(Msg::BadParameter);
  auto byte = [&](size_t i) { return uint8_t(block[i]); };
  const int w = byte(0) | byte(1) << 8, h = byte(2) | byte(3) << 8;
  const int bpr = (w + 7) / 8;
  int planes = 0;
  for (int p = 0; p < 4; ++p) planes += s.write_planes >> p & 1;
  // The length is checked against the current write planes, so every later byte access stays
  // inside the block. Surplus bytes are ignored.
  if (w == 0 || h == 0 || size_t(4) + size_t(bpr) * size_t(planes) * size_t(h) > block.size())
    Raise(Msg::BadParameter);
  Touch();
  size_t k = 4;
  for (int r = 0; r < h; ++r)
    for (int p = 0; p < 4; ++p) {
      if (!(s.write_planes >> p & 1)) continue;
      for (int i = 0; i < w; ++i) {
        int px = x + i, py = y + r;
        if (!InView(px, py)) continue;
        uint8_t& v = s.pixels[size_t(py) * size_t(s.width) + size_t(px)];
        bool on = byte(k + size_t(i / 8)) >> (7 - i % 8) & 1;
        v = uint8_t(on ? v | 1 << p : v & ~(1 << p));
      }
      // Advances after every plane row even if its pixels were clipped, which keeps the read
      // position in step with the data.
      k += size_t(bpr);
    }
}

void Roll(int dy, int dx) {
  auto& s = G();
  const int w = s.vx2 - s.vx1 + 1, h = s.vy2 - s.vy1 + 1;
  // One step beyond the view size already clears everything; the clamp also keeps std::abs and y +
  // dy below from overflowing on extreme arguments.
  dy = std::clamp(dy, -(h + 1), h + 1);
  dx = std::clamp(dx, -(w + 1), w + 1);
  if (!dy && !dx) return;
  Touch();
  // Whole rows at a time: text rolls the view once per line.
  std::vector<uint8_t> copy(size_t(w) * size_t(h));
  auto row = [&](int y) { return s.pixels.data() + size_t(s.vy1 + y) * size_t(s.width) + size_t(s.vx1); };
  // Source and target rows overlap, so the view is copied first. Whole bytes move, which scrolls
  // all planes regardless of the write mask.
  for (int y = 0; y < h; ++y) std::copy_n(row(y), w, copy.data() + size_t(y) * size_t(w));
  const int shift = std::min(std::abs(dx), w), keep = w - shift;
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = row(y);
    // Row y receives old row y + dy: with dy = 1 and ten rows, row 0 takes row 1 and row 9 is
    // cleared.
    const int sy = y + dy;
    if (sy < 0 || sy >= h) {
      std::fill_n(dst, w, uint8_t(0));
      continue;
    }
    const uint8_t* src = copy.data() + size_t(sy) * size_t(w);
    if (dx >= 0) {
      std::copy_n(src + shift, keep, dst);
      std::fill_n(dst + keep, shift, uint8_t(0));
    } else {
      std::fill_n(dst, shift, uint8_t(0));
      std::copy_n(src, keep, dst + shift);
    }
  }
}

void RenderRGB(uint32_t* out) {
  auto& s = G();
  uint32_t lut[16];
  // The display planes mask the pixel before the palette lookup, so with mask 7 a pixel of 9 shows
  // as colour 1. `out` must have room for width * height values.
  for (int i = 0; i < 16; ++i) lut[i] = s.dac[s.palette[i & s.display_planes] & 63];
  const size_t n = size_t(s.width) * size_t(s.height);
  // If the buffer is smaller than the screen, the output is filled with the colour of pixel 0
  // instead of reading past its end.
  if (s.pixels.size() < n) {
    std::fill(out, out + n, lut[0]);
    return;
  }
  for (size_t i = 0; i < n; ++i) out[i] = lut[s.pixels[i] & 15];
}

}  // namespace kx::gfx
