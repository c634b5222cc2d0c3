// `run`, `cont`, `end`, `stop`, `free`, `tron`/`troff` and the trace hook.
#include <string>

#include "screen/output.h"
#include "screen/screen.h"
#include "eval/eval.h"
#include "exec/dispatch.h"
#include "exec/flow.h"
#include "exec/progctl.h"
#include "exec/stacks.h"
#include "platform/console.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/cache.h"
#include "text/commands.h"
#include "text/linestore.h"
#include "text/lister.h"
#include "text/position.h"
#include "text/tokenizer.h"
#include "text/tokens.h"
#include "vars/vars.h"

namespace kx::exec {
namespace {

using memmap::kTextArea;

void CloseFiles() {
  if (vars::close_all_files) vars::close_all_files();
  output::CloseRedirections();
}

// ---- run / cont / end / stop / free -----------------------------------------

}  // namespace

void Run() {
  // `run name` chains to a program file, also from inside a running program.
  bool named = !AtStatementOrEvalEnd();
  if (!named && text::InTextArea(PP())) Raise(Msg::CannotDo);
  if (named || DSRd16(kTextArea) == 0) {
    if (!run_file) {
      if (named) Raise(Msg::CannotDo);
      throw KxToLoop{true};
    }
    run_file();
    if (DSRd16(kTextArea) == 0) throw KxToLoop{true};
  }
  text::InvalidateLabels();
  g.flow.label_count = 0;
  text::ClearSkipLinks();
  text::UnresolveReferences();
  CloseFiles();
  ResetRunState();
  vars::ClearAll();
  BuildLabelTable();
  vars::BindProgram();
  exec::ClearErrorHandler();
  g.exec.direct = false;
  PP() = uint16_t(kTextArea + text::kHeaderBytes);
  // Whatever the host stack holds below this fetch loop (an evaluation kept
  // for `cont`, the single-step prompt) belongs to the old run.
  if (host.exec.nest > 1) throw RestartProgram{};
  LineStart();
}

namespace {

// A `fn` routine whose calling evaluation was unwound cannot be returned to.
bool AbandonedEvaluation() {
  for (int i = 0; i < CallDepth(); ++i)
    if (host.exec.host_depth[i] == kAbandoned) return true;
  return false;
}

}  // namespace

void Cont() {
  auto& e = g.exec;
  if (!e.stop_valid || !text::InTextArea(e.stop_pp) || e.stop_calc_top != g.num.calc_top ||
      AbandonedEvaluation())
    Raise(Msg::CannotDo);
  vars::BindProgram();
  output::SetMask(e.stop_mask);
  e.stop_valid = false;
  e.direct = false;
  PP() = e.stop_pp;
  // A program stopped inside a routine resumes in the evaluation that the
  // nested command loop holds (the only StopPoint such a loop keeps).
  if (host.exec.loop_base > 0) throw ResumeStopped{};
}

void Stop() {
  uint8_t t = PeekTok();
  if (t == tok::kEol || t == tok::kColon || t == tok::kEndif || t == tok::kEvalEnd) {
    Break();
    return;
  }
  eval::Expr();
  g.exec.break_enabled = !IsZero(calc::Top());
  calc::Pop();
}

void Free() {
  output::PutByte(0x0D);
  output::Write("\x96\xA2\x8E\x67\x97\x70\x83\x58\x83\x5E\x83\x62\x83\x4E\x97\xCC\x88\xE6\x20\x81\x81\x20");  // 未使用スタック領域 ＝
  // No machine-stack reserve exists here; the host stack is not the
  // program's to measure, so the whole 512-byte reserve counts as unused.
  output::WriteU16Right5(256);
  output::Write("\x20\x83\x8F\x81\x5B\x83\x68");  // ワード
  output::NewLine();
  output::PutByte(0x0D);
  output::Write("\x96\xA2\x8E\x67\x97\x70\x83\x65\x83\x4C\x83\x58\x83\x67\x97\xCC\x88\xE6\x20\x81\x81\x20");  // 未使用テキスト領域 ＝
  output::WriteU16Right5(text::FreeBytes());
  output::Write("\x20\x83\x6F\x83\x43\x83\x67");  // バイト
  output::NewLine();
  throw KxToLoop{true};
}

// ---- trace -------------------------------------------------------------------

void Tron() {
  bool step = false, skip = false;
  for (;;) {
    if (Accept(tok::kStop)) {
      step = true;
    } else if (PeekTok() == tok::kPrefixC && PeekTok(1) == tok::kCSkip) {
      Advance(2);
      skip = true;
    } else {
      break;
    }
  }
  auto& f = g.flow;
  f.trace = step ? TraceMode::kStep : TraceMode::kLines;
  f.trace_depth = skip ? CallDepth() : -1;
}

void Troff() { TraceOff(); }

namespace {

uint16_t HeaderOf(uint16_t pos) {
  uint16_t n = text::LineOfPosition(pos);
  return text::FindLine(n).header;
}

// Control that a line typed at the single-step prompt moved into the program
// (`cont`, `goto`) reached a line start: the prompt's own line start takes
// the new position over, so that every line start of the run is traced.
struct StepRedirect {};

// One direct-mode line typed at the single-step prompt. Returns normally when
// the line has run (or failed with a light error) and the program stays
// stopped, true when a `return` in it ended the traced routine; anything that
// ends the program unwinds.
bool StepCommand(const std::string& line) {
  text::Tokenized t = text::Tokenize(line);
  if (!t.direct) {
    TraceOff();
    ClearStopPoint();
    exec::ClearErrorHandler();
    text::StoreTokenBuffer();
    throw KxToLoop{false};
  }
  uint16_t items = uint16_t(t.length - 2);
  if (items > memmap::kDirectLineMax) Raise(Msg::LineTooLong);
  DirectLineKeeper keep;
  const int frames = CallDepth();
  DSWr16(memmap::kDirectLineBuffer, items);
  std::memcpy(DS(memmap::kDirectLineBuffer + 2), DS(memmap::kTokenBuffer + 2), items);
  DSWr16(uint16_t(memmap::kDirectLineBuffer + 2 + items), 0);
  if (!g.text.labels_valid) BuildLabelTable();
  vars::BindProgram();
  vars::BindDirectLine();
  uint16_t pp = PP();
  bool direct = g.exec.direct;
  g.exec.direct = true;
  const int outer_step = host.exec.step_nest, outer_frames = host.exec.step_frames;
  host.exec.step_nest = host.exec.nest + 1;  // the level ExecuteFrom runs the line at
  host.exec.step_frames = frames;
  try {
    ExecuteFrom(uint16_t(memmap::kDirectLineBuffer + 2));
  } catch (const KxError& e) {
    host.exec.step_nest = outer_step;
    host.exec.step_frames = outer_frames;
    const bool light = light_error(int(e.msg));
    error_path(int(e.msg));
    if (!light) throw KxToLoop{false};
  } catch (...) {
    host.exec.step_nest = outer_step;
    host.exec.step_frames = outer_frames;
    throw;
  }
  host.exec.step_nest = outer_step;
  host.exec.step_frames = outer_frames;
  g.exec.direct = direct;
  if (ReturnedPastStop(frames)) return true;
  PP() = pp;
  return false;
}

void StepPrompt() {
  uint16_t header = HeaderOf(PP());
  for (;;) {
    output::NewLineIfNeeded();
    output::PutByte('$');
    output::Write(text::ListLine(header));
    output::NewLine();
    for (;;) {
      std::optional<std::string> typed = platform::CurrentConsole().ReadLine();
      if (!typed) throw KxExit{exec::ExitStatus()};
      screen::LineEntered();
      host.exec.break_request.store(false, std::memory_order_relaxed);
      if (*typed == "\x03") continue;  // a cancelled entry: the editor again
      std::string line = std::move(*typed);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
      if (line.empty()) return;
      if (StepCommand(line)) return;
      break;
    }
  }
}

}  // namespace

void TraceLine() {
  auto& f = g.flow;
  if (f.trace_depth >= 0 && CallDepth() > f.trace_depth) return;
  // A line reached by `cont` or `goto` typed at the prompt, in the prompt's
  // own fetch loop: unwind to the prompt, which traces this line in its place.
  // A routine called by the typed line (`gosub`) returns into that line, so
  // its lines are traced on top of it instead.
  if (host.exec.step_nest && host.exec.nest == host.exec.step_nest && CallDepth() <= host.exec.step_frames) throw StepRedirect{};
  for (;;) {
    SaveStopPoint();
    uint16_t n = text::LineOfPosition(PP());
    text::SetCurrentLine(n);
    if (f.trace == TraceMode::kLines) {
      output::PutByte('$');
      output::WriteU16Right5(n);
      output::Write("  ");
      return;
    }
    uint8_t mask = output::Mask();
    try {
      StepPrompt();
    } catch (const StepRedirect&) {
      // PP stands on the new line's first statement, the direct-mode flag
      // and the OutputMask are as the typed line left them.
      if (f.trace == TraceMode::kOff) return;
      continue;
    }
    vars::BindProgram();
    output::SetMask(mask);
    g.exec.stop_valid = false;
    return;
  }
}

[[noreturn]] void EndStatement() {
  CloseFiles();
  EndProgram();
}

void TraceOff() {
  g.flow.trace = TraceMode::kOff;
  g.flow.trace_depth = -1;
}

void ClearStopPoint() { g.exec.stop_valid = false; }

void ImageRestored() {
  auto& h = host.exec;
  h.leave_nested = false;
  h.loop_base = 0;
  h.step_nest = h.step_frames = 0;
  ++h.stop_serial;  // no StopPoint a nested loop of this process kept
  for (int i = 0; i < g.exec.call_top; ++i)
    h.host_depth[i] = g.exec.call_stack[i].fn_call ? kAbandoned : kNoHost;
}

}  // namespace kx::exec
