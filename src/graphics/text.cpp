/*
 * Draws text bytes into the view port as glyph bitmaps. TextString goes through Item, which sorts
 * out escapes, double-byte pairs and script marks, while TextByte goes straight to Byte; printable
 * characters from both end in DrawCell, which wraps, rolls and advances. Cursor, cell settings and
 * a waiting lead byte live in the shared graphics state, so they carry over between calls.
 */
#include "graphics/text.h"

#include <algorithm>

#include "graphics/draw.h"
#include "graphics/font.h"
#include "platform/sjis.h"
#include "base/errors.h"
#include "base/interp.h"

namespace kx::gfx {
namespace {

GraphicsState& G() { return g.gfx; }
int ViewW() { return G().vx2 - G().vx1 + 1; }
int ViewH() { return G().vy2 - G().vy1 + 1; }

// Each dot becomes mx by my pixels, 2 by 2 for a 16 by 32 cell; clear bits leave the background as
// it is.
void DrawGlyph(const uint8_t* rows, int bytes_per_row, int cells) {
  auto& s = G();
  const int mx = s.char_w / 8, my = s.char_h / 16;
  const int x0 = s.vx1 + s.tx, y0 = s.vy1 + s.ty;
  const int wpx = 8 * bytes_per_row;
  (void)cells;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < wpx; ++c) {
      if (!(rows[r * bytes_per_row + c / 8] >> (7 - c % 8) & 1)) continue;
      for (int yy = 0; yy < my; ++yy)
        for (int xx = 0; xx < mx; ++xx) {
          int px = x0 + c * mx + xx, py = y0 + r * my + yy;
          if (InView(px, py)) SetPixel(px, py, s.text_colour);
        }
    }
}

// Step 5 of drawing a character: wrap, roll, draw, advance.
void DrawCell(uint8_t lead, uint8_t b) {
  auto& s = G();
  const bool wide = lead != 0;
  const int cell_w = wide ? 2 * s.char_w : s.char_w;
  if (s.tx + cell_w > ViewW()) {
    s.tx = 0;
    s.ty += s.pitch;
  }
  if (s.ty + s.char_h > ViewH()) {
    // Rolled up by whole pitches until the cell fits, in one move.
    const int k = (s.ty + s.char_h - ViewH() + s.pitch - 1) / s.pitch;
    // With ty 200, height 16, view 200 and pitch 20 the excess of 16 gives k = 1 and ty 180.
    Roll(int(std::min<int64_t>(int64_t(k) * s.pitch, ViewH() + 1)), 0);
    s.ty -= k * s.pitch;
  }
  if (wide) {
    const uint8_t* gl = Glyph16(lead, b);
    if (gl) DrawGlyph(gl, 2, 2);
  } else {
    DrawGlyph(Glyph8(b), 1, 1);
  }
  s.tx += wide ? 2 * s.advance : s.advance;
}

void ClearToRowEnd() {
  auto& s = G();
  int x1 = s.vx1 + s.tx, y1 = s.vy1 + s.ty;
  FillBox(x1, y1, s.vx2, y1 + s.char_h - 1, 0);
}

// One byte without marks (step 1, 4 and 5).
void Byte(uint8_t b) {
  auto& s = G();
  if (s.pending_lead) {
    uint8_t lead = s.pending_lead;
    s.pending_lead = 0;
    DrawCell(lead, b);
    return;
  }
  if (sjis::IsLead(b)) {
    s.pending_lead = b;
    return;
  }
  if (b < 0x20) {
    switch (b) {
      case 0x0D: s.tx = 0; break;
      // The roll waits for the next drawn cell, so line feeds add up; the cap keeps ty from
      // overflowing.
      case 0x0A: s.ty = std::min(s.ty + s.pitch, 1 << 20); break;
      case 0x09: {
        int step = 8 * std::max(s.advance, 1);
        // With advance 8, tx 20 goes to 64 and tx 64 to 128.
        s.tx = (s.tx / step + 1) * step;
        break;
      }
      case 0x19: ClearToRowEnd(); break;
      default: break;
    }
    return;
  }
  DrawCell(0, b);
}

struct Reader {
  std::string_view s;
  size_t i = 0;
  bool More() const { return i < s.size(); }
  uint8_t Peek() const { return uint8_t(s[i]); }
};

void Item(Reader& r, bool allow_stack);

// One character with its escape, lead byte pair or script.
void Script(Reader& r, bool up, bool allow_stack) {
  auto& s = G();
  const int sx = s.tx, sy = s.ty;
  // Both directions are clamped to the view, so a superscript on the top row is not raised.
  if (up) s.ty = std::max(0, s.ty - s.script_shift);
  else s.ty = std::min(std::max(0, ViewH() - s.char_h), s.ty + s.script_shift);
  const int moved = s.ty;
  if (r.More() && r.Peek() == '{') {
    ++r.i;
    while (r.More() && r.Peek() != '}') Item(r, true);
    if (r.More()) ++r.i;  // the matching "}"
  } else if (r.More()) {
    Item(r, false);
  }
  // Back to the base line, unless the text has moved to another row.
  if (s.ty == moved) s.ty = sy;
  // In `x_{10}^2` with advance 8 and x at 0, the 10 runs from 8 to 24, the 2 goes back to 8, and
  // the cursor ends at 24, the end of the wider script.
  if (allow_stack && s.marks && r.More() && r.Peek() == (up ? '_' : '^')) {
    const int end_x = s.tx, end_y = s.ty;
    if (end_y == sy) s.tx = sx;
    ++r.i;
    Script(r, !up, false);
    if (s.ty == end_y) s.tx = std::max(s.tx, end_x);
  }
}

void Item(Reader& r, bool allow_stack) {
  auto& s = G();
  uint8_t b = r.Peek();
  ++r.i;
  // Both bytes of a pair are taken here, because a trail byte can have the code of the backslash,
  // a mark or a brace. A lead byte at the end of the string stays pending for the next call.
  if (s.pending_lead || sjis::IsLead(b)) {
    Byte(b);
    if (G().pending_lead && r.More()) Byte(uint8_t(r.s[r.i++]));
    return;
  }
  if (b == 0x5C) {
    if (r.More()) {
      uint8_t c = uint8_t(r.s[r.i++]);
      Byte(c);
      if (G().pending_lead && r.More()) Byte(uint8_t(r.s[r.i++]));
    }
    return;
  }
  if (s.marks && (b == '^' || b == '_')) {
    Script(r, b == '^', allow_stack);
    return;
  }
  Byte(b);
}

}  // namespace

