// The fetch loop. StatementDispatch is indexed by the first byte of a
// statement; the prefixes 0x80 and 0xB2 dispatch again on their code byte.
#include "exec/dispatch.h"

#include <cstring>
#include <string>
#include <vector>

#include "exec/data.h"
#include "exec/progctl.h"
#include "screen/output.h"
#include "eval/eval.h"
#include "num/value.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "base/interp.h"
#include "base/token_codes.h"
#include "text/cache.h"
#include "text/commands.h"
#include "text/position.h"
#include "text/tokens.h"
#include "vars/vars.h"

namespace kx::exec {
namespace {

using memmap::kTextArea;

// Until the shell wires the tables, nothing is a statement.
constexpr DispatchTables Unwired() {
  DispatchTables t{};
  for (auto& s : t.statement) s = NotAStatement;
  for (auto& s : t.command_c) s = NotAStatement;
  for (auto& s : t.command_d) s = NotAStatement;
  return t;
}
constexpr DispatchTables kUnwired = Unwired();
const DispatchTables* g_tables = &kUnwired;

}  // namespace

void NotAStatement() { Raise(Msg::Syntax); }

void Nothing() {}

void CommandC() {
  uint8_t code = *DS(PP());
  Advance();
  g_tables->command_c[code]();
}

void CommandD() {
  uint8_t code = *DS(PP());
  Advance();
  g_tables->command_d[code]();
}

namespace {

// The keyboard check of the line start step, also the whole of `nop`.
inline void KeyboardCheck() {
  if (poll_at_line_starts && keyboard_poll() && g.exec.break_enabled) Break();
}

}  // namespace

void Nop() { KeyboardCheck(); }

// `rem` / `'`: through its SkipLink, or find the end of the run of comment
// lines that starts here and cache it.
void Rem() {
  uint16_t link = DSRd16(PP());
  // A link always leads forward to a line end (or the end of `eval(` text);
  // anything else was poked.
  if (link > PP() && (*DS(link) == tok::kEol || *DS(link) == tok::kEvalEnd)) {
    PP() = link;
    return;
  }
  uint16_t at = PP();
  uint16_t eol = uint16_t(static_cast<const uint8_t*>(std::memchr(DS(uint16_t(at + 2)), tok::kEol, 0x10000 - at - 2)) - DS(0));
  for (;;) {
    uint16_t next = uint16_t(eol + 1);
    if (!text::InTextArea(next) || DSRd16(next) == 0) break;
    uint16_t first = uint16_t(next + 5);
    uint8_t t = *DS(first);
    if (t == tok::kLabel || t == tok::kLabelRef) first = uint16_t(first + 4 + *DS(uint16_t(first + 1)));
    if (*DS(first) != tok::kRem) break;
    uint16_t body = uint16_t(first + 1);
    uint16_t l = DSRd16(body);
    if (l) { eol = l; break; }
    eol = uint16_t(static_cast<const uint8_t*>(std::memchr(DS(uint16_t(body + 2)), tok::kEol, 0x10000 - body - 2)) - DS(0));
  }
  DSWr16(at, eol);
  if (text::InTextArea(at)) text::NoteLinksCached();
  PP() = eol;
}

namespace {

// Behind a line's label; the keyboard check and the trace of a program line.
// Neither is asked for in most runs, so the position test waits for them.
__attribute__((always_inline)) inline void StartLine() {
  uint8_t t = *DS(PP());
  if (t == tok::kLabel || t == tok::kLabelRef) PP() = uint16_t(PP() + 4 + *DS(uint16_t(PP() + 1)));
  if (!poll_at_line_starts && g.flow.trace == TraceMode::kOff) return;
  if (text::InTextArea(PP())) {
    KeyboardCheck();
    if (g.flow.trace != TraceMode::kOff && !host.exec.leave_nested) TraceLine();
  }
}

// The end of a line (PP behind its 0x0D). False at the end of a direct-mode
// line; the end of the program text is the `end` statement.
bool NextLine() {
  uint16_t pp = PP();
  if (DSRd16(pp) == 0) {
    if (text::InTextArea(pp)) {
      g_tables->statement[tok::kEnd]();
      EndProgram();
    }
    return false;
  }
  PP() = uint16_t(pp + 5);
  StartLine();
  return true;
}


void Loop() {
  const uint8_t* ds = DS(0);
  const Statement* const statement = g_tables->statement;
  for (;;) {
    if (host.exec.break_request.load(std::memory_order_relaxed) | host.exec.leave_nested) {
      if (host.exec.leave_nested) {
        host.exec.leave_nested = false;
        return;
      }
      host.exec.break_request.store(false, std::memory_order_relaxed);
      if (g.exec.break_enabled) {
        Break();  // back here when `cont` or a `return` resumed this routine
        continue;
      }
    }
    uint8_t t = ds[PP()];
    PP() = uint16_t(PP() + 1);
    if (t == tok::kColon) continue;  // between statements, the most frequent token
    if (t == tok::kEol) {
      if (!NextLine()) return;
      continue;
    }
    statement[t]();
  }
}

struct Depth {
  Depth() { ++host.exec.nest; }
  ~Depth() { --host.exec.nest; }
};

}  // namespace

void UseDispatchTables(const DispatchTables& tables) { g_tables = &tables; }

void ExecuteFrom(uint16_t pp) {
  Depth d;
  PP() = pp;
  Loop();
}

void LeaveNested() { host.exec.leave_nested = true; }

DirectLineKeeper::DirectLineKeeper() { std::memcpy(saved_, DS(memmap::kDirectLineBuffer), sizeof saved_); }
DirectLineKeeper::~DirectLineKeeper() { std::memcpy(DS(memmap::kDirectLineBuffer), saved_, sizeof saved_); }

bool ReturnedPastStop(int frames) {
  if (g.exec.call_top >= frames) return false;
  host.exec.leave_nested = true;
  g.exec.stop_valid = false;
  return true;
}

void ForgetHostEvaluations() {
  host.exec.loop_base = 0;
  for (int i = 0; i < g.exec.call_top; ++i)
    if (host.exec.host_depth[i] >= 0) host.exec.host_depth[i] = kAbandoned;
}

void ExecuteFromLineStart(uint16_t pp) {
  Depth d;
  PP() = pp;
  LineStart();
  Loop();
}

void LineStart() { StartLine(); }

// Text run by `eval(` sits in a CalcStack slot above the program text and ends
// with the marker 0xBD, 0x0D, a zero link and the position of the `eval(`
// statement's continuation. A position there stands for that continuation, so
// evaluated text counts as program text exactly when its `eval(` does.
void SaveStopPoint() {
  auto& e = g.exec;
  e.stop_valid = true;
  e.stop_pp = PP();
  e.stop_mask = output::Mask();
  e.stop_calc_top = g.num.calc_top;
  ++host.exec.stop_serial;
}

bool LiveEvaluationAbove() {
  // kNoHost and kAbandoned are negative, below every loop base.
  for (int i = 0; i < g.exec.call_top; ++i)
    if (host.exec.host_depth[i] >= host.exec.loop_base) return true;
  return false;
}

void Break() {
  host.exec.break_request.store(false, std::memory_order_relaxed);
  platform::CurrentConsole().FlushKeys();  // keys typed before the break are not for the prompt
  SaveStopPoint();
  output::RestrictToScreen();
  output::NewLineIfNeeded();
  output::Write("Break");
  if (text::InTextArea(PP())) {
    uint16_t n = text::LineOfPosition(text::ProgramPosition(PP()));
    output::Write(" in ");
    output::Write(std::to_string(n));
    text::SetCurrentLine(n);
  }
  output::NewLineIfNeeded();
  if (stopped_command_loop && text::InTextArea(PP()) && LiveEvaluationAbove()) {
    stopped_command_loop();
    return;
  }
  throw KxToLoop{false};
}

void EndProgram() {
  output::EndPrinterLine();
  g.exec.stop_valid = false;
  throw KxToLoop{true};
}

void ResetRunState() {
  calc::Reset();
  auto& e = g.exec;
  e.for_top = 0;
  e.call_top = 0;
  e.save_top = 0;
  e.stop_valid = false;
  vars::CancelBlock();
  host.exec.leave_nested = false;
  if (reset_print_state) reset_print_state();
  vars::ResetDataPointer();
}

}  // namespace kx::exec
