#include "shell/cmdloop.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "console/editor.h"
#include "files/dos.h"
#include "screen/screen.h"
#include "exec/dispatch.h"
#include "num/value.h"
#include "platform/console.h"
#include "base/errors.h"
#include "base/interp.h"
#include "base/messages_en.h"
#include "base/token_codes.h"
#include "shell/services.h"
#include "text/commands.h"
#include "text/position.h"

namespace kx::shell {
namespace {

using memmap::kDirectLineBuffer;
using memmap::kTextArea;
using memmap::kTokenBuffer;

void WriteDecimal(unsigned n) { screen::Write(std::to_string(n)); }

bool IsDirectOnlyCommand(uint8_t code) {
  // asave, new, list, edit, system, delete run without binding or labels.
  return code == tok::kCAsave || code == tok::kCNew || code == tok::kCList || code == tok::kCEdit ||
         code == tok::kCSystem || code == tok::kCDelete;
}

// In auto mode the typed text lands on the screen row that shows the proposal
// and overwrites it from the cursor; the logical line is read back from there.
std::string CompleteAutoLine(int x, int y, const std::string& typed) {
  int top = y;
  std::string line = screen::LogicalLine(y, &top);
  size_t pos = size_t((y - top) * screen::Columns() + x);
  if (line.size() < pos) line.resize(pos, ' ');
  line.replace(pos, std::min(typed.size(), line.size() - pos), typed);
  return line;
}

// Blanks as the tokenizer knows them: space, tab and NUL (an empty screen cell).
void StripTrailingBlanks(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0')) s.pop_back();
}

// Runs one entered logical line (steps 4 to 9 of the loop).
void EnterLine(std::string line) {
  StripTrailingBlanks(line);
  if (line.empty()) return;
  if (line.size() > memmap::kEditLineMax) Raise(Msg::LineTooLong);
  screen::NewLineIfNeeded();
  services::TokenizedLine t = services::Tokenize(line);
  if (!t.direct) {
    services::TraceOff();
    services::ClearStopPoint();
    exec::ClearErrorHandler();
    services::StoreTokenizedLine();
    return;
  }
  text::EndAuto();
  // Items run from behind the TokenBuffer's link word through the 0x0D.
  uint16_t items = uint16_t(t.length - 2);
  if (items > memmap::kDirectLineMax) Raise(Msg::LineTooLong);
  DSWr16(kDirectLineBuffer, items);
  std::memcpy(DS(kDirectLineBuffer + 2), DS(kTokenBuffer + 2), items);
  DSWr16(uint16_t(kDirectLineBuffer + 2 + items), 0);
  const uint8_t* first = DS(kDirectLineBuffer + 2);
  exec::SetDirect(true);
  if (!(first[0] == tok::kPrefixC && IsDirectOnlyCommand(first[1]))) services::PrepareDirectLine();
  exec::ExecuteFrom(uint16_t(kDirectLineBuffer + 2));
  PrintPrompt();
}

}  // namespace

void PrintPrompt() {
  screen::NewLineIfNeeded();
  if (host.shell.quiet) return;
  screen::Write("OK ");
  screen::NewLine();
}

bool LightError(int m) {
  // Text run by `eval(` belongs to the line (or direct-mode line) of its `eval(`.
  return (m == 0 || m == 11 || m == 12 || m == 46) && !text::InTextArea(text::ProgramPosition(g.exec.pp));
}

bool ErrorPath(int m) {
  uint16_t pp = text::ProgramPosition(g.exec.pp);
  bool in_program = text::InTextArea(pp);
  bool light = LightError(m);
  if (!light) {
    services::FullReset();
  } else if (g.exec.stop_valid) {
    // What the abandoned direct-mode line pushed goes, so that the stopped
    // program stays resumable; the program's own CalcStack entries stay.
    calc::PopTo(g.exec.stop_calc_top);
  } else {
    calc::Reset();
  }
  services::RestrictOutputToScreen();
  if (g.flow.error_handler != 0 && !g.exec.direct) {
    exec::SetProgramPointer(g.flow.error_handler);
    return true;
  }
  screen::NewLineIfNeeded();
  platform::CurrentConsole().ErrorMessageFollows(in_program ? services::LineOfPosition(pp) : 0);
  screen::Write(MessageText(m));
  if (in_program) {
    uint16_t n = services::LineOfPosition(pp);
    screen::Write(" in ");
    WriteDecimal(n);
    text::SetCurrentLine(n);
  }
  screen::Write(" ");
  screen::NewLine();
  exec::NoteErrorPrinted();
  return false;
}

namespace {

// Steps 1 to 9 for one logical line: the pending line if there is one,
// otherwise the next line from the editor.
void ReadAndEnterLine(std::optional<std::string>& pending) {
  exec::SetProgramPointer(kTokenBuffer);  // at the prompt, outside the TextArea
  std::string line;
  if (pending) {
    line = std::move(*pending);
    pending.reset();
  } else {
    bool in_auto = g.text.auto_on;
    if (in_auto) services::OfferAutoNumber();
    const bool complete = std::exchange(files::complete_screen_line, false);
    int x = screen::X(), y = screen::Y();
    std::optional<std::string> typed = platform::CurrentConsole().ReadCommandLine();
    if (!typed) throw KxExit{exec::ExitStatus()};
    editor::ResetInsertMode();
    bool cancelled = *typed == "\x03";  // Ctrl-C cancels the entry
    // A screen editor has read the whole logical line back already.
    const std::string* whole = platform::CurrentConsole().CapturedLine();
    if (!cancelled) line = whole ? *whole : in_auto || complete ? CompleteAutoLine(x, y, *typed) : *typed;
    screen::LineEntered(cancelled || whole ? std::string_view() : std::string_view(*typed));
    // The screen editor withdrew the request when the line ended; a break
    // key pressed since then is for the line about to run.
    if (!whole) services::CancelBreakRequest();
    if (cancelled) {
      if (in_auto) {
        text::EndAuto();
        PrintPrompt();
      } else {
        editor::RollForward();  // Ctrl-C and Page Down at the prompt
      }
      return;
    }
  }
  EnterLine(std::move(line));
}

}  // namespace

// The command loop entered by a break inside a `fn` routine: it runs on top
// of the stopped evaluation, which `cont` resumes (this returns). Whatever
// ends or replaces that stop (run, end, new, load, a stored line, an error
// other than a light one in a direct-mode line, another stop) unwinds the
// evaluation to the outermost loop, which finishes the job.
void StoppedCommandLoop() {
  const exec::NestedLoopBase base;
  const uint32_t serial = host.exec.stop_serial;
  const uint16_t resume_at = g.exec.stop_pp;
  const int frames = g.exec.call_top;
  const bool direct = g.exec.direct;  // of the run that stopped
  exec::DirectLineKeeper keep;
  auto ours = [&] { return g.exec.stop_valid && host.exec.stop_serial == serial; };
  std::optional<std::string> none;
  for (;;) {
    try {
      ReadAndEnterLine(none);
    } catch (const exec::ResumeStopped&) {
      exec::SetProgramPointer(resume_at);
      return;
    } catch (const KxError& e) {
      if (!LightError(int(e.msg)) || !ours()) throw;
      ErrorPath(int(e.msg));
    } catch (const KxToLoop& t) {
      if (!ours()) throw;
      if (t.prompt) PrintPrompt();
    }
    if (exec::ReturnedPastStop(frames)) {
      exec::SetDirect(direct);
      return;
    }
    if (!ours()) throw KxToLoop{false};
  }
}

int CommandLoop(const std::string& first_line) {
  std::optional<std::string> pending;
  if (!first_line.empty()) {
    pending = first_line;
  } else if (!host.shell.quiet) {
    screen::PutByte(0x0D);
    screen::Write(Text(StartupText::FreeText));
    WriteDecimal(services::FreeTextBytes());
    screen::Write(Text(StartupText::FreeTextAfter));
    screen::NewLine();
    PrintPrompt();
  }
  bool resume = false, restart = false;
  void (*at_top)() = nullptr;
  for (;;) {
    exec::ForgetHostEvaluations();
    try {
      if (at_top) {
        std::exchange(at_top, nullptr)();
        PrintPrompt();
        continue;
      }
      if (resume || restart) {
        const bool line_start = restart;
        resume = restart = false;
        if (line_start) {
          exec::ExecuteFromLineStart(g.exec.pp);
        } else {
          exec::ExecuteFrom(g.exec.pp);
        }
        PrintPrompt();
        continue;
      }
      ReadAndEnterLine(pending);
    } catch (const KxError& e) {
      resume = ErrorPath(int(e.msg));
    } catch (const KxToLoop& t) {
      if (t.prompt) PrintPrompt();
    } catch (const exec::RestartProgram&) {
      restart = true;
    } catch (const exec::ResumeStopped&) {
      resume = true;  // PP is on the StopPoint; no nested loop held it
    } catch (const KxAtTop& t) {
      at_top = t.then;
    }
  }
}

}  // namespace kx::shell