void ResetText() {
  auto& s = G();
  s.char_w = 8, s.char_h = 16, s.advance = 8, s.pitch = 20, s.script_shift = 9;
  s.marks = true;
  s.text_colour = s.default_colour;
  s.tx = s.ty = 0;
  s.pending_lead = 0;
}

void TextByte(uint8_t b) {
  EnsureActive();
  Byte(b);
}

void TextString(std::string_view str) {
  EnsureActive();
  Reader r{str};
  while (r.More()) Item(r, true);
}

bool CellFits(int view_w, int view_h) {
  auto& s = G();
  return 2 * s.char_w <= view_w && 2 * s.advance <= view_w && s.char_h <= view_h && s.pitch <= view_h;
}

void SetSize(int64_t w, int64_t h, int64_t adv, int64_t pitch, int64_t marks) {
  auto& s = G();
  for (int64_t v : {w, h, adv, pitch})
    if (v > 64) Raise(Msg::BadParameter);
  int nw = s.char_w, nh = s.char_h, na = s.advance, np = s.pitch;
  // Sizes round down to whole multiples of the glyph, but not below one: a width of 20 becomes 16,
  // and 5 becomes 8.
  if (w >= 0) nw = w >= 8 ? int(w / 8 * 8) : 8;
  if (h >= 0) nh = h >= 16 ? int(h / 16 * 16) : 16;
  if (adv >= 0) na = adv ? int(adv) : 8;
  if (pitch >= 0) np = pitch ? int(pitch) : 20;
  const int vw = ViewW(), vh = ViewH();
  // Checked before anything is stored, so a refused call leaves the settings as they were.
  if (2 * nw > vw || 2 * na > vw || nh > vh || np > vh) Raise(Msg::BadParameter);
  s.char_w = nw, s.char_h = nh, s.advance = na, s.pitch = np;
  s.script_shift = nh / 2 + nh / 8 - 1;
  if (marks >= 0) s.marks = marks != 0;
}

}  // namespace kx::gfx
