// `list`, `llist`, `new`, `revive`, `delete`, `renum`, `auto`.
#include "text/commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "screen/output.h"
#include "screen/screen.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/cache.h"
#include "text/linestore.h"
#include "text/lister.h"
#include "text/position.h"
#include "text/reader.h"
#include "text/state.h"
#include "text/tokens.h"

namespace kx::text {

using namespace tok;
namespace {

// An unset hook is skipped, and control comes back to the caller. With prompt_entry and
// silent_entry set, Call does not return, because they throw.
void Call(void (*hook)()) {
  if (hook) hook();
}

// Text run by `eval(` belongs to the program (or direct-mode line) that runs it.
bool InProgram() { return text::InTextArea(PP()); }

// References are put back first, because ListLine works from the stored text, where a resolved
// jump holds its target instead of the number or label.
void List(bool printer) {
  Call(text_hooks.leave_graphics);
  UnresolveReferences();
  const LineRange r = ReadLineRange();
  if (printer) Call(text_hooks.printer_on);
  // Kept in shared state and read again for each line, so a change to the bound during a long
  // listing takes effect at the next line.
  host.text.list_bound = r.end;
  bool stopped = false;
  for (uint16_t h = FindLine(r.start).header, next; ; h = next) {
    Call(text_hooks.list_delay);
    if (text_hooks.list_key_check && text_hooks.list_key_check()) {
      stopped = true;
      break;
    }
    next = NextLine(h);
    if (!next || LineNumber(h) > uint32_t(host.text.list_bound)) break;
    // Through the OutputMask, so that `llist` and redirections receive it too.
    output::NewLineIfNeeded();
    output::Write(ListLine(h));
    output::NewLine();
  }
  // The printer must be dropped before prompt_entry, whose throw would skip it. A listing that ran
  // to its end returns normally, so the statements after it still run.
  if (printer) Call(text_hooks.printer_off);
  if (stopped) Call(text_hooks.prompt_entry);
}

// An optional number literal at the ProgramPointer (renum, auto).
bool ReadLiteral(uint32_t& out) {
  // Without a literal nothing is consumed and `out` keeps its value, which is how callers supply
  // defaults.
  switch (PeekTok()) {
    case kNumZero:
      out = 0;
      Advance(1);
      return true;
    case kNumShort:
      out = DSRd16(uint16_t(PP() + 1));
      Advance(3);
      return true;
    case kNumLong: {
      const int n = DSRd16(uint16_t(PP() + 1)) & 0x3FF;
      // The words are stored low first: 70000 is 0x1170 and 0x0001, joined to 0x11170. More than
      // two words become 0xFFFFFFFF, so the callers' checks against 65535 refuse them too.
      out = n > 2 ? 0xFFFFFFFF : DSRd16(uint16_t(PP() + 3)) | uint32_t(n == 2 ? DSRd16(uint16_t(PP() + 5)) : 0) << 16;
      Advance(3 + 2 * n);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void CmdList() { List(false); }
void CmdLlist() { List(true); }

void CmdNew() {
  // Clearing the text that is being executed would pull it from under the ProgramPointer, so `new`
  // is refused there before anything changes.
  if (InProgram()) Raise(Msg::CannotDo);
  UnbindVariables();
  UnresolveReferences();
  InvalidateLabels();
  Call(text_hooks.reset_run_state);
  Call(text_hooks.clear_error_handler);
  g.text.current_line = 0;
  ClearProgram();
  Call(text_hooks.close_files);
  // Must precede clear_variables, which lays out storage by the precision then in force.
  Call(text_hooks.default_precision);
  Call(text_hooks.trace_off);
  Call(text_hooks.clear_variables);
  Call(text_hooks.prompt_entry);
}

void CmdRevive() {
  // With nothing to revive, the command returns before it has touched variables or run state.
  if (!ReviveProgram()) return;
  Call(text_hooks.default_precision);
  Call(text_hooks.trace_off);
  Call(text_hooks.reset_run_state);
  Call(text_hooks.clear_error_handler);
  UnresolveReferences();
  Call(text_hooks.clear_variables);
  Call(text_hooks.prompt_entry);
}

void CmdDelete() {
  const LineRange r = ReadLineRange();
  // A bare `delete` or a range without an end is refused before any line is removed.
  if (!r.given || r.open_end) Raise(Msg::Syntax);
  DeleteLines(r.start, r.end);
  Call(text_hooks.prompt_entry);
}

void CmdRenum() {
  uint32_t s = 10, f = 0;
  // The result is ignored because a missing first number leaves 10: `renum ,5` passes 10 and 5.
  // After a comma, however, a number is required.
  ReadLiteral(s);
  if (Accept(kComma) && !ReadLiteral(f)) Raise(Msg::Syntax);
  // Checked before the narrowing below, which would turn 70000 into 4464.
  if (s > 65535) Raise(Msg::CannotDo);
  if (f > 65535) Raise(Msg::CannotDo);
  Renumber(uint16_t(s), uint16_t(f));
  Call(text_hooks.prompt_entry);
}

void CmdEdit() {
  Call(text_hooks.leave_graphics);
  if (!NextLine(memmap::kTextArea)) {
    Call(text_hooks.prompt_entry);
    return;
  }
  const LineRange r = ReadLineRange();
  screen::Clear();
  UnresolveReferences();
  // Without a line number, or with 0, the current line is edited.
  const uint16_t target = r.given && r.start ? r.start : g.text.current_line;
  g.text.current_line = target;

  // Start k lines above the target (the first line fills the places that
  // have no line), so that the target is shown with its context.
  const int rows = g.con.win_end - g.con.win_top;
  // A 24-row window gives 10 lines of context; windows under 10 rows get the minimum of 2.
  const size_t k = size_t(std::max(2, rows / 2 - 2));
  std::vector<uint16_t> last(k, memmap::kTextArea);
  size_t next_slot = 0;
  for (uint16_t h = memmap::kTextArea; NextLine(h) && LineNumber(h) < target; h = NextLine(h)) {
    last[next_slot] = h;
    next_slot = (next_slot + 1) % k;
  }
  const uint16_t start = last[next_slot];

  int cursor_row = screen::Y();
  for (uint16_t h = start; NextLine(h); h = NextLine(h)) {
    const std::string text = ListLine(h);
    // Rows after wrapping, rounded up: at 80 columns, 81 characters need 2. An empty line still
    // takes one.
    const int need = std::max<int>(1, int((text.size() + screen::Columns() - 1) / screen::Columns()));
    const int remaining = g.con.win_end - screen::Y();
    if (need > remaining) break;
    // Ends on the last line not above the target number: for 25 among 20 and 30, the cursor goes
    // to 20.
    if (LineNumber(h) <= target) cursor_row = screen::Y();
    screen::Write(text);
    // A line that exactly fills the window ends the loop before a newline could scroll it and make
    // cursor_row wrong.
    if (need == remaining) break;
    screen::NewLineIfNeeded();
  }
  screen::Locate(8, cursor_row);
  Call(text_hooks.silent_entry);
}

// Only sets up the numbering state; the proposals are made later through OfferAutoNumber. Without
// a number, AutoFirstProposal gets 0. The state must be complete before silent_entry throws.
void CmdAuto() {
  Call(text_hooks.leave_graphics);
  g.text.auto_column = 8;
  uint32_t n = 0;
  if (ReadLiteral(n) && n > 65535) Raise(Msg::BadLineNumber);
  g.text.auto_next = AutoFirstProposal(uint16_t(n));
  g.text.auto_on = true;
  Call(text_hooks.trace_off);
  Call(text_hooks.silent_entry);
}

}  // namespace kx::text
