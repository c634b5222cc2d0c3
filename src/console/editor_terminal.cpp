// The screen editor on the terminal back end.
#include "console/editor.h"
#include "console/screen.h"
#include "platform/terminal.h"
#include "shell/interp.h"

namespace kx::editor {

static_assert(kFunctionKey == platform::kTerminalF1);

std::unique_ptr<platform::Console> OpenTerminal() {
  platform::TerminalView view;
  view.cells = screen::Shadow();
  view.cols = screen::kColumns;
  view.rows = screen::kRows;
  view.cursor_x = &g.con.x;
  view.cursor_y = &g.con.y;
  view.insert_mode = &g.con.insert_mode;
  std::unique_ptr<platform::TerminalConsole> t = platform::TerminalConsole::Open(view);
  if (!t) return nullptr;
  platform::TerminalConsole* term = t.get();
  const KeySource keys = [term] { return term->NextKey(); };
  term->line_reader = [keys](std::string* whole) -> std::optional<std::string> {
    Entry e = ReadLine(keys);
    switch (e.kind) {
      case Entry::kEndOfInput: return std::nullopt;
      case Entry::kCancelled: return std::string("\x03");
      case Entry::kLine: break;
    }
    std::string typed = e.line.substr(e.typed_from);
    *whole = std::move(e.line);
    return typed;
  };
  term->key_reader = [keys] { return GetKey(keys); };
  if (g.con.labels_on) ShowLabels();
  return t;
}

}  // namespace kx::editor
