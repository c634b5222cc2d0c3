// The statement dispatcher: fetch a token at the ProgramPointer and jump
// through StatementDispatch. Handlers are entered behind their token.
#pragma once
#include <cstdint>

#include "base/interp.h"
#include "base/memmap.h"

namespace kx::exec {

using Statement = void (*)();
// StatementDispatch, by the first byte of a statement, and the commands of
// keyword tables C (behind 0x80) and D (behind 0xB2) used as statements. The
// shell builds them from the token table (it sees every handler) and wires
// them once at start-up; until then every token is "not a statement".
struct DispatchTables {
  Statement statement[256];
  Statement command_c[256];
  Statement command_d[256];
};
void UseDispatchTables(const DispatchTables& tables);

// The dispatcher's own handlers.
void NotAStatement();  // raises Syntax
void CommandC();       // 0x80: the command behind it
void CommandD();       // 0xB2: the command behind it
void Nothing();        // endif, **, :
void Nop();            // the keyboard check alone
void Rem();            // through its SkipLink

// Runs the fetch loop from `pp`. Returns at the end of a direct-mode line (the
// caller prints "OK "). The end of the program text runs the `end` statement,
// which unwinds with KxToLoop{true}; a break unwinds with KxToLoop{false}.
void ExecuteFrom(uint16_t pp);
// A nested run (a `fn` routine body) is ExecuteFrom too: the fetch loop
// returns when a handler calls LeaveNested(). The text must not end inside it.
void LeaveNested();

// Line start step: label definition, keyboard check and trace hook. PP is on
// the first item of a line; used by jumps to line numbers and `run`.
void LineStart();

// The break of the fetch step: saves the StopPoint, prints "Break" (and
// " in " and the line inside a program) and unwinds to the command loop.
// Inside a `fn` routine the evaluation that called it stays on the host
// stack: the command loop runs nested here, and Break returns (PP on the
// StopPoint) when `cont` resumes the program.
void Break();
// Saves the StopPoint at PP (break, `stop`, the trace hook).
void SaveStopPoint();

// Thrown by `cont` to the nested command loop that holds its StopPoint.
struct ResumeStopped {};
// Thrown by `run` when it starts a program below the outermost fetch loop:
// the command loop resets the host stack and starts at PP through the line
// start step.
struct RestartProgram {};
// The command loop run nested by Break (set by the shell).
inline void (*stopped_command_loop)() = nullptr;
// True while a `fn` evaluation above the current command loop is live.
bool LiveEvaluationAbove();
// At the outermost prompt no evaluation waits on the host stack: every `fn`
// frame still on the CallStack is abandoned and the loop base is 0, whatever
// a restored state image says.
void ForgetHostEvaluations();
// Runs the fetch loop from the line start step at `pp` (RestartProgram).
void ExecuteFromLineStart(uint16_t pp);

// A stopped evaluation may belong to a direct-mode line: lines typed while it
// waits (nested command loop, single-step prompt) borrow the DirectLineBuffer
// and give it back when they are done.
// The shell's hold on the executor: the ProgramPointer (at the prompt, at a
// resumed StopPoint, at the `on error goto` target) and the direct-mode flag.
inline void SetProgramPointer(uint16_t pp) { g.exec.pp = pp; }
inline void SetDirect(bool direct) { g.exec.direct = direct; }
// ErrorHandlerTarget: none (a new run, a loaded program, an error taken).
inline void ClearErrorHandler() { g.flow.error_handler = 0; }
// An error was shown to the user; the exit status of a batch session says so.
inline void NoteErrorPrinted() { host.exec.error_printed = true; }
inline int ExitStatus() { return host.exec.error_printed ? 1 : 0; }
// The break request honoured at the next fetch step (posted from the SIGINT
// handler: only the flag is set).
inline void PostBreakRequest() { host.exec.break_request = true; }
inline void CancelBreakRequest() { host.exec.break_request = false; }
// True once for a posted request, which it consumes.
inline bool TakeBreakRequest() { return host.exec.break_request.exchange(false); }
// While one lives, fetch loops started here are the base a nested command
// loop returns to (the loop run on top of a stopped evaluation).
class NestedLoopBase {
 public:
  NestedLoopBase() : saved_(host.exec.loop_base) { host.exec.loop_base = host.exec.nest; }
  ~NestedLoopBase() { host.exec.loop_base = saved_; }
  NestedLoopBase(const NestedLoopBase&) = delete;
  NestedLoopBase& operator=(const NestedLoopBase&) = delete;

 private:
  int saved_;
};

class DirectLineKeeper {
 public:
  DirectLineKeeper();
  ~DirectLineKeeper();
  DirectLineKeeper(const DirectLineKeeper&) = delete;
  DirectLineKeeper& operator=(const DirectLineKeeper&) = delete;

 private:
  uint8_t saved_[memmap::kTextArea - memmap::kDirectLineBuffer];
};

// After a line typed on top of a stopped evaluation has run: true when a
// `return` in it ended the routine whose evaluation waits below (the CallStack
// fell below `frames`, its depth when the line started). The fetch loop of
// that routine is then told to leave, so that the evaluation resumes with the
// result, as a `return` in the routine itself would.
bool ReturnedPastStop(int frames);
// Default `end`: CR LF to a started printer line, clears the StopPoint and
// unwinds to the command loop with the prompt.
[[noreturn]] void EndProgram();

// Empties the CalcStack and the three stacks, clears the StopPoint and the
// `block` guard, resets the print statements' state and the read position.
void ResetRunState();
// The print statements' state (`using`, ...) back to its start (console).
inline void (*reset_print_state)() = nullptr;

// The error path of the shell, for a line run by the single-step prompt:
// whether the message lets the program continue, and the path itself.
inline bool (*light_error)(int msg) = nullptr;
inline bool (*error_path)(int msg) = nullptr;

// The break-key check of the line start step of a running program and of
// `nop`: true when a Ctrl-C was waiting (it is taken). Set by the shell;
// called only once a console with keys typed ahead or a graphics window has
// asked for it (PollAtLineStarts), so that a stream pays one test per line.
inline bool (*keyboard_poll)() = nullptr;
inline bool poll_at_line_starts = false;
inline void PollAtLineStarts() { poll_at_line_starts = true; }

}  // namespace kx::exec
