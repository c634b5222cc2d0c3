#include "console/editor.h"

#include <cstring>
#include <vector>

#include "screen/screen.h"
#include "platform/console.h"
#include "platform/sjis.h"
#include "base/errors.h"
#include "base/interp.h"
#include "exec/dispatch.h"

namespace kx::editor {
namespace {

constexpr int kMaxRows = 5;  // of one logical line
constexpr uint8_t kFiller = 0xFF;

ConsoleState& C() { return g.con; }
int Cols() { return screen::Columns(); }
uint8_t Ch(int x, int y) { return screen::CharAt(x, y); }
// A row whose last cell is not empty continues on the next row.
bool Continues(int y) { return Ch(Cols() - 1, y) != 0; }

int LineTop(int y) {
  while (y > C().win_top && Continues(y - 1)) --y;
  return y;
}
int LineBottom(int y) {
  while (y + 1 < C().win_end && Continues(y)) ++y;
  return y;
}

void CopyRow(int from, int to) {
  std::memcpy(screen::CellWord(0, to), screen::CellWord(0, from), size_t(Cols()) * 2);
}
void ClearRow(int y) {
  for (int x = 0; x < Cols(); ++x) screen::SetChar(x, y, 0);
}

// Rows from y down move one row down (the window's last row is lost); row y
// becomes empty.
void InsertRowAt(int y) {
  auto& c = C();
  for (int r = c.win_end - 1; r > y; --r) CopyRow(r - 1, r);
  ClearRow(y);
  if (c.entry_y >= y) c.entry_y = c.entry_y + 1 < c.win_end ? c.entry_y + 1 : -1;
}

// One character of a logical line with its attributes: a single cell or the
// two halves of a double-byte character. Fillers are not units.
struct Unit {
  uint8_t ch[2], attr[2];
  bool wide;
};

std::vector<Unit> Collect(int x, int y, int bottom) {
  std::vector<Unit> u;
  for (int r = y; r <= bottom; ++r)
    for (int col = (r == y ? x : 0); col < Cols(); ++col) {
      const uint8_t* w = screen::CellWord(col, r);
      if (w[0] == kFiller) continue;
      if (sjis::IsLead(w[0]) && col + 1 < Cols()) {
        const uint8_t* t = screen::CellWord(col + 1, r);
        u.push_back({{w[0], t[0]}, {w[1], t[1]}, true});
        ++col;
      } else {
        u.push_back({{w[0], 0}, {w[1], 0}, false});
      }
    }
  return u;
}

void PutCell(int x, int y, uint8_t ch, uint8_t attr) {
  uint8_t* w = screen::CellWord(x, y);
  w[0] = ch;
  w[1] = attr;
}

// Lays the units out from (x, y) over the rows of the logical line that ends
// at `bottom` and empties the cells behind them. A double-byte character that
// would straddle a row end leaves a filler and goes to the next row. When the
// units need more rows, rows below are pushed down (the window scrolls at its
// bottom, moving the cursor with the text); with `push_full`, a last row that
// ends up full pushes the rows below down as well, so that no other line is
// joined to this one.
void Layout(const std::vector<Unit>& units, int x, int y, int bottom, bool push_full) {
  auto& c = C();
  auto next_row = [&](int r) {
    if (r < bottom) return r + 1;
    if (bottom + 1 < c.win_end) {
      InsertRowAt(++bottom);
      return bottom;
    }
    screen::ScrollUp();
    if (c.y > c.win_top) --c.y;
    return bottom;  // the same row number is now the new, empty last row
  };
  for (const Unit& u : units) {
    if (x == Cols() || (u.wide && x == Cols() - 1)) {
      if (x == Cols() - 1) screen::SetChar(x, y, kFiller);
      x = 0;
      y = next_row(y);
    }
    PutCell(x, y, u.ch[0], u.attr[0]);
    if (u.wide) PutCell(x + 1, y, u.ch[1], u.attr[1]);
    x += u.wide ? 2 : 1;
  }
  for (;;) {
    for (; x < Cols(); ++x) screen::SetChar(x, y, 0);
    if (y >= bottom) break;
    x = 0;
    ++y;
  }
  if (push_full && Continues(bottom) && bottom + 1 < c.win_end) InsertRowAt(bottom + 1);
}

// 0x07: the character at the cursor goes, the rest of the logical line closes up.
void DeleteAtCursor() {
  auto& c = C();
  if (screen::IsTrailHalf(c.x, c.y)) --c.x;
  std::vector<Unit> u = Collect(c.x, c.y, LineBottom(c.y));
  if (u.empty()) return;
  u.erase(u.begin());
  Layout(u, c.x, c.y, LineBottom(c.y), false);
}

// 0x08: left over a whole character (and over the filler in front of one
// that did not fit on the row above), then delete there.
void Backspace() {
  auto& c = C();
  if (c.x == 0 && c.y <= c.win_top) return;
  if (c.x > 0) {
    --c.x;
  } else {
    c.x = Cols() - 1;
    --c.y;
    if (Ch(c.x, c.y) == kFiller) --c.x;
  }
  if (screen::IsTrailHalf(c.x, c.y)) --c.x;
  DeleteAtCursor();
}

// 0x19: from the cursor to the end of the logical line.
void EraseToLineEnd() {
  auto& c = C();
  int x = screen::IsTrailHalf(c.x, c.y) ? c.x - 1 : c.x;
  int bottom = LineBottom(c.y);
  for (int r = c.y; r <= bottom; ++r)
    for (int col = (r == c.y ? x : 0); col < Cols(); ++col) screen::SetChar(col, r, 0);
}

// 0x06: just behind the last non-empty cell of the row; the last column of a full row.
void CursorToRowEnd() {
  auto& c = C();
  int x = Cols();
  while (x > 0 && Ch(x - 1, c.y) == 0) --x;
  c.x = x < Cols() ? x : Cols() - 1;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

void ControlCode(uint8_t code) {
  switch (code) {
    case 0x06: CursorToRowEnd(); break;
    case 0x07: DeleteAtCursor(); break;
    case 0x08: Backspace(); break;
    case 0x0E:
    case 0x0F: InsertRowAt(C().y); break;
    case 0x16: C().insert_mode = !C().insert_mode; break;
    case 0x19: EraseToLineEnd(); break;
    case 0x12: RollBack(); break;
    case 0x17: RollBackLine(); break;
    case 0x1A: RollForwardLine(); break;
    case 0x1C:
      // Printed, the code acts as the typed help key does, on a screen someone
      // looks at (a stream has no help to show).
      if (platform::CurrentConsole().FullScreen()) {
        if (show_help) show_help(HelpTopicAtCursor());
        screen::Changed();
      }
      break;
    default: break;
  }
}

void OpenCell(bool double_width) {
  auto& c = C();
  if (screen::IsTrailHalf(c.x, c.y)) --c.x;
  const int bottom = LineBottom(c.y);
  std::vector<Unit> u = Collect(c.x, c.y, bottom);
  while (!u.empty() && !u.back().wide && u.back().ch[0] == 0) u.pop_back();
  u.insert(u.begin(), Unit{{' ', ' '}, {c.attr, c.attr}, double_width});
  Layout(u, c.x, c.y, bottom, true);
}

int GetKey(const KeySource& keys) {
  auto& c = C();
  if (c.playback_key >= 0) {
    const char* s = c.function_keys[c.playback_key];
    const uint8_t b = uint8_t(s[c.playback_pos++]);
    if (c.playback_pos >= 15 || s[c.playback_pos] == 0) c.playback_key = -1;
    return b;
  }
  for (;;) {
    const int k = keys();
    if (k < kFunctionKey || k >= kFunctionKey + 10) return k;
    const int n = k - kFunctionKey;
    const char* s = c.function_keys[n];
    if (s[0] == 0) continue;
    if (s[1] != 0) {
      c.playback_key = n;
      c.playback_pos = 1;
    }
    return uint8_t(s[0]);
  }
}

Entry CaptureLine() {
  auto& c = C();
  const int top = LineTop(c.y);
  std::string out;
  size_t typed_from = std::string::npos;
  int r = top;
  for (int rows = 1;; ++rows, ++r) {
    for (int x = 0; x < Cols(); ++x) {
      if (r == c.entry_y && x == c.entry_x) typed_from = out.size();
      const uint8_t ch = Ch(x, r);
      if (ch != kFiller) out += char(ch ? ch : ' ');
    }
    if (!Continues(r)) break;
    if (rows == kMaxRows) {
      // Too long: the cursor rests behind the end of the logical line.
      const int bottom = LineBottom(r);
      c.entry_y = -1;
      if (Continues(bottom)) {
        screen::ScrollUp();
        c.x = 0;
        c.y = c.win_end - 1;
      } else {
        c.y = bottom;
        CursorToRowEnd();
      }
      screen::Changed();
      Raise(Msg::LineTooLong);
    }
    if (r + 1 >= c.win_end) break;
  }
  Entry e;
  e.line = Trimmed(std::move(out));
  e.typed_from = typed_from == std::string::npos ? 0 : std::min(typed_from, e.line.size());
  c.entry_y = -1;
  c.x = 0;
  if (r + 1 < c.win_end) {
    c.y = r + 1;
  } else {
    screen::ScrollUp();
    c.y = c.win_end - 1;
  }
  screen::Changed();
  return e;
}

Entry ReadLine(const KeySource& keys) {
  auto& c = C();
  c.entry_x = c.x;
  c.entry_y = c.y;
  for (;;) {
    const int k = GetKey(keys);
    if (k == kEndOfInput) return {Entry::kEndOfInput, {}, 0};
    if (k == 0x0D) {
      exec::CancelBreakRequest();
      return CaptureLine();
    }
    if (k == 0x03) {
      if (!g.exec.break_enabled) continue;
      exec::CancelBreakRequest();
      return {Entry::kCancelled, {}, 0};
    }
    if (k < 0 || k > 0xFF) continue;
    const uint8_t b = uint8_t(k);
    if (b == 0x1C) {  // the help key
      if (show_help) show_help(HelpTopicAtCursor());
      screen::Changed();
      continue;
    }
    // The second byte of a double-byte character lands in the cells opened for the first.
    if (c.insert_mode && b >= 0x20 && !c.pending_lead) OpenCell(sjis::IsLead(b));
    screen::PutByte(b);
  }
}

bool SetFunctionKey(int n, std::string_view s) {
  if (n < 1 || n > 10) return false;
  char* e = C().function_keys[n - 1];
  std::memset(e, 0, 16);
  if (s.empty()) s = " ";
  std::memcpy(e, s.data(), std::min<size_t>(s.size(), 15));
  if (C().labels_on) ShowLabels();
  return true;
}

std::string FunctionKey(int n) {
  if (n < 1 || n > 10) return {};
  return std::string(C().function_keys[n - 1]);
}

void ShowLabels() {
  const int row = screen::Rows() - 1;
  for (int x = 0; x < Cols(); ++x) PutCell(x, row, ' ', 7);
  for (int i = 0; i < 10; ++i) {
    std::string_view s = C().function_keys[i];
    for (std::string_view prefix : {"goto *", "gosub *"})
      if (s.substr(0, prefix.size()) == prefix) s.remove_prefix(prefix.size());
    const int col = 3 + i * 7 + (i >= 4 ? 2 : 0) + (i >= 8 ? 2 : 0);
    for (int k = 0; k < 6; ++k) {
      uint8_t ch = k < int(s.size()) ? uint8_t(s[size_t(k)]) : ' ';
      if (ch < 0x20) ch = ' ';
      // A double-byte character cut by the label's end is not shown by half.
      if (sjis::IsLead(ch)) {
        if (k == 5 || k + 1 >= int(s.size())) {
          ch = ' ';
        } else {
          PutCell(col + k, row, ch, 0x70);
          PutCell(col + k + 1, row, uint8_t(s[size_t(k + 1)]), 0x70);
          ++k;
          continue;
        }
      }
      PutCell(col + k, row, ch, 0x70);
    }
  }
  screen::Changed();
}

void ClearLabelLine() {
  for (int x = 0; x < Cols(); ++x) PutCell(x, screen::Rows() - 1, 0, 7);
  screen::Changed();
}

void ResetInsertMode() { C().insert_mode = false; }

}  // namespace kx::editor
