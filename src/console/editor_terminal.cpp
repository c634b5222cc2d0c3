// The screen editor on the terminal back end.
#include <unistd.h>

#include <algorithm>

#include "console/editor.h"
#include "exec/dispatch.h"
#include "screen/screen.h"
#include "platform/terminal.h"
#include "base/interp.h"

namespace kx::editor {

// GetKey gets the codes of NextKey unchanged and takes kFunctionKey to kFunctionKey + 9 as F1 to
// F10, so both sides must start at the same number.
static_assert(kFunctionKey == platform::kTerminalF1);

constexpr int kMinRows = 20;
// Set when the terminal is too small, and cleared by the first TerminalNotice call, so the note
// appears once.
bool g_small_terminal = false;

std::unique_ptr<platform::Console> OpenTerminal() {
  // The geometry comes from the terminal, as it came from the display; one too
  // small for an editing screen keeps the default one, shown around the cursor.
  int cols = 0, rows = 0;
  // Remembers that the geometry was changed, so that a failed open can put the default back.
  bool sized = false;
  if (::isatty(0) && ::isatty(1) && platform::TerminalSize(&cols, &rows)) {
    if (cols >= screen::kColumns && rows >= kMinRows) {
      screen::SetGeometry(std::min(cols, screen::kMaxColumns), std::min(rows, screen::kMaxRows));
      sized = true;
    } else {
      g_small_terminal = true;
    }
  }
  // The geometry must be settled before this point: the view takes columns and rows as plain
  // numbers, but the cursor and insert mode as addresses of the live state.
  platform::TerminalView view;
  view.cells = screen::Shadow();
  view.cols = screen::Columns();
  view.rows = screen::Rows();
  view.cursor_x = &g.con.x;
  view.cursor_y = &g.con.y;
  view.insert_mode = &g.con.insert_mode;
  view.dirty = screen::DirtyRows();
  std::unique_ptr<platform::TerminalConsole> t = platform::TerminalConsole::Open(view);
  if (!t) {
    if (sized) screen::SetGeometry(screen::kColumns, screen::kRows);  // streams keep 80 x 25
    g_small_terminal = false;
    return nullptr;
  }
  platform::TerminalConsole* term = t.get();
  // The console stores the readers built on this lambda, hence the raw pointer: it points back at
  // their own owner.
  const KeySource keys = [term] { return term->NextKey(); };
  term->line_reader = [keys](std::string* whole) -> std::optional<std::string> {
    Entry e = ReadLine(keys);
    switch (e.kind) {
      case Entry::kEndOfInput: return std::nullopt;
      case Entry::kCancelled: return std::string("\x03");
      case Entry::kLine: break;
    }
    // Cut out before the line is moved away. With "ok? 12" and typed_from 4, the caller gets "12"
    // and `whole` the full line.
    std::string typed = e.line.substr(e.typed_from);
    *whole = std::move(e.line);
    return typed;
  };
  term->key_reader = [keys] { return GetKey(keys); };
  if (g.con.labels_on) ShowLabels();
  key_checks_on = true;
  exec::PollAtLineStarts();
  return t;
}

std::string_view TerminalNotice() {
  if (!g_small_terminal) return {};
  g_small_terminal = false;
  if (host.shell.english) return "The terminal is smaller than 80 x 20: showing part of an 80 x 25 screen.";
  // 端末が 80 x 20 より小さいので、80 x 25 の画面の一部を表示します。
  return "\x92\x5B\x96\x96\x82\xAA 80 x 20 \x82\xE6\x82\xE8\x8F\xAC\x82\xB3\x82\xA2\x82\xCC"
         "\x82\xC5\x81\x41" "80 x 25 \x82\xCC\x89\xE6\x96\xCA\x82\xCC\x88\xEA\x95\x94\x82\xF0"
         "\x95\x5C\x8E\xA6\x82\xB5\x82\xDC\x82\xB7\x81\x42";
}

}  // namespace kx::editor
