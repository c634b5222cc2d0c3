// State owned by the statement executor (part of the plain image kx::Interp).
#pragma once
#include <atomic>
#include <cstdint>

namespace kx {

// One active `for`: the loop variable, its step and the iterations left.
struct ForFrame {
  uint8_t kind;       // 0x81 ShortVariable or 0x83 LongVariable
  uint16_t variable;  // ValueSlotWord offset (short) or storage paragraph (long)
  uint16_t step;      // ShortValue, never 0
  uint16_t body;      // first token of the loop body
  uint32_t count;     // iterations still to run
};

// One active `gosub` or `fn` call.
struct CallFrame {
  uint16_t return_point;
  uint16_t save_level;
  uint16_t arg_level;     // CalcStack top before the arguments, 0 without a list
  uint16_t result_level;  // CalcStack top `return` must find
  uint16_t array_free;    // ArrayArea free paragraph at the call
  uint32_t ema_free;
  // Made by an `fn` call: an evaluation on the host stack waits for its
  // result (ExecHost::host_depth says where, or that it is gone).
  bool fn_call;
};
inline constexpr int kNoHost = -1;
inline constexpr int kAbandoned = -2;

inline constexpr int kForFrames = 30;
inline constexpr int kCallFrames = 50;

struct ExecState {
  uint16_t pp = 0;       // ProgramPointer: data-segment offset of the next token
  bool direct = true;    // direct-mode flag: a direct-mode line (not run/cont) is executing

  bool break_enabled = true;  // BreakEnabled (`stop n`)

  ForFrame for_stack[kForFrames];
  int for_top = 0;
  CallFrame call_stack[kCallFrames];
  int call_top = 0;
  uint16_t save_top = 0;      // SaveStack top, in words from its start

  // StopPoint: where `cont` resumes.
  bool stop_valid = false;
  uint16_t stop_pp = 0;
  uint8_t stop_mask = 1;
  uint16_t stop_calc_top = 0;
};

// The executor's host side: fetch loops nested on the host stack and the
// asynchronous break request. A memory image never carries it: the host stack
// it describes is gone when an image is melted.
struct ExecHost {
  // Posted asynchronously (SIGINT); consumed at the next fetch step.
  std::atomic<bool> break_request{false};
  // Set by a handler to leave the innermost nested fetch loop (fn return).
  bool leave_nested = false;
  int nest = 0;  // depth of active fetch loops
  // Fetch-loop level of the command loop reading lines now: 0 at the prompt,
  // deeper while a program stopped inside a `fn` routine keeps its
  // evaluation on the host stack below a nested command loop.
  int loop_base = 0;
  // Tells one StopPoint from the next.
  uint32_t stop_serial = 0;
  // Per CallFrame: the fetch-loop level of the call (fn); kNoHost for gosub,
  // kAbandoned once the evaluation that made the call was unwound.
  int host_depth[kCallFrames] = {};
  // Fetch-loop level of the line typed at the single-step prompt; 0 when none
  // runs, and the CallStack depth when that line started.
  int step_nest = 0;
  int step_frames = 0;
  // An error message was shown: a batch session ends with status 1.
  bool error_printed = false;
};

}  // namespace kx
