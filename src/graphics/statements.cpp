// Statement handlers of the graphics screen: they read their arguments at the
// ProgramPointer, map program coordinates to device pixels and draw.
#include <algorithm>
#include <cmath>
#include <string>

#include "screen/output.h"
#include "console/print.h"
#include "eval/eval.h"
#include "exec/dispatch.h"
#include "files/freeze.h"
#include "graphics/draw.h"
#include "graphics/graphics.h"
#include "graphics/picture.h"
#include "graphics/text.h"
#include "platform/video.h"
#include "base/errors.h"
#include "base/interp.h"
#include "base/token_codes.h"
#include "text/state.h"

namespace kx::gfx {
namespace {

GraphicsState& G() { return g.gfx; }

enum : uint8_t {
  kOpen = 0x28, kClose = 0x29,
};

// Handlers use this to tell an omitted argument from one that follows: a colon, ELSE or the end of
// the line closes the statement.
bool AtEnd() {
  uint8_t t = PeekTok();
  return t == tok::kEol || t == tok::kColon || t == tok::kElse;
}

// Pops the top entry after reading it with `f`.
template <class F>
auto PopWith(F f) {
  // The value is read before Pop because `f` works on the stack entry itself.
  auto r = f(calc::Top());
  calc::Pop();
  return r;
}

int Coord() {
  eval::Expr();
  return PopWith(CoordValue);
}
double Real(bool allow_rational) {
  eval::Expr();
  return PopWith([&](const Word* v) { return RealValue(v, allow_rational); });
}
int Colour() { return DrawColour(Coord()); }

int Clamp16(double v) {
  // NaN compares unequal to itself and becomes 0; converting it to int would be undefined.
  if (!(v == v)) return 0;
  return int(std::clamp(v, -32768.0, 32767.0));
}
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundAway(double v) { return Clamp16(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// A program point, mapped to device pixels.
struct Point {
  int x, y;
};
int MapX(double x) {
  auto& s = G();
  // With a view port from 100 to 300 and a window from 0 to 10, sx is 20 and x = 2.5 lands on 100
  // + 50 = 150.
  if (s.window_on) return Clamp16(s.vx1 + double(RoundAway((x - s.wx1) * s.sx)));
  return Clamp16(s.vx1 + x);
}
int MapY(double y) {
  auto& s = G();
  double d = s.window_on ? double(RoundAway((y - s.wy1) * s.sy)) : y;
  // In school mode y counts upward from the bottom edge: with vy2 = 479, y = 10 is device row 469.
  return Clamp16(g.num.school ? s.vy2 - d : s.vy1 + d);
}
// One coordinate: a device integer without a window, a world real with one.
double Ordinate() { return G().window_on ? Real(true) : double(Coord()); }

Point ReadPoint() {
  Expect(kOpen);
  double x = Ordinate();
  Expect(tok::kComma);
  double y = Ordinate();
  Expect(kClose);
  return {MapX(x), MapY(y)};
}
// A rectangle corner in unmapped device coordinates.
Point ReadDevicePoint() {
  Expect(kOpen);
  int x = Coord();
  Expect(tok::kComma);
  int y = Coord();
  Expect(kClose);
  return {x, y};
}
int MapRadius(double r, double scale) {
  // A window with reversed corners has a negative scale, so the sign is dropped. Without a window
  // `scale` is ignored.
  if (G().window_on) return std::abs(RoundAway(r * scale));
  return std::abs(int(r));
}

// "b", "bf", "f", "n": a quoted option, lower-cased.
std::string Option() {
  if (PeekTok() != tok::kQuote) Raise(Msg::Syntax);
  Advance();
  std::string s;
  // Stopping at the end of the line makes an unclosed quote fail in Expect instead of running into
  // the next line.
  while (PeekTok() != tok::kQuote && PeekTok() != tok::kEol) {
    s += char(std::tolower(PeekTok()));
    Advance();
  }
  Expect(tok::kQuote);
  return s;
}

int Style() {
  int64_t v = eval::ExprInt(-32768, 65535);
  // Signed and unsigned spellings give the same 16 bits: -1 becomes 0xFFFF. The result is never
  // negative, so callers can use -1 for "no style".
  return int(v & 0xFFFF);
}

// A string argument becomes a tile.
Tile ReadTile() {
  eval::Expr();
  const Word* v = calc::Top();
  if (KindOf(v) != kKindString) {
    calc::Pop();
    Raise(Msg::BadParameter);
  }
  // The bytes are copied into the tile before Pop gives up the stack entry.
  Tile t{std::string(reinterpret_cast<const char*>(StringData(v)), size_t(StringBytes(v)))};
  calc::Pop();
  return t;
}

// Remembers the colour that PaintStatement takes when its colour is omitted.
void UseColour(int c) { G().colour = c; }

// --- statements ------------------------------------------------------------------

}  // namespace

void ScreenStatement() {
  auto& s = G();
  // An omitted mode keeps the current one, or takes 23 while graphics are not active.
  int mode = s.active ? s.mode : 23;
  int wp = -1, dp = -1;
  if (!AtEnd()) {
    if (PeekTok() != tok::kComma) {
      int64_t m = eval::ExprInt(INT32_MIN, INT32_MAX);
      if (!ModeKnown(int(m))) Raise(Msg::BadParameter);
      mode = int(m);
    }
    if (Accept(tok::kComma)) {
      // Masking to four plane bits turns a written -1 into 15, so -1 remains free to mean
      // "omitted".
      if (PeekTok() != tok::kComma && !AtEnd()) wp = int(eval::ExprInt(INT32_MIN, INT32_MAX) & 15);
      if (Accept(tok::kComma)) dp = int(eval::ExprInt(INT32_MIN, INT32_MAX) & 15);
    }
  }
  EnterMode(mode, wp, dp);
  Present(true);
}

void ViewStatement() {
  EnsureActive();
  auto& s = G();
  if (AtEnd()) {
    // A bare statement restores the full usable screen and drops the world window.
    s.vx1 = 0, s.vy1 = 0, s.vx2 = s.xmax, s.vy2 = s.ymax;
    s.window_on = false;
    return;
  }
  Point a = ReadDevicePoint();
  Expect(tok::kMinus);
  Point b = ReadDevicePoint();
  int fill = -1, border = -1;
  if (Accept(tok::kComma)) {
    if (PeekTok() != tok::kComma && !AtEnd()) fill = Colour();
    if (Accept(tok::kComma)) border = Colour();
  }
  if (g.num.school) {
    // School coordinates are flipped and the corners swap rows, so that a stays on top. With ymax
    // 479, rows 0 and 50 become a.y = 429 and b.y = 479.
    int y1 = s.ymax - b.y, y2 = s.ymax - a.y;
    a.y = y1, b.y = y2;
  }
  // The first corner must lie inside the screen; the second is merely cut back to the edge.
  if (a.x < 0 || a.y < 0 || a.x >= s.xmax || a.y >= s.ymax) Raise(Msg::BadParameter);
  b.x = std::min(b.x, s.xmax);
  b.y = std::min(b.y, s.ymax);
  // The smallest view port is 18 pixels each way, since both edges are included: 0 to 17 passes.
  if (b.x - a.x < 17 || b.y - a.y < 17) Raise(Msg::BadParameter);
  // When the text cell does not fit, the text settings are reset although the statement fails. The
  // old view port is still in force at this point.
  if (!CellFits(b.x - a.x + 1, b.y - a.y + 1)) {
    ResetText();
    Raise(Msg::BadParameter);
  }
  // The fill and the border are drawn with the whole screen as the clip.
  s.vx1 = 0, s.vy1 = 0, s.vx2 = s.xmax, s.vy2 = s.ymax;
  if (fill >= 0) FillBox(a.x, a.y, b.x, b.y, fill);
  // The border runs one pixel outside the view port, so it does not take space from the drawing
  // area.
  if (border >= 0) Box(a.x - 1, a.y - 1, b.x + 1, b.y + 1, border);
  s.vx1 = a.x, s.vy1 = a.y, s.vx2 = b.x, s.vy2 = b.y;
  // The window's scale factors belong to the previous view port and would map wrongly in the new
  // one.
  s.window_on = false;
  Present();
}

void WindowStatement() {
  EnsureActive();
  auto& s = G();
  Expect(kOpen);
  double x1 = Real(true);
  Expect(tok::kComma);
  double y1 = Real(true);
  Expect(kClose);
  Expect(tok::kMinus);
  Expect(kOpen);
  double x2 = Real(true);
  Expect(tok::kComma);
  double y2 = Real(true);
  Expect(kClose);
  // A window without extent has no scale.
  if (x1 == x2 || y1 == y2) Raise(Msg::BadParameter);
  s.wx1 = x1, s.wy1 = y1, s.wx2 = x2, s.wy2 = y2;
  // The scale uses the distance between the edge pixels, so x2 falls exactly on vx2. Corners given
  // in descending order make it negative and reverse the axis.
  s.sx = double(s.vx2 - s.vx1) / (x2 - x1);
  s.sy = double(s.vy2 - s.vy1) / (y2 - y1);
  s.window_on = true;
}

void PsetStatement() {
  EnsureActive();
  Point p = ReadPoint();
  int c = DrawColour(7);
  if (Accept(tok::kComma)) c = Colour();
  // Becomes the start of a later line that names only its end point. It is set after the arguments
  // have been read, so an error in them leaves the old point.
  G().last_x = p.x, G().last_y = p.y;
  UseColour(c);
  SetPixel(p.x, p.y, c);
  Present();
}

void LineStatement() {
  EnsureActive();
  auto& s = G();
  // Without a first point the line continues from the last one.
  Point a{s.last_x, s.last_y};
  if (PeekTok() == kOpen) a = ReadPoint();
  Expect(tok::kMinus);
  Point b = ReadPoint();
  s.last_x = b.x, s.last_y = b.y;
  int c = DrawColour(7), style = -1;
  enum { kPlain, kBox, kFilled } shape = kPlain;
  Tile tile;
  if (Accept(tok::kComma)) {
    if (PeekTok() != tok::kComma && !AtEnd()) c = Colour();
    if (Accept(tok::kComma)) {
      // A third comma in a row skips the shape and leads to a style: -(9, 9), 2, , 255 draws a
      // plain line in colour 2 with style 255.
      if (Accept(tok::kComma)) {
        style = Style();
      } else {
        std::string o = Option();
        if (o == "b") shape = kBox;
        else if (o == "bf") shape = kFilled;
        else Raise(Msg::Syntax);
        if (Accept(tok::kComma)) {
          // The last argument depends on the shape: a line style for "b", a tile string for "bf".
          if (shape == kBox) style = Style();
          else tile = ReadTile();
        }
      }
    }
  }
  UseColour(c);
  switch (shape) {
    case kPlain: Line(a.x, a.y, b.x, b.y, c, style); break;
    case kBox: Box(a.x, a.y, b.x, b.y, c, style); break;
    case kFilled: FillBox(a.x, a.y, b.x, b.y, c, tile.Empty() ? nullptr : &tile); break;
  }
  Present();
}

void CircleStatement() {
  EnsureActive();
  auto& s = G();
  Point centre = ReadPoint();
  Expect(tok::kComma);
  int rx, ry;
  // "(rx, ry)" or a radius (which may itself begin with a bracket).
  uint16_t at = PP();
  bool pair = false;
  // A bracket may open a pair or just an expression. In (2 + 3) * 4 no comma follows the 3, so PP
  // goes back to the bracket and the whole expression is read again as one radius.
  if (PeekTok() == kOpen) {
    Advance();
    double a = s.window_on ? Real(true) : double(Coord());
    if (Accept(tok::kComma)) {
      double b = s.window_on ? Real(true) : double(Coord());
      Expect(kClose);
      rx = MapRadius(a, s.sx);
      ry = MapRadius(b, s.sy);
      pair = true;
    } else {
      PP() = at;
    }
  }
  if (!pair) {
    double r = s.window_on ? Real(true) : double(Coord());
    rx = MapRadius(r, s.sx);
    // With a window the single radius is scaled per axis, so a circle can become an ellipse on
    // screen. Without one both radii are equal.
    ry = MapRadius(r, s.window_on ? s.sy : s.sx);
  }
  int c = DrawColour(7);
  bool arc = false, fill = false;
  double start = 0, end = 0;
  Tile tile;
  if (Accept(tok::kComma)) {
    if (PeekTok() != tok::kComma && !AtEnd()) c = Colour();
    if (Accept(tok::kComma)) {
      if (PeekTok() == tok::kQuote) {
        if (Option() != "f") Raise(Msg::Syntax);
        fill = true;
        if (Accept(tok::kComma)) tile = ReadTile();
      } else {
        // Angles are read with rationals disallowed, so a rational raises BadParameter here
        // although coordinates in a window accept it.
        start = Real(false);
        Expect(tok::kComma);
        end = Real(false);
        arc = true;
      }
    }
  }
  UseColour(c);
  // Two zero radii draw nothing, but the colour has already been recorded. A single zero radius
  // still goes on to the drawing call.
  if (rx == 0 && ry == 0) return;
  if (fill) FillEllipse(centre.x, centre.y, rx, ry, c, tile.Empty() ? nullptr : &tile);
  else if (arc) Arc(centre.x, centre.y, rx, ry, c, start, end);
  else Ellipse(centre.x, centre.y, rx, ry, c);
  Present();
}

void PaintStatement() {
  EnsureActive();
  auto& s = G();
  Point p = ReadPoint();
  // The default is the colour last drawn with, not DrawColour(7) as in the point, line and circle
  // statements.
  int fill = s.colour, border = -1;
  Tile tile;
  if (Accept(tok::kComma)) {
    if (PeekTok() != tok::kComma && !AtEnd()) {
      eval::Expr();
      const Word* v = calc::Top();
      // The type of the argument decides: a string is a tile, and `fill` then keeps its default; a
      // number is a colour.
      if (KindOf(v) == kKindString) {
        tile.bytes.assign(reinterpret_cast<const char*>(StringData(v)), size_t(StringBytes(v)));
      } else {
        fill = DrawColour(CoordValue(v));
      }
      calc::Pop();
    }
    if (Accept(tok::kComma)) border = Colour();
  }
  // Without a border colour the fill colour itself is the boundary.
  if (border < 0) border = fill;
  UseColour(fill);
  Paint(p.x, p.y, fill, border, tile.Empty() ? nullptr : &tile);
  Present();
}

namespace {

void ColorAssign() {
  EnsureActive();
  auto& s = G();
  Expect(kOpen);
  // The wide bounds leave the real range check to the code below, where it depends on the mode.
  int64_t n = eval::ExprInt(INT64_MIN / 2, INT64_MAX / 2);
  Expect(tok::kComma);
  int64_t c = eval::ExprInt(INT64_MIN / 2, INT64_MAX / 2);
  Expect(kClose);
  static const uint8_t kTableB[8] = {0x00, 0x01, 0x04, 0x05, 0x02, 0x03, 0x06, 0x07};
  // In modes 1 and 801 the assignment changes palette entry n itself. In the others it changes the
  // colour register that entry n points to, so attributes sharing a register change together.
  if (s.mode == 1 || s.mode == 801) {
    if (n < 0 || n > 7 || c < 0 || c > 7) Raise(Msg::BadParameter);
    s.palette[n] = kTableB[c];
  } else {
    // The colour register: red, green and blue levels as 0xRRGGBB.
    if (n < 0 || n > 15 || c < 0 || c > 0xFFFFFF) Raise(Msg::BadParameter);
    s.dac[s.palette[n] & 63] = uint32_t(c);
  }
  // No pixel changes here, yet the picture looks different, so the counter must move for a redraw.
  ++s.generation;
  Present();
}

}  // namespace

void PutStatement() {
  EnsureActive();
  auto& s = G();
  Point p = ReadDevicePoint();
  Expect(tok::kEqual);
  eval::Expr();
  const Word* v = calc::Top();
  if (KindOf(v) != kKindString) {
    calc::Pop();
    Raise(Msg::BadParameter);
  }
  std::string block(reinterpret_cast<const char*>(StringData(v)), size_t(StringBytes(v)));
  calc::Pop();
  // Positions are device pixels from the top left of the view port; neither the world window nor
  // school mode applies.
  PutBlock(s.vx1 + p.x, s.vy1 + p.y, block);
  Present();
}

void CopyStatement() {
  // The hard copy needs a graphics printer; the argument is read and checked.
  if (!AtEnd()) Coord();
}

// --- graphics text ----------------------------------------------------------------

void GsizeStatement() {
  EnsureActive();
  if (AtEnd()) {
    ResetText();
    return;
  }
  // -1 marks an omitted value and cannot clash with a given one, which must be 0 to 65535. The
  // arguments 8, , 10 give 8, -1, 10, -1, -1.
  int64_t v[5] = {-1, -1, -1, -1, -1};
  for (int i = 0; i < 5; ++i) {
    if (PeekTok() != tok::kComma && !AtEnd()) {
      eval::Expr();
      int64_t x;
      bool ok = eval::IntValue(calc::Top(), x) && x >= 0 && x <= 65535;
      // Popped before the check, so a bad value does not stay on the stack.
      calc::Pop();
      if (!ok) Raise(Msg::Syntax);
      v[i] = x;
    }
    if (i == 4 || !Accept(tok::kComma)) break;
  }
  SetSize(v[0], v[1], v[2], v[3], v[4]);
}

void GlocateStatement() {
  EnsureActive();
  auto& s = G();
  bool has_x = false, has_y = false;
  int x = 0, y = 0;
  if (!AtEnd()) {
    if (PeekTok() != tok::kComma) x = Coord(), has_x = true;
    if (Accept(tok::kComma)) y = Coord(), has_y = true;
  }
  // Omitted coordinates are still 0 and pass this test; the flags below keep their cursor
  // positions unchanged.
  if (x < 0 || y < 0) Raise(Msg::BadParameter);
  const int vw = s.vx2 - s.vx1 + 1, vh = s.vy2 - s.vy1 + 1;
  // The cursor may stand just past the edge: the limit is the width itself, not the last column.
  if (has_x) s.tx = std::min(x, vw);
  if (has_y) {
    y = std::min(y, vh);
    // In school mode y counts from the bottom and the cell height is taken off. For a height of
    // 480 and 16-pixel characters, y = 0 gives 463; the result stops at 0 near the top.
    s.ty = g.num.school ? std::max(0, (vh - 1 - y) - s.char_h) : y;
  }
}

void GcolorStatement() {
  EnsureActive();
  G().text_colour = Colour();
}

namespace {

int RollValue() {
  eval::Expr();
  int64_t x;
  bool ok = eval::IntValue(calc::Top(), x);
  calc::Pop();
  if (!ok) Raise(Msg::BadParameter);
  // Clamped while still 64 bits wide, so the conversion to int cannot overflow.
  return int(std::clamp<int64_t>(x, -100000, 100000));
}

}  // namespace

void RollStatement() {
  EnsureActive();
  int dy = 0, dx = 0;
  if (!AtEnd()) {
    // The vertical distance comes first; an omitted one stays 0.
    if (PeekTok() != tok::kComma) dy = RollValue();
    if (Accept(tok::kComma)) dx = RollValue();
  }
  Roll(dy, dx);
  Present();
}

void GprintStatement() {
  EnsureActive();
  print::GprintStatement();
  Present();
}

namespace {

// --- functions ----------------------------------------------------------------------

void PushInt(int64_t v) { SetInt(calc::Push(), v); }

}  // namespace

void DotFn() {
  EnsureActive();
  double x = Ordinate();
  Expect(tok::kComma);
  double y = Ordinate();
  // The opening bracket was consumed before this handler runs, so just the closing one is
  // expected.
  Expect(kClose);
  Point p{MapX(x), MapY(y)};
  // Reading a pixel also moves the last point, as setting one does.
  G().last_x = p.x, G().last_y = p.y;
  PushInt(Pixel(p.x, p.y) & 15);
}

void MapxFn() {
  EnsureActive();
  double x = Ordinate();
  Expect(kClose);
  // The result is relative to the view port. In a view port from 100 to 300 with a window from 0
  // to 10, 2.5 maps to 150 and returns 50.
  PushInt(MapX(x) - G().vx1);
}

void MapyFn() {
  EnsureActive();
  double y = Ordinate();
  Expect(kClose);
  int d = MapY(y);
  // Undoes the offset of MapY, measuring from the bottom edge in school mode and from the top edge
  // otherwise.
  PushInt(g.num.school ? G().vy2 - d : d - G().vy1);
}

void GetFn() {
  EnsureActive();
  auto& s = G();
  Point a = ReadDevicePoint();
  Expect(tok::kMinus);
  Point b = ReadDevicePoint();
  // Both corners carry their own brackets, which ReadDevicePoint consumes, so none is left to read
  // here. The string has the form PutStatement hands to PutBlock.
  std::string block = GetBlock(s.vx1 + a.x, s.vy1 + a.y, s.vx1 + b.x, s.vy1 + b.y);
  SetString(calc::Push(), block);
}

namespace {

void Render(uint32_t* out, int& w, int& h) {
  auto& s = G();
  // The physical size is reported, not the usable one given by xmax and ymax.
  w = s.width, h = s.height;
  RenderRGB(out);
}

}  // namespace

int CoordValue(const Word* v) {
  const Word k = KindOf(v);
  if (k != kKindInt && k != kKindReal) Raise(Msg::BadParameter);
  const int n = Len(v);
  // Words are numbered from 1, least significant first, and the lowest `point` words of a real are
  // its fraction.
  const int frac = k == kKindReal ? std::min(n, int(g.num.point)) : 0;
  // The integer part, saturating beyond the clamp.
  int64_t m = 0;
  for (int i = n; i > frac; --i) {
    m = m * 65536 + v[i];
    // Leaving as soon as the limit is passed keeps the product small however long the number is;
    // 10001 just means "too large".
    if (m > 10000) {
      m = 10001;
      break;
    }
  }
  // The top bit of the highest fraction word means at least one half. With point = 2 and words 0,
  // 0x8000, 7 the value 7.5 gives 8. A real too short to reach that word is below one half and is
  // not rounded up.
  if (k == kKindReal && m <= 10000 && frac == int(g.num.point) && frac > 0 && (v[frac] & 0x8000)) ++m;
  // Brings back both the overflow mark 10001 and a 10000 that was rounded up.
  m = std::min<int64_t>(m, 10000);
  return int(IsNeg(v) ? -m : m);
}

double RealValue(const Word* v, bool allow_rational) {
  // The four most significant words and the binary exponent of the rest: a
  // real at a high `point` or a long integer stays within a double's range.
  struct Scaled {
    double m;
    int e;
  };
  auto scaled = [](const Word* x) {
    const int n = Len(x), k = std::min(n, 4);
    double d = 0;
    for (int i = n; i > n - k; --i) d = d * 65536.0 + x[i];
    // The words left out count as a power of two: six words keep the top four and get exponent 32.
    // A number without words gives 0.
    return Scaled{IsNeg(x) ? -d : d, 16 * (n - k)};
  };
  switch (KindOf(v)) {
    case kKindInt: {
      Scaled a = scaled(v);
      return std::ldexp(a.m, a.e);
    }
    case kKindReal: {
      Scaled a = scaled(v);
      // Each fraction word lowers the exponent by 16. Six words at point = 5 give 32 - 80 = -48,
      // which puts the top word back at units.
      return std::ldexp(a.m, a.e - 16 * int(g.num.point));
    }
    case kKindRational:
      if (allow_rational) {
        Scaled a = scaled(RatNum(v)), b = scaled(RatDen(v));
        // The leading parts are divided first and the exponents subtracted, so two huge terms with
        // a moderate quotient do not overflow.
        return std::ldexp(a.m / b.m, a.e - b.e);
      }
      [[fallthrough]];
    default: Raise(Msg::BadParameter);
  }
}

namespace {
// Set once a window has opened; until then KeepWindowCurrent does nothing.
bool window_shown = false;
}  // namespace

void Present(bool force) { platform::video::Present(G().generation, force); }

void ShowScreen() {
  // Without a window the polling at line starts is not requested.
  if (!platform::video::Show()) return;
  window_shown = true;
  exec::PollAtLineStarts();
}

void KeepWindowCurrent() {
  if (window_shown) Present();
}

void GposxFn() { PushInt(G().tx); }
void GposyFn() { PushInt(G().ty); }

void RegisterGraphics() {
  // The print, output, file and text modules reach graphics through these pointers, so they must
  // be set before any of those hooks is used.
  print::color_assign = ColorAssign;
  print::graphics_clear = [] {
    ClearScreen();
    Present();
  };
  print::graphics_reset_color = [] {
    auto& s = G();
    // Before graphics are active there is no palette to restore and nothing to show.
    if (!s.active) return;
    ResetPalette();
    s.colour = s.default_colour;
    s.text_colour = s.default_colour;
    Present();
  };
  output::graphics_sink = TextByte;
  output::graphics_string = TextString;
  // A melted image brought its framebuffer: every pixel is new to the window.
  files::show_graphics = [] {
    // Counted as a change because the framebuffer was replaced without any drawing call; the
    // window is opened before it is presented.
    ++G().generation;
    ShowScreen();
    Present(true);
  };
  text_hooks.leave_graphics = [] {
    Leave();
    platform::video::Hide();
  };
  platform::video::SetRenderer(Render);
}

}  // namespace kx::gfx
