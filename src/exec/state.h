// Host-side state owned by the statement executor (part of kx::Interp).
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
  int host_depth;         // nesting level of the fetch loop at the call (fn);
                          // kNoHost for gosub, kAbandoned once the evaluation
                          // that made the call was unwound
};
inline constexpr int kNoHost = -1;
inline constexpr int kAbandoned = -2;

inline constexpr int kForFrames = 30;
inline constexpr int kCallFrames = 50;

struct ExecState {
  uint16_t pp = 0;       // ProgramPointer: data-segment offset of the next token
  bool direct = true;    // direct-mode flag: a direct-mode line (not run/cont) is executing

  // Posted asynchronously (SIGINT); consumed at the next fetch step.
  std::atomic<bool> break_request{false};
  bool break_enabled = true;  // BreakEnabled (`stop n`)
  // Set by a handler to leave the innermost nested fetch loop (fn return).
  bool leave_nested = false;
  int nest = 0;               // depth of active fetch loops

  ForFrame for_stack[kForFrames];
  int for_top = 0;
  CallFrame call_stack[kCallFrames];
  int call_top = 0;
  uint16_t save_top = 0;      // SaveStack top, in words from its start

  // Fetch-loop level of the command loop reading lines now: 0 at the prompt,
  // deeper while a program stopped inside a `fn` routine keeps its
  // evaluation on the host stack below a nested command loop.
  int loop_base = 0;

  // StopPoint: where `cont` resumes. The serial tells one stop from the next.
  bool stop_valid = false;
  uint32_t stop_serial = 0;
  uint16_t stop_pp = 0;
  uint8_t stop_mask = 1;
  uint16_t stop_calc_top = 0;

  bool block_active = false;  // a `block` statement is in progress
};

}  // namespace kx
