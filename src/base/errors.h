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

// Leaving the interpreter (`system`, end of batch input, start-up failure).
struct KxExit {
  int code;
};

}  // namespace kx
