// The common error path starts here: a failing routine raises one message of
// the table and never returns. The command loop (or `on error goto`) catches it.
#pragma once
#include "base/messages.h"

namespace kx {

struct KxError {
  Msg msg;
};

[[noreturn]] inline void Raise(Msg m) { throw KxError{m}; }

// Unwinds to the command loop without an error: a break, a listing stopped
// from the keyboard, `end`. With prompt set the loop prints "OK " first.
struct KxToLoop {
  bool prompt;
};

// Unwinds every fetch loop and nested command loop, then the outermost
// command loop runs `then` (which ends like a statement: back to the prompt or
// with a message). For work that replaces the whole state: nothing left on
// the host stack may write into it afterwards.
struct KxAtTop {
  void (*then)();
};

// Leaving the interpreter (`system`, end of batch input, start-up failure).
struct KxExit {
  int code;
};

}  // namespace kx
