#include "screen/screen.h"

#include "platform/assert.h"
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/sjis.h"
#include "base/interp.h"

namespace kx::screen {
namespace {

// The ScreenShadow: one word per cell (character low, attribute high), rows+1
// rows, at the top of conventional memory; at least the 4,960 bytes the
// default screen has always taken, so the VariableArea keeps its size there.
constexpr uint32_t kTopOfMemory = uint32_t(memmap::kTopOfMemorySeg) << 4;
constexpr uint32_t ShadowBytes(int cols, int rows) {
  const uint32_t b = (uint32_t(rows + 1) * uint32_t(cols) * 2 + 15) / 16 * 16;
  return b < 4960 ? 4960 : b;
}
static_assert(ShadowBytes(kColumns, kRows) == 4960);
int g_cols = kColumns, g_rows = kRows;
uint32_t g_shadow_base = kTopOfMemory - ShadowBytes(kColumns, kRows);
// Rows written since a full-screen console last copied the screen.
int g_dirty[2] = {0, kRows - 1};
void Touch(int y) {
  if (y < g_dirty[0]) g_dirty[0] = y;
  if (y > g_dirty[1]) g_dirty[1] = y;
}
void TouchAll() {
  g_dirty[0] = 0;
  g_dirty[1] = g_rows - 1;
}

ConsoleState& C() { return g.con; }
uint8_t* Cell(int x, int y) { return g.mem.At(g_shadow_base + uint32_t(y * g_cols + x) * 2); }
void SetCell(int x, int y, uint8_t ch) {
  Touch(y);
  uint8_t* c = Cell(x, y);
  c[0] = ch;
  c[1] = C().attr;
}
// Writing over one half of a double-byte character blanks its other half.
void BreakPairAt(int x, int y) {
  const uint8_t* row = Cell(0, y);
  if (!sjis::IsLead(row[x * 2]) && (x == 0 || !sjis::IsLead(row[x * 2 - 2]))) return;
  if (IsTrailHalf(x, y)) SetCell(x - 1, y, ' ');
  else if (IsLeadHalf(x, y)) SetCell(x + 1, y, ' ');
}
void ClearRow(int y) {
  for (int x = 0; x < g_cols; ++x) SetCell(x, y, 0);
}

void Emit(std::string_view s) {
  platform::CurrentConsole().Emit(s);
  C().cr_emitted = false;
}

void LineDown() {
  auto& c = C();
  if (c.y + 1 >= c.win_end) ScrollUp();
  else ++c.y;
}

void Advance(int cells) {
  auto& c = C();
  c.x += cells;
  if (c.x >= g_cols) {  // wrapping writes no line break to the stream
    c.x = 0;
    LineDown();
  }
}

// Forward movement on the same row shows as blanks in the stream.
void MoveForwardTo(int nx) {
  auto& c = C();
  if (nx > c.x) Emit(std::string(size_t(nx - c.x), ' '));
  c.x = nx;
}

void PutDouble(uint8_t lead, uint8_t trail) {
  auto& c = C();
  if (c.x == g_cols - 1) {
    BreakPairAt(c.x, c.y);
    SetCell(c.x, c.y, 0xFF);  // filler: the character does not fit on this row
    Advance(1);
  }
  BreakPairAt(c.x, c.y);
  BreakPairAt(c.x + 1, c.y);
  SetCell(c.x, c.y, lead);
  SetCell(c.x + 1, c.y, trail);
  const char both[2] = {char(lead), char(trail)};
  Emit(std::string_view(both, 2));
  Advance(2);
}

}  // namespace

int Columns() { return g_cols; }
int Rows() { return g_rows; }

uint16_t ShadowParagraph() { return uint16_t(g_shadow_base >> 4); }

void SetGeometry(int cols, int rows) {
  KX_ASSERT(cols >= kColumns && cols <= kMaxColumns && rows >= 20 && rows <= kMaxRows);
  g_cols = cols;
  g_rows = rows;
  g_shadow_base = kTopOfMemory - ShadowBytes(cols, rows);
  std::memset(g.mem.At(g_shadow_base), 0, ShadowBytes(cols, rows));
  TouchAll();
  auto& c = C();
  c.win_top = 0;
  c.win_end = c.labels_on ? rows - 1 : rows;
  c.x = c.y = 0;
  c.entry_y = -1;
}

void ScrollUp() {
  auto& c = C();
  Touch(c.win_top);
  Touch(c.win_end - 1);
  if (c.win_end - c.win_top > 1)
    std::memmove(Cell(0, c.win_top), Cell(0, c.win_top + 1), size_t(c.win_end - 1 - c.win_top) * g_cols * 2);
  ClearRow(c.win_end - 1);
  if (c.entry_y >= c.win_top) c.entry_y = c.entry_y > c.win_top ? c.entry_y - 1 : -1;
}

bool IsTrailHalf(int x, int y) {
  const uint8_t* row = Cell(0, y);
  if (x == 0 || !sjis::IsLead(row[x * 2 - 2])) return false;
  int i = 0;
  while (i < x - 1) i += (sjis::IsLead(row[i * 2]) && i + 1 < g_cols) ? 2 : 1;
  return i == x - 1;  // the lead byte in front starts a character
}

bool IsLeadHalf(int x, int y) {
  return x + 1 < g_cols && sjis::IsLead(*Cell(x, y)) && !IsTrailHalf(x, y);
}

const uint8_t* Shadow() { return Cell(0, 0); }
uint8_t* CellWord(int x, int y) {
  Touch(y);  // the editor writes through it
  return Cell(x, y);
}
int* DirtyRows() { return g_dirty; }
void SetChar(int x, int y, uint8_t ch) { SetCell(x, y, ch); }
void Changed() { platform::CurrentConsole().ScreenChanged(); }
void Repaint() {
  TouchAll();
  Changed();
}

void PutByte(uint8_t b) {
  PutByteQuiet(b);
  Changed();
}

void PutByteQuiet(uint8_t b) {
  auto& c = C();
  if (c.pending_lead) {
    uint8_t lead = c.pending_lead;
    c.pending_lead = 0;
    PutDouble(lead, b);
    return;
  }
  if (sjis::IsLead(b)) {
    c.pending_lead = b;
    return;
  }
  if (b >= 0x20) {
    BreakPairAt(c.x, c.y);
    SetCell(c.x, c.y, b);
    const char ch = char(b);
    Emit(std::string_view(&ch, 1));
    Advance(1);
    return;
  }
  switch (b) {
    case 0x0D:
      if (c.x != 0) {
        Emit("\n");
        c.cr_emitted = true;
      }
      c.x = 0;
      break;
    case 0x0A:
    case 0x18:
      if (b == 0x0A) {
        if (!c.cr_emitted) Emit("\n");
        c.cr_emitted = false;
      }
      LineDown();
      if (IsTrailHalf(c.x, c.y)) --c.x;
      break;
    case 0x09: {
      int nx = (c.x / 8 + 1) * 8;
      if (nx >= g_cols) {
        c.x = 0;
        LineDown();
      } else {
        MoveForwardTo(nx);
      }
      break;
    }
    case 0x0C:
      Clear();
      break;
    case 0x01:
    case 0x11:
      c.x = 0;
      break;
    case 0x02:
      for (int y = c.y; y < c.win_end; ++y) ClearRow(y);
      break;
    case 0x04:
      Advance(IsLeadHalf(c.x, c.y) ? 2 : 1);
      break;
    case 0x05:
      if (c.y > 0) --c.y;
      if (IsTrailHalf(c.x, c.y)) --c.x;
      break;
    case 0x13:
      if (c.x > 0) --c.x;
      else if (c.y > c.win_top) { c.x = g_cols - 1; --c.y; }
      if (IsTrailHalf(c.x, c.y)) --c.x;
      break;
    default:
      if (control_code) control_code(b);  // the editing codes (0x06, 0x07, 0x08, 0x0E, ...)
      break;
  }
}

void Write(std::string_view s) {
  for (char ch : s) PutByteQuiet(uint8_t(ch));
  Changed();
}

void NewLine() {
  PutByte(0x0D);
  PutByte(0x0A);
}

void NewLineIfNeeded() {
  if (C().x != 0) NewLine();
}

int X() { return C().x; }
int Y() { return C().y; }

void Locate(int x, int y) {
  auto& c = C();
  if (x >= g_cols) x = g_cols - 1;
  if (y >= c.win_end) y = c.win_end - 1;
  if (y == c.y) {
    if (x > c.x) MoveForwardTo(x);
    else c.x = x;
  } else {
    c.x = x;
    c.y = y;
  }
  Changed();
}

void Clear() {
  auto& c = C();
  for (int y = c.win_top; y < c.win_end; ++y) ClearRow(y);
  c.x = 0;
  c.y = c.win_top;
  c.entry_y = -1;
  Changed();
}

uint8_t PendingLead() { return C().pending_lead; }
void RestorePendingLead(uint8_t lead) { C().pending_lead = lead; }

uint8_t CharAt(int x, int y) { return *Cell(x, y); }

std::string LogicalLine(int y, int* first_row) {
  auto& c = C();
  int top = y;
  while (top > c.win_top && *Cell(g_cols - 1, top - 1) != 0) --top;
  std::string out;
  for (int r = top; r < c.win_end; ++r) {
    for (int x = 0; x < g_cols; ++x) {
      uint8_t ch = *Cell(x, r);
      if (ch == 0xFF) continue;
      out += char(ch ? ch : ' ');
    }
    if (*Cell(g_cols - 1, r) == 0) break;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (first_row) *first_row = top;
  return out;
}

void LineEntered(std::string_view typed) {
  auto& c = C();
  // An echoed line has already ended its row on the stream.
  const bool echoed = platform::CurrentConsole().EchoesLines();
  const bool end_row = c.x != 0 || echoed;
  // The typed text stands in the cells from the cursor, as on the screen, so
  // that the rows above the next output read back as they would there; the
  // stream shows it only as the echo.
  bool wrapped = false;
  for (char ch : typed) {
    SetCell(c.x, c.y, uint8_t(ch) < 0x20 ? ' ' : uint8_t(ch));
    wrapped = ++c.x == g_cols;
    if (wrapped) {
      c.x = 0;
      LineDown();
    }
  }
  if (end_row || !typed.empty()) {
    if (end_row && !echoed) Emit("\n");
    if (!wrapped) {  // a text that filled its last row already stands below it
      c.x = 0;
      LineDown();
    }
  }
  c.cr_emitted = false;
  Changed();
}

}  // namespace kx::screen
