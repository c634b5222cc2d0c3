// Rolling the listing through the window, and the help key's topic. The rolls
// find their place from the line numbers shown at the start of rows, so they
// follow whatever `list`, `edit` or an earlier roll left on the screen.
#include <algorithm>
#include <string>
#include <vector>

#include "console/editor.h"
#include "screen/screen.h"
#include "exec/dispatch.h"
#include "platform/console.h"
#include "base/interp.h"
#include "text/lister.h"
#include "text/position.h"
#include "text/tokens.h"

namespace kx::editor {
namespace {

ConsoleState& C() { return g.con; }
int Cols() { return screen::Columns(); }
bool Continues(int y) { return screen::CharAt(Cols() - 1, y) != 0; }

// Rolls act at the prompt and in direct-mode lines, on a screen someone sees.
bool MayRoll() {
  if (!platform::CurrentConsole().FullScreen()) return false;
  return !text::InTextArea(text::ProgramPosition(g.exec.pp));
}

// The header of the program line whose number row y begins with (after
// blanks), or 0.
uint16_t LineAtRow(int y) {
  int x = 0;
  while (x < Cols() && screen::CharAt(x, y) == ' ') ++x;
  uint32_t n = 0;
  int digits = 0;
  for (; x < Cols(); ++x, ++digits) {
    const uint8_t c = screen::CharAt(x, y);
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 65535) return 0;
  }
  if (digits == 0) return 0;
  const text::FoundLine f = text::FindLine(uint16_t(n));
  return f.exact ? f.header : 0;
}

bool StartsLogicalLine(int y) { return y == C().win_top || !Continues(y - 1); }

// Rows the listed text takes: a text that fills its last row exactly leaves
// the cursor at the start of one more.
int RowsNeeded(const std::string& text) { return int(text.size()) / Cols() + 1; }

// Lists the line at the cursor (column 0) and goes to the start of the next
// row without scrolling at the bottom of the window.
void ListHere(uint16_t header) {
  screen::Write(text::ListLine(header));
  if (screen::X() != 0) {
    screen::PutByte(0x0D);
    if (screen::Y() + 1 < C().win_end) screen::PutByte(0x0A);
  }
}

// Runs `fn` and puts the cursor back on its screen cell.
template <class Fn>
void KeepingCursor(Fn fn) {
  const int x = C().x, y = C().y;
  text::UnresolveReferences();
  fn();
  C().x = x;
  C().y = y;
  if (screen::IsTrailHalf(x, y)) --C().x;
  C().entry_y = -1;
  screen::Changed();
}

// Lists from `header` on into the cleared window as many whole lines as fit,
// at most `limit`.
void FillWindow(uint16_t header, int limit) {
  screen::Clear();
  int used = 0;
  const int rows = C().win_end - C().win_top;
  for (uint16_t h = header; limit > 0 && text::NextLine(h); h = text::NextLine(h), --limit) {
    const int need = RowsNeeded(text::ListLine(h));
    if (used + need > rows) break;
    ListHere(h);
    used += need;
  }
}

uint16_t FirstShown() {
  for (int y = C().win_top; y < C().win_end; ++y)
    if (StartsLogicalLine(y))
      if (uint16_t h = LineAtRow(y)) return h;
  return 0;
}

// The last listed line: its header and the last row of its logical line.
uint16_t LastShown(int* bottom) {
  for (int y = C().win_end - 1; y >= C().win_top; --y) {
    if (!StartsLogicalLine(y)) continue;
    if (uint16_t h = LineAtRow(y)) {
      int b = y;
      while (b + 1 < C().win_end && Continues(b)) ++b;
      *bottom = b;
      return h;
    }
  }
  return 0;
}

uint16_t PreviousLine(uint16_t header) {
  uint16_t prev = 0;
  for (uint16_t h = memmap::kTextArea; h != header && text::NextLine(h); h = text::NextLine(h)) prev = h;
  return prev;
}

}  // namespace

void RollBack() {
  if (!MayRoll()) return;
  const uint16_t first = FirstShown();
  if (!first) return;
  const int rows = C().win_end - C().win_top;
  std::vector<uint16_t> before;
  for (uint16_t h = memmap::kTextArea; h != first && text::NextLine(h); h = text::NextLine(h))
    before.push_back(h);
  const size_t back = size_t(std::max(rows - 3, 0));
  const uint16_t start = before.size() > back ? before[before.size() - back] : before.empty() ? first : before[0];
  KeepingCursor([&] { FillWindow(start, rows - 2); });
}

void RollForward() {
  if (!MayRoll()) return;
  // The last non-empty cell of the window, then up to the start of its line.
  int y = C().win_end - 1;
  for (; y >= C().win_top; --y) {
    int x = Cols();
    while (x > 0 && screen::CharAt(x - 1, y) == 0) --x;
    if (x > 0) break;
  }
  if (y < C().win_top) return;
  uint16_t from = 0;
  for (; y >= C().win_top && !from; --y)
    if (StartsLogicalLine(y)) from = LineAtRow(y);
  if (!from) return;
  KeepingCursor([&] { FillWindow(from, 1 << 30); });
}

void RollBackLine() {
  if (!MayRoll()) return;
  const uint16_t first = FirstShown();
  const uint16_t prev = first ? PreviousLine(first) : 0;
  if (!prev) return;
  KeepingCursor([&] {
    const int need = std::min(RowsNeeded(text::ListLine(prev)), C().win_end - C().win_top);
    C().x = 0;
    C().y = C().win_top;
    for (int i = 0; i < need; ++i) ControlCode(0x0E);  // the window's rows move down
    ListHere(prev);
  });
}

void RollForwardLine() {
  if (!MayRoll()) return;
  int bottom = 0;
  const uint16_t last = LastShown(&bottom);
  const uint16_t next = last ? text::NextLine(last) : 0;
  if (!next || !text::NextLine(next)) return;
  KeepingCursor([&] {
    const int need = RowsNeeded(text::ListLine(next));
    int row = bottom + 1;
    // Scroll until the line's rows fit below the last one shown.
    while (row + need > C().win_end && row > C().win_top) {
      screen::ScrollUp();
      --row;
    }
    for (int r = row; r < row + need && r < C().win_end; ++r)
      for (int x = 0; x < Cols(); ++x) screen::SetChar(x, r, 0);
    C().x = 0;
    C().y = row;
    ListHere(next);
  });
}

std::string HelpTopicAtCursor() {
  const int y = C().y, cols = Cols();
  auto at = [&](int x) -> uint8_t { return x < cols ? screen::CharAt(x, y) : 0; };
  auto word = [](uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           c == '#';
  };
  auto alnum = [](uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  int start = C().x;
  while (start > 0 && C().x - start < 16 && word(at(start - 1))) --start;
  const int end = std::min(start + 16, cols);
  std::string topic;
  int x = start;
  while (x < end && alnum(at(x))) topic += char(at(x++));
  if (topic.size() > 2 && (topic[0] == 'f' || topic[0] == 'F') && (topic[1] == 'n' || topic[1] == 'N')) {
    topic.resize(2);  // fn and the routine's name: the topic is fn
    return topic;
  }
  if (x < end && (at(x) == '$' || at(x) == '#')) {
    topic += char(at(x));
  } else if (!topic.empty() && x + 1 < cols && at(x) == ' ' && at(x + 1) == '#') {
    topic += '#';
  }
  return topic;
}

}  // namespace kx::editor
